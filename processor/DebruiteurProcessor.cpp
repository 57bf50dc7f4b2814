#include "processor/DebruiteurProcessor.h"
#include "analysis/Proposition.h"
#if ! defined(_WIN32)
 #include "processor/AffichageX.h"
#endif
#include "editor/DebruiteurEditor.h"
#include "link/Brancher.h"
#include "processor/FilMesures.h"
#include "look/Texte.h"
#include "processor/ProcesseurCree.h"

#include <cmath>
#include <utility>

namespace
{
/** A decimal parameter's raw value to the nearest multiple of its step,
        halves away from zero, in single precision. */
float auPas (float v, const DescriptionParametre& d) noexcept { return std::round (v / d.pas) * d.pas; }

/** A whole-number or choice parameter's raw value to the nearest integer
        (halves to even) within its range; a NaN falls to the lowest value. */
int32_t entierBorne (float v, const DescriptionParametre& d) noexcept
{
    const float r = std::nearbyint (v);
    const int bas = (int) d.minimum, haut = (int) d.maximum;
    return r >= (float) bas ? (r <= (float) haut ? (int) r : haut) : bas;
}

/** A switch's raw value: on above the middle of its range. */
bool estAllume (float v, const DescriptionParametre& d) noexcept { return v > 0.5f * (d.minimum + d.maximum); }
}

//==============================================================================
DebruiteurProcessor::DebruiteurProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Entree", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Sortie", juce::AudioChannelSet::stereo(), true)),
      parametres (*this, nullptr, "VELOURIN", reglages())
{
    for (auto* id : IDS)
        valeurs.push_back (parametres.getRawParameterValue (id));

    // The Auto button's computation (worker thread): analyse, derive settings
    // with the 24 dB ceiling, prime the engine with the noise found.
    reglageAuto.fonctionCalcul = [this] (const juce::AudioBuffer<float>& extrait, double frequence) {
        auto p = proposer (extrait, frequence, reductionMaxAuto);
        if (p.resultat.reussi() && p.profilTrouve.estValide())
            moteur.amorcer (p.profilTrouve);
        return std::move (p.resultat);
    };

    // The measurement Olvarine requests (worker thread): the same analysis
    // with the 12 dB ceiling, reported as an object; no setting is changed.
    ecouteChef.mesure = [this] (const juce::AudioBuffer<float>& extrait, double frequence, const juce::var&) {
        const auto p = proposer (extrait, frequence, reductionMaxMesure);
        auto objet = mesureDe (p);
        if (! objet.hasProperty ("erreur") && p.profilTrouve.estValide())
            moteur.amorcer (p.profilTrouve);
        return objet;
    };

    filMesures = std::make_unique<FilMesures> (*this);
    filMesures->startThread (juce::Thread::Priority::low);

    // Olvarine's requests beyond "regler": "ecoute-chef" starts a measurement run (message thread).
    membre.surMessage = [this] (const juce::var& message) { ecouteChef.recevoir (message, parametres); };

    membre.logiciel = juce::PluginHostType().getHostDescription();
    kestrom::reseau::brancher (membre, parametres);
    membre.startThread (juce::Thread::Priority::low);

#if ! defined(_WIN32)
    fermerAffichageSansBureau (wrapperType);
#endif
}

DebruiteurProcessor::~DebruiteurProcessor()
{
    // The measurement thread reads the members below; it goes first.
    filMesures->stopThread (2000);
}

const juce::String DebruiteurProcessor::getName() const { return "Velourin"; }

// Clamped to 1 or 2, so a missing or empty input bus still counts as one channel; ouvrirBloc then
// turns away a buffer that has fewer.
int DebruiteurProcessor::nombreCanaux() const noexcept
{
    const auto* bus = getBus (true, 0);
    const int n = bus != nullptr ? bus->getNumberOfChannels() : 0;
    return juce::jlimit (1, 2, n);
}

bool DebruiteurProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto entree = layouts.getMainInputChannelSet();
    const auto sortie = layouts.getMainOutputChannelSet();

    return entree == sortie
           && (entree == juce::AudioChannelSet::mono() || entree == juce::AudioChannelSet::stereo());
}

void DebruiteurProcessor::prepareToPlay (double sampleRate, int)
{
    const int c = nombreCanaux();
    moteur.preparer (sampleRate, c);

    if (moteur.getLatence() != getLatencySamples())
        setLatencySamples (moteur.getLatence());

    publication.preparer (sampleRate);
    calage.rearmer();

    reglageAuto.preparer (sampleRate, c);
    ecouteChef.controleur.preparer (sampleRate, c);
}

void DebruiteurProcessor::releaseResources() {}

void DebruiteurProcessor::reset()
{
    moteur.remettreAZero();
    calage.rearmer();
}

//==============================================================================
debruiteur::Reglages DebruiteurProcessor::lireReglages() const noexcept
{
    const auto v = [this] (IndexParametre i) { return valeurs[(size_t) i]->load (std::memory_order_relaxed); };
    const auto decimal = [&v] (IndexParametre i) { return auPas (v (i), TABLE_PARAMETRES[(size_t) i]); };
    const auto entier = [&v] (IndexParametre i) { return entierBorne (v (i), TABLE_PARAMETRES[(size_t) i]); };
    const auto interrupteur = [&v] (IndexParametre i) { return estAllume (v (i), TABLE_PARAMETRES[(size_t) i]); };

    debruiteur::Reglages r;
    r.reduction = decimal (iReduction);
    r.sensibilite = decimal (iSensibilite);
    r.lissage = decimal (iLissage);
    r.ronflement = entier (iRonflement);
    r.harmoniques = entier (iHarmoniques);
    r.adaptatif = interrupteur (iAdaptatif);
    r.apprendre = interrupteur (iApprendre);
    r.ecoute = interrupteur (iEcoute);
    r.mix = decimal (iMix);
    r.sortie = decimal (iSortie);
    return r;
}

void DebruiteurProcessor::mesurerEntree (const juce::AudioBuffer<float>& buffer, int c) noexcept
{
    if (buffer.hasBeenCleared())
        return;

    float crete = 0.0f;
    for (int ch = 0; ch < c; ++ch)
        crete = std::max (crete, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));

    publication.publierEntree (crete, &juce::Time::getMillisecondCounterHiRes);
}

void DebruiteurProcessor::calerSurTeteDeLecture (int n) noexcept
{
    // The position of the block's first sample, when the host gives one (a
    // command line gives none: the grid counts from the preparation).
    std::optional<int64_t> position;
    bool joue = false;
    if (auto* tete = getPlayHead())
        if (const auto info = tete->getPosition())
        {
            if (const auto echantillons = info->getTimeInSamples())
                position = *echantillons;
            joue = info->getIsPlaying();
        }

    if (const auto p = calage.bloc (position, joue, n))
        moteur.caler (*p);
}

int DebruiteurProcessor::ouvrirBloc (juce::AudioBuffer<float>& buffer) noexcept
{
    const int c = nombreCanaux();
    const int n = buffer.getNumSamples();

    if (buffer.getNumChannels() > c && ! buffer.hasBeenCleared())
        for (int ch = c; ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, 0, n);

    if (n <= 0 || buffer.getNumChannels() < c)
        return 0;

    // Both captures see the block's input before any processing.
    reglageAuto.ecouter (buffer);
    ecouteChef.controleur.ecouter (buffer);
    return c;
}

void DebruiteurProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals sansDenormaux;

    const int c = ouvrirBloc (buffer);
    if (c == 0)
        return;

    mesurerEntree (buffer, c);
    calerSurTeteDeLecture (buffer.getNumSamples());
    traiterMoteur (buffer, c, lireReglages());
}

void DebruiteurProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals sansDenormaux;

    const int c = ouvrirBloc (buffer);
    if (c == 0)
        return;

    // The engine keeps running, transparent, so the latency and the
    // noise tracking carry on through a bypass.
    auto r = lireReglages();
    r.reduction = 0.0f;
    r.ronflement = 0;
    r.mix = 100.0f;
    r.sortie = 0.0f;
    r.apprendre = false;
    r.ecoute = false;
    calerSurTeteDeLecture (buffer.getNumSamples());
    traiterMoteur (buffer, c, r);
}

void DebruiteurProcessor::traiterMoteur (juce::AudioBuffer<float>& buffer, int c,
                                         const debruiteur::Reglages& reglages) noexcept
{
    // Only the first one or two channels are processed (and the rest cleared).
    float* canaux[2] = { buffer.getWritePointer (0), c >= 2 ? buffer.getWritePointer (1) : nullptr };
    const int n = buffer.getNumSamples();

    publication.ouvrirBloc();
    for (int debut = 0; debut < n; debut += tailleMorceau)
    {
        const int longueur = std::min (tailleMorceau, n - debut);
        float* morceau[2] = { canaux[0] + debut, canaux[1] != nullptr ? canaux[1] + debut : nullptr };

        moteur.traiter (morceau, c, longueur, reglages, blocAvant.data(), blocApres.data());
        publication.publierMorceau (blocAvant.data(), blocApres.data(), longueur,
                                    moteur.bruitDb.load (std::memory_order_relaxed),
                                    moteur.reductionDb.load (std::memory_order_relaxed));
    }
    publication.fermerBloc (n);
}

//==============================================================================
DebruiteurProcessor::Proposition DebruiteurProcessor::proposer (const juce::AudioBuffer<float>& extrait, double frequence,
                                                                double reductionMax)
{
    const auto bruitSuivi = moteur.copierSuivi();

    Proposition p;
    p.analyse = debruiteur::analyser (extrait, frequence, bruitSuivi.estValide() ? &bruitSuivi : nullptr);
    p.resultat = debruiteur::resultatDe (p.analyse, extrait, frequence, &p.profilTrouve, reductionMax);
    return p;
}

juce::var DebruiteurProcessor::mesureDe (const Proposition& p)
{
    const auto& a = p.analyse;
    const auto& r = p.resultat;

    auto objet = std::make_unique<juce::DynamicObject>();
    if (a.niveauBruit > -299.0)
        objet->setProperty ("bruit", a.niveauBruit);

    if (r.erreur.isNotEmpty())
    {
        objet->setProperty ("erreur", r.erreur);
        return juce::var (objet.release());
    }

    auto reglagesProposes = std::make_unique<juce::DynamicObject>();
    for (const auto& [id, valeur] : r.reglages)
        reglagesProposes->setProperty (id, (double) valeur);

    objet->setProperty ("reglages", juce::var (reglagesProposes.release()));
    objet->setProperty ("resume", r.message);
    objet->setProperty ("voix", a.niveauVoix);
    objet->setProperty ("ronflement", a.ronflement == 1 ? 50 : a.ronflement == 2 ? 60
                                                                                 : 0);
    objet->setProperty ("harmoniques", a.harmoniques);
    objet->setProperty ("silences", a.silences);
    return juce::var (objet.release());
}

//==============================================================================
double DebruiteurProcessor::getTailLengthSeconds() const { return 0.0; }
bool DebruiteurProcessor::acceptsMidi() const { return false; }
bool DebruiteurProcessor::producesMidi() const { return false; }
bool DebruiteurProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* DebruiteurProcessor::createEditor()
{
    // The caller takes ownership of the editor.
    return new DebruiteurEditor (*this);
}

bool DebruiteurProcessor::hasEditor() const { return true; }
int DebruiteurProcessor::getNumPrograms() { return 1; }
int DebruiteurProcessor::getCurrentProgram() { return 0; }
void DebruiteurProcessor::setCurrentProgram (int) {}
// Hosts and validators expect every program to have a name (VST3's program
// list, the LV2 preset's label).
const juce::String DebruiteurProcessor::getProgramName (int) { return utf8 ("Défaut"); }
void DebruiteurProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
namespace
{
thread_local juce::AudioProcessor* processeurCree = nullptr;
}

juce::AudioProcessor* prendreProcesseurCree() noexcept { return std::exchange (processeurCree, nullptr); }

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processeur = new DebruiteurProcessor();
    processeurCree = processeur;
    return processeur;
}
