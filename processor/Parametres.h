#pragma once

#include "engine/TableParametres.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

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

/** The plug-in's parameter layout: the ten parameters of TABLE_PARAMETRES, in order. */
juce::AudioProcessorValueTreeState::ParameterLayout reglages();
