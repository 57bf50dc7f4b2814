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

using Texte = juce::String (*) (float, int);

Texte texteDe (TexteValeur t)
{
    switch (t)
    {
        case TexteValeur::uneDecimale: return uneDecimale;
        case TexteValeur::entier: return entier;
        case TexteValeur::signeUneDecimale: return signeUneDecimale;
        case TexteValeur::parDefaut: break;
    }
    return nullptr;
}

std::unique_ptr<juce::RangedAudioParameter> parametre (const DescriptionParametre& d)
{
    const juce::ParameterID id { d.id, versionParametres };

    switch (d.genre)
    {
        case GenreParametre::decimal:
            return std::make_unique<juce::AudioParameterFloat> (
                id, d.nom, juce::NormalisableRange<float> (d.minimum, d.maximum, d.pas, 1.0f, false), d.defaut,
                juce::AudioParameterFloatAttributes().withLabel (d.unite).withStringFromValueFunction (texteDe (d.texte)));

        case GenreParametre::entier:
            return std::make_unique<juce::AudioParameterInt> (id, d.nom, (int) d.minimum, (int) d.maximum, (int) d.defaut);

        case GenreParametre::choix:
        {
            juce::StringArray choix;
            for (auto* c : CHOIX_RONFLEMENT)
                choix.add (c);
            return std::make_unique<juce::AudioParameterChoice> (id, d.nom, choix, (int) d.defaut);
        }

        case GenreParametre::interrupteur:
            return std::make_unique<juce::AudioParameterBool> (id, d.nom, d.defaut > 0.5f);
    }
    return nullptr;
}
}

juce::AudioProcessorValueTreeState::ParameterLayout reglages()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& d : TABLE_PARAMETRES)
        layout.add (parametre (d));
    return layout;
}
