#pragma once

/** The texts the user reads, and the numbers in them, as every layer writes
    them (the analysis, the command line, the window): JUCE's core only, so
    that none of them includes another for its texts.

    The sources are UTF-8 and French is written in plain characters; a JUCE
    string is made from them with `utf8`, never with String (const char*),
    which takes ASCII only. */

#include <juce_core/juce_core.h>

#include <string>

// The compiler reads the sources as UTF-8 and writes their literals so.
static_assert (sizeof ("é") == 3 && "é"[0] == '\xc3' && "é"[1] == '\xa9', "the sources are read as UTF-8");

/** A JUCE string from UTF-8 text (nothing gives an empty string). */
inline juce::String utf8 (const char* texte) { return juce::String::fromUTF8 (texte != nullptr ? texte : ""); }
inline juce::String utf8 (const std::string& texte) { return juce::String::fromUTF8 (texte.c_str()); }
inline juce::String utf8 (const char* octets, int longueur) { return juce::String::fromUTF8 (octets, longueur); }

/** The minus sign of numbers shown to the user (U+2212, not the hyphen). */
inline constexpr const char* SIGNE_MOINS = "\u2212";

/** What stands where there is no number to show. */
inline constexpr const char* SANS_VALEUR = "—";

namespace debruiteur
{

/** A number for display with a comma as decimal separator (6,5), the sign as
    JUCE writes it. */
inline juce::String avecVirgule (double valeur, int decimales)
{
    return juce::String (valeur, decimales).replaceCharacter ('.', ',');
}

/** The same with the minus sign of display (−6,5). */
inline juce::String avecMoins (double valeur, int decimales)
{
    const auto t = avecVirgule (valeur, decimales);
    return t.startsWithChar ('-') ? utf8 (SIGNE_MOINS) + t.substring (1) : t;
}

/** A count (positive) with its thousands apart, as French writes them
    (48 000, a no-break space between the groups). */
inline juce::String avecMilliers (juce::int64 valeur)
{
    auto t = juce::String (valeur);
    for (int i = t.length() - 3; i > 0; i -= 3)
        t = t.substring (0, i) + utf8 ("\u00a0") + t.substring (i);
    return t;
}

}  // namespace debruiteur
