#pragma once

#include "engine/TableParametres.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

/** The plug-in's parameter layout: the ten parameters of TABLE_PARAMETRES, in order. */
juce::AudioProcessorValueTreeState::ParameterLayout reglages();
