#pragma once

// White-box access to the processor's members, for the tests that reach
// further than a host does: the link member, Auto's clock and timer, the
// measurement request, the engine's inner state, the published rings.

#include "processor/DebruiteurProcessor.h"
#include "processor/FilMesures.h"

struct InspectionProcesseur
{
    static juce::AudioProcessorValueTreeState& parametres (DebruiteurProcessor& p) { return p.parametres; }
    static debruiteur::Moteur& moteur (DebruiteurProcessor& p) { return p.moteur; }
    static kestrom::reseau::Membre& membre (DebruiteurProcessor& p) { return p.membre; }
    static Publication& publication (DebruiteurProcessor& p) { return p.publication; }
    static std::vector<std::atomic<float>*>& valeurs (DebruiteurProcessor& p) { return p.valeurs; }
    static DebruiteurProcessor::FilMesures& filMesures (DebruiteurProcessor& p) { return *p.filMesures; }
    static kestrom::autoreglage::Auto& reglageAuto (DebruiteurProcessor& p) { return p.reglageAuto; }
    static kestrom::autoreglage::EcouteChef& ecouteChef (DebruiteurProcessor& p) { return p.ecouteChef; }
};

namespace essai
{
    inline juce::AudioProcessorValueTreeState& parametres (DebruiteurProcessor& p) { return InspectionProcesseur::parametres (p); }
    inline debruiteur::Moteur& moteur (DebruiteurProcessor& p) { return InspectionProcesseur::moteur (p); }
    inline kestrom::reseau::Membre& membre (DebruiteurProcessor& p) { return InspectionProcesseur::membre (p); }
    inline Publication& publication (DebruiteurProcessor& p) { return InspectionProcesseur::publication (p); }
    inline std::vector<std::atomic<float>*>& valeurs (DebruiteurProcessor& p) { return InspectionProcesseur::valeurs (p); }
    inline DebruiteurProcessor::FilMesures& filMesures (DebruiteurProcessor& p) { return InspectionProcesseur::filMesures (p); }
    inline kestrom::autoreglage::Auto& reglageAuto (DebruiteurProcessor& p) { return InspectionProcesseur::reglageAuto (p); }
    inline kestrom::autoreglage::EcouteChef& ecouteChef (DebruiteurProcessor& p) { return InspectionProcesseur::ecouteChef (p); }
}
