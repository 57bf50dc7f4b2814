#pragma once

// The controls' titles, bounds and choices, taken from the parameter table
// so that a renamed parameter or a changed range shows without another edit.

#include "engine/TableParametres.h"
#include "look/Texte.h"

#include <juce_core/juce_core.h>

namespace libelles
{
    /** The parameter's row; the identifier must be one of the table's. */
    inline const DescriptionParametre& rangee (const char* id)
    {
        const auto* d = descriptionDe (id);
        jassert (d != nullptr);
        return *d;
    }

    /** A control's title: the name a host shows, in capitals. */
    inline juce::String titre (const DescriptionParametre& d) { return juce::String (d.nom).toUpperCase(); }

    /** A bound under a knob: a whole number with a true minus sign, and a
        plus on the upper end of a range that goes below zero. */
    inline juce::String borne (float valeur, bool signee)
    {
        const int n = juce::roundToInt (valeur);
        if (n < 0)
            return utf8 (SIGNE_MOINS) + juce::String (-n);
        return (signee && n > 0 ? "+" : "") + juce::String (n);
    }

    inline juce::String borneBasse (const DescriptionParametre& d) { return borne (d.minimum, d.minimum < 0.0f); }
    inline juce::String borneHaute (const DescriptionParametre& d) { return borne (d.maximum, d.minimum < 0.0f); }

    /** Hum's choices as the selector shows them. */
    inline juce::StringArray choixRonflement()
    {
        juce::StringArray choix;
        for (auto* c : CHOIX_RONFLEMENT)
            choix.add (c);
        return choix;
    }
}
