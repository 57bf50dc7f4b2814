#pragma once

// What the window reads of the processor and acts on, in one place: the
// window depends on these few calls only. They are written beside the
// processor (processor/RaccordsFenetre.cpp), so that the window includes
// neither the processor nor the engine's code nor the link.

#include "autosetting/Auto.h"
#include "engine/Reglages.h"
#include "processor/Publication.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

class DebruiteurProcessor;

class Raccords
{
public:
    explicit Raccords (DebruiteurProcessor&);
    ~Raccords();

    /** The processor as the host sees it (sample rate, latency). */
    juce::AudioProcessor& hote() const noexcept;
    juce::AudioProcessorValueTreeState& parametres() const noexcept;
    const Publication& publication() const noexcept;

    /** The settings the engine runs with, read as the audio thread reads them. */
    debruiteur::Reglages reglagesEnCours() const noexcept;

    // The engine's meters and Learn, as it publishes them.
    float bruitDb() const noexcept;
    float secondesApprises() const noexcept;
    bool apprisInstalle() const noexcept;
    /** The seconds of the learned profile; -1 when none is installed. */
    float secondesDuProfilAppris() const;

    /** Copies the noise density in use into `densites`, reusing its storage;
        returns its bin spacing in Hz, 0 while nothing is published. */
    double copierBruitUtilise (std::vector<float>& densites) const;

    // The Auto controller.
    kestrom::autoreglage::Auto::Etat etatAuto() const noexcept;
    float progressionAuto() const noexcept;
    juce::String messageAuto() const;
    void cliquerAuto();

    /** Whether the link with Olvarine is up. */
    bool estRelie() const noexcept;

private:
    DebruiteurProcessor& processeur;
    struct Copie;
    std::unique_ptr<Copie> copie;  ///< storage reused for the engine's spectra

    JUCE_DECLARE_NON_COPYABLE (Raccords)
};
