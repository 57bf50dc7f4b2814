#pragma once

#include "link/Membre.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace kestrom::reseau
{
    /** The parameter list as the link publishes it: one object per ranged
        parameter of the processor, in the processor's order. */
    juce::var listeParametres (juce::AudioProcessorValueTreeState& parametres);

    /** Installs into the member the publication of the parameter list and
        the two ways the link sets a parameter (normalised and real value),
        each as one host gesture. Before the member's thread starts. */
    void brancher (Membre& membre, juce::AudioProcessorValueTreeState& parametres);
}
