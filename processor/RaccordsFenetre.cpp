// The window's connections (editor/Raccords.h), on the processor's side: the
// one file that knows both the window's needs and the processor's members.

#include "editor/Raccords.h"
#include "processor/DebruiteurProcessor.h"

struct Raccords::Copie
{
    debruiteur::Moteur::SpectresBruit spectres;
};

Raccords::Raccords (DebruiteurProcessor& p) : processeur (p), copie (std::make_unique<Copie>())
{
    copie->spectres.utilise.reserve (8192);
    copie->spectres.bruitSuivi.reserve (8192);
}

Raccords::~Raccords() = default;

juce::AudioProcessor& Raccords::hote() const noexcept { return processeur; }
juce::AudioProcessorValueTreeState& Raccords::parametres() const noexcept { return processeur.parametres; }
const Publication& Raccords::publication() const noexcept { return processeur.publication; }

debruiteur::Reglages Raccords::reglagesEnCours() const noexcept { return processeur.lireReglages(); }

float Raccords::bruitDb() const noexcept { return processeur.moteur.bruitDb.load (std::memory_order_relaxed); }
float Raccords::secondesApprises() const noexcept { return processeur.moteur.secondesApprises.load (std::memory_order_relaxed); }
bool Raccords::apprisInstalle() const noexcept { return processeur.moteur.apprisInstalle.load (std::memory_order_relaxed); }

float Raccords::secondesDuProfilAppris() const
{
    if (! apprisInstalle())
        return -1.0f;
    const auto profil = processeur.moteur.copierProfilAppris();
    return profil.estValide() ? (float) profil.secondes : -1.0f;
}

double Raccords::copierBruitUtilise (std::vector<float>& densites) const
{
    auto& s = copie->spectres;
    processeur.moteur.copierSpectres (s);
    densites.assign (s.utilise.begin(), s.utilise.end());
    return s.publies ? s.pasHz : 0.0;
}

kestrom::autoreglage::Auto::Etat Raccords::etatAuto() const noexcept { return processeur.reglageAuto.etat(); }
float Raccords::progressionAuto() const noexcept { return processeur.reglageAuto.progression(); }
juce::String Raccords::messageAuto() const { return processeur.reglageAuto.message(); }
void Raccords::cliquerAuto() { processeur.reglageAuto.cliquer (processeur.parametres); }

bool Raccords::estRelie() const noexcept { return processeur.membre.estRelie(); }
