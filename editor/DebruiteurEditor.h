#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class DebruiteurProcessor;
class Raccords;
namespace kestrom::decor
{
    class Fond;
}
namespace kestrom::theme
{
    class Suivi;
}

/** The plug-in window. Everything it shows is pulled from the processor by a
    33 ms timer on the message thread; nothing on the audio side calls in. */
class DebruiteurEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    class Ecran;
    class Bouton;
    class Interrupteur;
    class Selecteur;
    class BoutonApprendre;
    class BoutonAuto;

    explicit DebruiteurEditor (DebruiteurProcessor&);
    ~DebruiteurEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    /** The plain status line (no Auto message): noise floor, latency, link. */
    juce::String ligneStatut() const;
    /** The right-hand part shown beside an Auto message: latency and link. */
    juce::String partieDroiteStatut() const;

    /** The status line as painted: the text the timer last took in (the
        plain line, or the right-hand part while an Auto message shows). */
    const juce::String& statutAffiche() const noexcept { return texteStatut.isEmpty() ? ligneAffichee : droiteAffichee; }

    //==============================================================================
    // Children and layout, read by the tests and the benchmark.
    /** The window reads and drives the processor through these calls alone. */
    const std::unique_ptr<Raccords> raccords;

    std::unique_ptr<Ecran> ecran;
    std::unique_ptr<Bouton> reduction, sensibilite, lissage, harmoniques, mix, sortie;
    std::unique_ptr<Selecteur> ronflement;
    std::unique_ptr<Interrupteur> adaptatif, ecoute;
    std::unique_ptr<BoutonApprendre> apprendre;
    std::unique_ptr<BoutonAuto> boutonAuto;

    juce::String texteStatut;

private:
    explicit DebruiteurEditor (std::unique_ptr<Raccords>);

    double latenceMs() const;
    void appliquerTheme();
    void peindreCarteBoutons (juce::Graphics&);
    void peindreStatut (juce::Graphics&);
    /** Takes in the status line's live figures; true when what shows changed. */
    bool actualiserStatut();

    juce::LookAndFeel_V4 lookInfobulles;
    std::unique_ptr<juce::TooltipWindow> infobulles;
    bool relieAffiche = false;
    // The noise floor and the latency move while the window is open (playback
    // starts, the host prepares): the status texts are taken in by the timer
    // and painted from here.
    juce::String ligneAffichee, droiteAffichee;

public:
    juce::Rectangle<int> zoneEntete, zoneEcran, zoneBoutons, zoneStatut;

private:
    std::unique_ptr<kestrom::theme::Suivi> suivi;
    int tics = 0;
    std::unique_ptr<kestrom::decor::Fond> fond;

public:
    const kestrom::decor::Fond& decor() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DebruiteurEditor)
};
