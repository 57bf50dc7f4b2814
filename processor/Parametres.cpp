#include "processor/Parametres.h"

namespace
{
    constexpr int versionParametres = 1;

    juce::String uneDecimale (float valeur, int) { return juce::String (valeur, 1); }

    juce::String entier (float valeur, int) { return juce::String (juce::roundToInt (valeur)); }

    juce::String signeUneDecimale (float valeur, int longueur)
    {
        // Values under half a step (0.05) show no sign, so 0 reads 0.0 and not +0.0.
        return valeur > 0.04f ? "+" + uneDecimale (valeur, longueur) : uneDecimale (valeur, longueur);
    }

    std::unique_ptr<juce::AudioParameterFloat> flottant (const char* id, const char* nom, float debut, float fin,
                                                         float pas, float defaut, const char* unite,
                                                         juce::String (*texte) (float, int))
    {
        return std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { id, versionParametres }, nom,
            juce::NormalisableRange<float> (debut, fin, pas, 1.0f, false), defaut,
            juce::AudioParameterFloatAttributes().withLabel (unite).withStringFromValueFunction (texte));
    }

    juce::ParameterID identifiant (const char* id) { return { id, versionParametres }; }
}

juce::AudioProcessorValueTreeState::ParameterLayout reglages()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (flottant (IDS[iReduction], "Reduction", 0.0f, 40.0f, 0.1f, 12.0f, "dB", uneDecimale));
    layout.add (flottant (IDS[iSensibilite], "Sensitivity", 0.0f, 10.0f, 0.1f, 5.0f, "", uneDecimale));
    layout.add (flottant (IDS[iLissage], "Smoothing", 0.0f, 100.0f, 1.0f, 50.0f, "%", entier));
    layout.add (std::make_unique<juce::AudioParameterChoice> (identifiant (IDS[iRonflement]), "Hum",
                                                              juce::StringArray { "Off", "50 Hz", "60 Hz" }, 0));
    layout.add (std::make_unique<juce::AudioParameterInt> (identifiant (IDS[iHarmoniques]), "Harmonics", 1, 12, 6));
    layout.add (std::make_unique<juce::AudioParameterBool> (identifiant (IDS[iAdaptatif]), "Adaptive", true));
    layout.add (std::make_unique<juce::AudioParameterBool> (identifiant (IDS[iApprendre]), "Learn", false));
    layout.add (std::make_unique<juce::AudioParameterBool> (identifiant (IDS[iEcoute]), "Listen", false));
    layout.add (flottant (IDS[iMix], "Mix", 0.0f, 100.0f, 1.0f, 100.0f, "%", entier));
    layout.add (flottant (IDS[iSortie], "Output", -12.0f, 12.0f, 0.1f, 0.0f, "dB", signeUneDecimale));

    return layout;
}
