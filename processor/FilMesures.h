#pragma once

#include "processor/DebruiteurProcessor.h"
#include "link/FinDeFil.h"

/** Every 300 ms, drains the processor's link accumulators and, while the link
    is up, sends what they measured ("mesures") or, with nothing playing, the
    status of a recent measurement request ("ecoute-chef"). */
class DebruiteurProcessor::FilMesures : public juce::Thread
{
public:
    explicit FilMesures (DebruiteurProcessor& processeur);
    ~FilMesures() override;

    void run() override;

    /** What one pass took from the accumulators. */
    struct Prise
    {
        float crete = 0.0f;
        float reductionCrete = 0.0f;
        double energieAvant = 0.0;
        double energieApres = 0.0;
        int64_t echantillons = 0;
    };

    /** The "mesures" message for a pass; etatEcoute, when given, is added as "ecouteChef". */
    static juce::var mesures (const Prise& prise, float bruitDb, const juce::var* etatEcoute);

    static constexpr int periodeMs = 300;
    static constexpr double signalRecentMs = 1000.0;
    static constexpr double dureeEtatDemandeMs = 120000.0;  ///< how long a measurement request is reported on

private:
    Prise prendre() noexcept;
    /** The status of a measurement request less than two minutes old, or false. */
    bool etatDemande (double maintenant, juce::var& etat) const;

    DebruiteurProcessor& processeur;
    kestrom::reseau::FinDeFil finDeFil;

    JUCE_DECLARE_NON_COPYABLE (FilMesures)
};
