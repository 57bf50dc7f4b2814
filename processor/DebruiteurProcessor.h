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
    // Read directly by the link and the measurement thread; the window reads
    // them through editor/Raccords.h.
    juce::AudioProcessorValueTreeState parametres;
    debruiteur::Moteur moteur;
    kestrom::reseau::Membre membre { "Velourin", "plugin", "1.0.0" };

    /** The rings, histories and accumulators the audio thread publishes. */
    Publication publication;

    std::vector<std::atomic<float>*> valeurs;

    class FilMesures;
    std::unique_ptr<FilMesures> filMesures;

private:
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

public:
    //==============================================================================
    // Constructed last, destroyed first (each stops its timer and joins its worker).
    /** The Auto button's controller: fed every block, its computation installed by the constructor. */
    kestrom::autoreglage::Auto reglageAuto;
    /** The measurement requested over the link; holds a second Auto. */
    kestrom::autoreglage::EcouteChef ecouteChef;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DebruiteurProcessor)
};
