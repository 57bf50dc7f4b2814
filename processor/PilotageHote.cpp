// What a host program drives beyond juce::AudioProcessor (the command line's
// hosts): the few calls that reach the parameters, the engine and the Auto
// controller the processor owns.

#include "processor/DebruiteurProcessor.h"

juce::RangedAudioParameter* DebruiteurProcessor::parametre (juce::StringRef id) const noexcept { return parametres.getParameter (id); }

float DebruiteurProcessor::valeur (size_t rang) const noexcept { return valeurs[rang]->load(); }

void DebruiteurProcessor::choisirSuivi (debruiteur::MethodeSuivi methode) noexcept { moteur.choisirSuivi (methode); }
void DebruiteurProcessor::choisirRecul (bool voulu) noexcept { moteur.choisirRecul (voulu); }
const debruiteur::Decoupage& DebruiteurProcessor::decoupage() const noexcept { return moteur.getDecoupage(); }
int DebruiteurProcessor::retardRecul() const noexcept { return moteur.getRetardRecul(); }

void DebruiteurProcessor::repartirAChaud() noexcept { moteur.repartirAChaud(); }
void DebruiteurProcessor::repartirAChaud (const debruiteur::Ronflement::RonflementEntendu& debut) noexcept { moteur.repartirAChaud (debut); }

bool DebruiteurProcessor::apprentissageEnCours() const noexcept { return moteur.apprentissageEnCours.load(); }

void DebruiteurProcessor::cliquerAuto() { reglageAuto.cliquer (parametres); }
