#pragma once

#include "engine/TableParametres.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// Each row of IndexParametre names the table's row of the same index.
static_assert (descriptionDe ("reduction") == &TABLE_PARAMETRES[iReduction]);
static_assert (descriptionDe ("sensibilite") == &TABLE_PARAMETRES[iSensibilite]);
static_assert (descriptionDe ("lissage") == &TABLE_PARAMETRES[iLissage]);
static_assert (descriptionDe ("ronflement") == &TABLE_PARAMETRES[iRonflement]);
static_assert (descriptionDe ("harmoniques") == &TABLE_PARAMETRES[iHarmoniques]);
static_assert (descriptionDe ("adaptatif") == &TABLE_PARAMETRES[iAdaptatif]);
static_assert (descriptionDe ("apprendre") == &TABLE_PARAMETRES[iApprendre]);
static_assert (descriptionDe ("ecoute") == &TABLE_PARAMETRES[iEcoute]);
static_assert (descriptionDe ("mix") == &TABLE_PARAMETRES[iMix]);
static_assert (descriptionDe ("sortie") == &TABLE_PARAMETRES[iSortie]);
static_assert (TABLE_PARAMETRES.size() == iSortie + 1);

/** The plug-in's parameter layout: the ten parameters of TABLE_PARAMETRES, in order. */
juce::AudioProcessorValueTreeState::ParameterLayout reglages();
