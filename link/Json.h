#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <utility>

namespace kestrom::reseau
{
    /** A new object holding the given properties, in list order: every link
        message is built with it so its JSON text keeps that order. */
    juce::var objet (std::initializer_list<std::pair<const char*, juce::var>> proprietes);

    /** One-line JSON text of a message, non-ASCII characters written as plain
        UTF-8 rather than \u escapes (control characters stay escaped). */
    juce::String enJSON (const juce::var& message);

    /** Parses a received body. Anything but a JSON object in valid UTF-8,
        no more than profondeurMax levels deep, gives a void var: the parser
        recurses, so a peer must not choose how deep it goes. Integers of more
        than 18 digits are refused too (the parser would overflow on them). */
    juce::var lireJSON (const void* octets, size_t taille);

    inline constexpr int profondeurMax = 32;

    /** A finite number carried by v (int, int64, double or bool, or a string
        of plain decimal text such as "18" or "-4.5"); false for other
        strings, objects, arrays and non-finite values. A void v counts as 0,
        as JUCE reads a missing property. */
    bool lireNombre (const juce::var& v, double& nombre);

    /** An integer within the int range, or false. */
    bool lireEntier (const juce::var& v, int& entier);
}
