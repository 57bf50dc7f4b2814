#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Reading a saved state block into what the plug-in knows of it, before
    anything is changed: the block is bounded in size and nesting before the
    XML parser sees it, and only the parameters and the first learned
    profile are kept from it. */
namespace lectureEtat
{
/** The framework's XML-state marker, "VC2!" in little-endian bytes. */
constexpr uint32_t magie = 0x21324356;
constexpr int tailleEntete = 8;

/** A state the plug-in writes holds about 1 KB of parameters and a
        profile of at most some 90 KB of text (16 385 bins at 768 kHz). */
constexpr int tailleMaxTexte = 1 << 20;

/** The plug-in writes two levels (root, children); the parser recurses
        once per level, so deep nesting is stopped before it. */
constexpr int profondeurMax = 16;

struct Lecture
{
    /** Empty when the state is accepted; otherwise why it is refused (French). */
    juce::String erreur;

    /** Of the root type "VELOURIN": one "PARAM" child ("id", and "value"
            when the state gave it) per known parameter the state sets, then
            the first "PROFIL" with only its three attributes, when present.
            A parameter without a child keeps its current value. */
    juce::ValueTree arbre;

    bool accepte() const noexcept { return erreur.isEmpty(); }
};

/** Reads a block as getStateInformation writes it. Never throws; a value
        that is not a plain decimal number ("nan", "abc", "0x10", "inf",
        1e999) leaves its parameter out, as if the state did not mention it. */
Lecture lire (const void* donnees, size_t taille);

/** The deepest element nesting of an XML text, counted without parsing;
        stops counting past `limite`. -1 when the text holds what the
        plug-in never writes and the parser mishandles: a document type
        declaration (its entities expand into more elements, without
        bound), or a comment or processing instruction inside an element
        (followed by text, the parser loops on it forever); and, so that
        this count sees the markup the parser sees, a "<" within a tag or a
        "&" that does not start one of the five named entities or a numeric
        character reference of at most 8 digits. */
int profondeur (const char* texte, size_t longueur, int limite);
}
