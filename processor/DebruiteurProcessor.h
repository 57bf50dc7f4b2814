#pragma once

#include "analysis/AnalyseBruit.h"
#include "autosetting/Auto.h"
#include "autosetting/EcouteChef.h"
#include "autosetting/Resultat.h"
#include "engine/Moteur.h"
#include "link/Membre.h"
#include "processor/CalageGrille.h"
#include "processor/Parametres.h"
#include "processor/Publication.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

/** The plug-in's audio processor: owns the parameters and the engine, turns
    the parameters into engine settings for every block, and publishes what
    the editor and the link read (sample rings, level histories and
    measurement accumulators), all without locks on the audio thread. */
class DebruiteurProcessor : public juce::AudioProcessor
{
public:
    DebruiteurProcessor();
    ~DebruiteurProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void updateTrackProperties (const TrackProperties& proprietes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** setStateInformation's work, with its outcome: empty when the state
        was restored, otherwise why it was refused (French), nothing changed. */
    juce::String restaurerEtat (const void* data, size_t taille);

    /** Runs the engine over the whole block in chunks and publishes the meters. */
    void traiterMoteur (juce::AudioBuffer<float>& buffer, int numChannels, const debruiteur::Reglages& reglages) noexcept;

    /** The engine settings for this block, from the raw parameter values. */
    debruiteur::Reglages lireReglages() const noexcept;

    /** What an analysis of a captured excerpt proposes, with the noise found. */
    struct Proposition
    {
        debruiteur::AnalyseBruit analyse;
        kestrom::autoreglage::Resultat resultat;
        debruiteur::Profil profilTrouve;
    };

    /** Analyses an excerpt against the live engine's tracked noise (when it
        has one) and derives settings, Reduction capped at reductionMax.
        Touches the engine only to copy its estimate. This is the analysis
        behind both the Auto computation (reglageAuto) and the measurement on
        request (ecouteChef), installed by the constructor. Any thread but the
        audio one. */
    Proposition proposer (const juce::AudioBuffer<float>& extrait, double frequence, double reductionMax);

    /** A requested measurement's result object, properties in order:
        "bruit" when measured, then "erreur" alone on failure, or "reglages",
        "resume", "voix", "ronflement" (50, 60 or 0), "harmoniques", "silences". */
    static juce::var mesureDe (const Proposition& proposition);

    static constexpr double reductionMaxAuto = 24.0;    ///< Reduction ceiling of the Auto button, dB
    static constexpr double reductionMaxMesure = 12.0;  ///< Reduction ceiling of a requested measurement, dB

    static constexpr int tailleMorceau = 1024;

    //==============================================================================
    // What a host program drives beyond juce::AudioProcessor: the command
    // line's offline and real-time hosts. Message thread (an offline run's
    // one thread stands for it), never the audio thread but where said.

    /** The parameter of that identifier (IDS), nullptr for an unknown one;
        set it as a host does, one gesture per change. */
    juce::RangedAudioParameter* parametre (juce::StringRef id) const noexcept;
    /** The raw value of the parameter at that rank of IDS, as the audio
        thread reads it. Any thread. */
    float valeur (size_t rang) const noexcept;

    /** The noise tracker and hindsight (files only) the engine takes at the
        next prepareToPlay. */
    void choisirSuivi (debruiteur::MethodeSuivi methode) noexcept;
    void choisirRecul (bool voulu) noexcept;
    /** The engine's framing as last prepared. */
    const debruiteur::Decoupage& decoupage() const noexcept;
    /** The wait hindsight adds to the window's latency, samples (0 without). */
    int retardRecul() const noexcept;
    /** After an offline warm-up: the engine keeps the noise it tracked and
        starts its signal afresh, the hum heard at the file's start, when
        given, taken up by the notches. Between two blocks. */
    void repartirAChaud() noexcept;
    void repartirAChaud (const debruiteur::Ronflement::RonflementEntendu& debut) noexcept;
    /** Whether Learn is still capturing (it ends at the engine's next frame
        with Learn off). Any thread. */
    bool apprentissageEnCours() const noexcept;

    /** The Auto button's controller, to read its state and message or to
        run its computation in place of its worker. */
    const kestrom::autoreglage::Auto& controleurAuto() const noexcept { return reglageAuto; }
    /** Clicks the Auto button: starts listening, or puts back the values
        the last Auto replaced. */
    void cliquerAuto();

    /** The thread that sends the link's measurements (processor/FilMesures.h). */
    class FilMesures;

private:
    // The window reaches these through editor/Raccords.h, written beside the
    // processor (RaccordsFenetre.cpp); the measurement thread is nested.
    friend class Raccords;
    friend struct InspectionProcesseur;  // white-box tests

    // Read directly by the link (its bindings, installed on `parametres`)
    // and the measurement thread.
    juce::AudioProcessorValueTreeState parametres;
    debruiteur::Moteur moteur;
    kestrom::reseau::Membre membre { "Velourin", "plugin", "1.0.0" };

    /** The rings, histories and accumulators the audio thread publishes. */
    Publication publication;

    std::vector<std::atomic<float>*> valeurs;

    std::unique_ptr<FilMesures> filMesures;

    int nombreCanaux() const noexcept;
    /** Silences the channels beyond the layout and, unless the block is to be
        left alone (no samples, too few channels: then 0), feeds both Auto
        captures with its input; returns the channel count. Audio thread. */
    int ouvrirBloc (juce::AudioBuffer<float>& buffer) noexcept;
    void mesurerEntree (const juce::AudioBuffer<float>& buffer, int numChannels) noexcept;
    /** Places the engine's frame grid on the host's timeline when the block
        starts a playback there (CalageGrille). Audio thread. */
    void calerSurTeteDeLecture (int n) noexcept;

    std::array<float, tailleMorceau> blocAvant {};
    std::array<float, tailleMorceau> blocApres {};
    int32_t longueurFenetre = 480;
    int32_t compteFenetre = 0;
    double sommeAvant = 0.0, sommeApres = 0.0;
    CalageGrille calage;

    //==============================================================================
    // Constructed last, destroyed first (each stops its timer and joins its worker).
    /** The Auto button's controller: fed every block, its computation installed by the constructor. */
    kestrom::autoreglage::Auto reglageAuto;
    /** The measurement requested over the link; holds a second Auto. */
    kestrom::autoreglage::EcouteChef ecouteChef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DebruiteurProcessor)
};
