#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

/** The ten parameter identifiers, in the host's parameter order. */
inline constexpr std::array<const char*, 10> IDS {
    "reduction", "sensibilite", "lissage", "ronflement", "harmoniques",
    "adaptatif", "apprendre", "ecoute", "mix", "sortie"
};

/** Rows of IDS, for readers of DebruiteurProcessor::valeurs. */
enum IndexParametre
{
    iReduction = 0,
    iSensibilite,
    iLissage,
    iRonflement,
    iHarmoniques,
    iAdaptatif,
    iApprendre,
    iEcoute,
    iMix,
    iSortie
};

/** The plug-in's parameter layout: the ten parameters in IDS order. */
juce::AudioProcessorValueTreeState::ParameterLayout reglages();
