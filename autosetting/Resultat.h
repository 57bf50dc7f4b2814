#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace kestrom::autoreglage
{

/** What an automatic setting proposes: parameter values to apply (plain
    values: dB, percent, choice index), a one-line summary for the user, or
    an error text (empty on success). */
struct Resultat
{
    std::vector<std::pair<juce::String, double>> reglages;
    juce::String message;
    juce::String erreur;

    bool reussi() const noexcept { return erreur.isEmpty(); }
};

}  // namespace kestrom::autoreglage
