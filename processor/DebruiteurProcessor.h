#pragma once

#include "analysis/AnalyseBruit.h"
#include "autosetting/Auto.h"
#include "autosetting/EcouteChef.h"
#include "autosetting/Resultat.h"
#include "engine/Moteur.h"
#include "link/Membre.h"
#include "processor/Parametres.h"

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

    /** Tells an LV2 host every parameter's value. JUCE's LV2 wrapper answers
        no request for values and sends only the parameters that change, so a
        host would show its own guesses after an insertion or a reopened
        session; the values go out with the next processed block. */
    void annoncerValeursLv2();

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
    Proposition proposer (const juce::AudioBuffer<float>& extrait, double sampleRate, double reductionMax);

    /** A requested measurement's result object, properties in order:
        "bruit" when measured, then "erreur" alone on failure, or "reglages",
        "resume", "voix", "ronflement" (50, 60 or 0), "harmoniques", "silences". */
    static juce::var mesureDe (const Proposition& proposition);

    static constexpr double reductionMaxAuto = 24.0;     ///< Reduction ceiling of the Auto button, dB
    static constexpr double reductionMaxMesure = 12.0;   ///< Reduction ceiling of a requested measurement, dB

    static constexpr int tailleAnneau = 8192;
    static constexpr int masqueAnneau = tailleAnneau - 1;
    static constexpr int tailleHistorique = 1024;
    static constexpr int masqueHistorique = tailleHistorique - 1;
    static constexpr int tailleMorceau = 1024;
    static constexpr float niveauNulDb = -150.0f;

    //==============================================================================
    // Read directly by the editor, the link and the measurement thread.
    juce::AudioProcessorValueTreeState parametres;
    debruiteur::Moteur moteur;
    kestrom::reseau::Membre membre { "Velourin", "plugin", "1.0.0" };

    std::atomic<double> dernierSignalMs { 0.0 };
    std::atomic<float> creteEntree { 0.0f };
    std::atomic<float> reductionCrete { 0.0f };
    std::atomic<double> energieAvant { 0.0 };
    std::atomic<double> energieApres { 0.0 };
    std::atomic<int64_t> nbEchantillons { 0 };

    std::array<std::atomic<float>, tailleAnneau> anneauAvant;
    std::array<std::atomic<float>, tailleAnneau> anneauApres;
    std::atomic<int32_t> positionAnneau { 0 };

    std::array<std::atomic<float>, tailleHistorique> historiqueAvantDb;
    std::array<std::atomic<float>, tailleHistorique> historiqueApresDb;
    std::array<std::atomic<float>, tailleHistorique> historiqueBruitDb;
    std::atomic<int32_t> nbHistorique { 0 };

    std::vector<std::atomic<float>*> valeurs;

    class FilMesures;
    std::unique_ptr<FilMesures> filMesures;

private:
    int nombreCanaux() const noexcept;
    /** Silences channels beyond the layout; false when the block is to be left alone. */
    bool ouvrirBloc (juce::AudioBuffer<float>& buffer, int numChannels) noexcept;
    void mesurerEntree (const juce::AudioBuffer<float>& buffer, int numChannels) noexcept;
    /** Feeds both Auto captures with the block's input. Audio thread. */
    void ecouterAuto (const juce::AudioBuffer<float>& buffer) noexcept;

    std::array<float, tailleMorceau> blocAvant {};
    std::array<float, tailleMorceau> blocApres {};
    int32_t longueurFenetre = 480;
    int32_t compteFenetre = 0;
    double sommeAvant = 0.0, sommeApres = 0.0;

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
