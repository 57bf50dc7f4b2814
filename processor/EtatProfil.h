#pragma once

#include "engine/Profil.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** The learned profile's place in the saved state: one "PROFIL" element with
    its bin spacing, its seconds, and its densities as the raw bytes of 32-bit
    floats in JUCE's own base-64 text. */
namespace etatProfil
{
inline const juce::Identifier balise { "PROFIL" };
inline const juce::Identifier attributPas { "pasHz" };
inline const juce::Identifier attributSecondes { "secondes" };
inline const juce::Identifier attributDsp { "dsp" };

/** The element for a profile; null when the profile is not worth saving. */
juce::ValueTree versArbre (const debruiteur::Profil& profil);

/** Reads a "PROFIL" element. An undecodable or too short "dsp" gives an
        empty profile (pasHz 0); corrupt densities (NaN, infinite, negative)
        become 0 one by one. */
debruiteur::Profil depuisArbre (const juce::ValueTree& arbre);
}
