#pragma once

#include "analysis/AnalyseBruit.h"
#include "autosetting/Resultat.h"
#include "look/Texte.h"

namespace debruiteur
{

/** A level for display: whole decibels, U+2212 for minus, "-62 dB" style. */
juce::String enDb (double niveau);

/** The voice's power change (dB) when the excerpt is processed with these
    settings, the profile planted first; 0 when it cannot be measured. The
    voice is measured against what the settings should keep of it: with hum
    removal, the excerpt with the notches applied, so that the hum removed
    does not count as voice lost. */
double verifier (const juce::AudioBuffer<float>& extrait, double sampleRate, const Reglages& reglages, const Profil& profil);

/** Turns an analysis into settings to apply and a French summary, or an
    error text. On success `profilTrouve` receives the noise to seed the live
    engine with. `reductionMax` caps the proposed Reduction. */
kestrom::autoreglage::Resultat resultatDe (const AnalyseBruit& analyse, const juce::AudioBuffer<float>& extrait,
                                           double sampleRate, Profil* profilTrouve, double reductionMax);

}  // namespace debruiteur
