#pragma once

#include "autosetting/PorteSilence.h"
#include "autosetting/Resultat.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace kestrom::autoreglage
{

/** One cycle of listening, computing, applying and undoing per user action.

    Started by cliquer(), it takes up to six seconds of the track's non-silent
    input from the audio thread (ecouter), hands a copy to a background
    computation (fonctionCalcul, given by the owner), sets the resulting
    parameter values as host gestures, and keeps the previous values so that
    the next click puts them back. Listening ends when the capture is full or
    25 seconds after the click; less than two seconds heard is a failure.

    Threads: ecouter() on the audio thread (no lock, no allocation);
    preparer() on the host's prepare thread; everything else on the message
    thread; the computation on a worker thread of its own. */
class Auto : public juce::Timer
{
public:
    enum class Etat : int
    {
        repos = 0,     ///< idle
        ecoute = 1,    ///< listening: the audio thread fills the capture
        calcul = 2,    ///< computing on the worker thread
        applique = 3,  ///< results applied; the next click restores the saved values
        echec = 4      ///< the last attempt failed; message() says why
    };

    using FonctionCalcul = std::function<Resultat (const juce::AudioBuffer<float>&, double)>;

    Auto();
    /** Stops the timer and joins the worker, waiting for a computation in progress. */
    ~Auto() override;

    /** (captured samples, sample rate) to result. Installed once by the owner,
        before the first click; runs on the worker thread. */
    FonctionCalcul fonctionCalcul;

    /** Sizes the capture for six seconds at this rate, on 1..2 channels. A rate
        within 0.5 Hz and the same size keep a listen in progress; otherwise the
        capture restarts from 0 (the state is not changed). Allocates. */
    void preparer (double sampleRate, int numChannels);

    /** Audio thread, every block, before any processing: while listening,
        copies the input through the silence gate (spans of 10.7 ms counted
        from the click, dropped when their peak is below 0.001), so the
        excerpt is the same whatever the host's block size. No lock, no
        allocation. */
    void ecouter (const juce::AudioBuffer<float>& input) noexcept;

    /** The user's action (or a measurement request): start listening, stop
        listening, nothing while computing, or restore the values saved before
        the last application. Message thread. */
    void cliquer (juce::AudioProcessorValueTreeState& parametres);

    Etat etat() const noexcept { return (Etat) etatCourant.load(); }

    /** Share of the capture done, 0..1; 0 before the first preparation. */
    float progression() const noexcept;

    /** The status text for the user, "" when there is nothing to say. */
    juce::String message() const;

    /** 100 ms while listening or computing: ends the listen, starts the
        worker, picks its result up and applies it. Message thread. */
    void timerCallback() override;

    /** Runs fonctionCalcul as the worker does: anything thrown (or no
        function) gives the error raisonCalcul. Any thread. */
    Resultat calculer (const juce::AudioBuffer<float>& extrait, double sampleRate) const;

    /** Capture length in samples, ceil(6 x rate); 0 until prepared. */
    int capacite() const noexcept { return capaciteCapture.load(); }

    /** Samples captured by the current or last listen. */
    int nombreCaptures() const noexcept { return nbCaptures.load(); }

    /** The clock the 25 s limit is measured with (milliseconds, any origin);
        juce::Time::getMillisecondCounterHiRes unless a test replaces it.
        Read on the message thread. */
    std::function<double()> horloge;

    static constexpr double dureeEcoute = 6.0;                  ///< seconds of sound to capture
    static constexpr double dureeMaximale = 25.0;               ///< seconds after the click at most
    static constexpr double dureeMinimale = 2.0;                ///< seconds of sound needed
    static constexpr float seuilSilence = PorteSilence::seuil;  ///< a span whose peak is below is skipped
    static constexpr int intervalleMs = 100;

    /** What the user reads when an attempt fails: the reason behind
        prefixeEchec, with a full stop. */
    static juce::String texteEchec (const juce::String& raison) { return prefixeEchec + raison + "."; }
    /** The reason in a failure's text. */
    static juce::String raisonDe (const juce::String& texte)
    {
        return texte.fromFirstOccurrenceOf (prefixeEchec, false, false).upToLastOccurrenceOf (".", false, false);
    }

    // The texts the user reads (UTF-8).
    static constexpr const char* prefixeEchec = "Auto : ";
    static constexpr const char* texteArrete = "Auto arrêté.";
    static constexpr const char* texteRemis = "Réglages d'avant l'Auto remis.";
    static constexpr const char* raisonPasPret = "le plugin n'est pas encore prêt : relance la lecture";
    static constexpr const char* raisonRienEntendu =
        "je n'ai rien entendu : lance la lecture d'un passage où ta piste joue, puis clique sur Auto";
    static constexpr const char* raisonCalcul = "le calcul a échoué";

private:
    using Valeurs = std::vector<std::pair<juce::String, float>>;

    void lancerCalcul (int compte);
    template <typename Liste>
    void poser (const Liste& liste);
    void echouer (const juce::String& raison);
    void changerEtat (Etat e) noexcept { etatCourant.store ((int) e); }
    void poserTexte (const juce::String& t);
    void joindre();

    mutable std::mutex verrou;
    juce::AudioBuffer<float> capture;
    juce::AudioBuffer<float> copie;
    double frequence = 0.0;
    double debutMs = 0.0;
    std::atomic<int> nbCaptures { 0 };
    std::atomic<bool> enEcoute { false };
    std::atomic<bool> calculFini { false };
    std::atomic<int> etatCourant { (int) Etat::repos };
    juce::AudioProcessorValueTreeState* parametres = nullptr;
    std::thread fil;
    Resultat resultat;
    Valeurs avant;
    juce::String texte;

    // The capture's size as the audio and message threads see it (set by preparer).
    std::atomic<int> capaciteCapture { 0 };
    std::atomic<int> canauxCapture { 0 };

    // The silence gate, the audio thread's own; a click or a preparation
    // moves `numeroEcoute` and the gate restarts with spans for the rate.
    std::atomic<int> longueurTroncon { 1 };
    std::atomic<unsigned> numeroEcoute { 0 };
    unsigned numeroPorte = 0;
    PorteSilence porte;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Auto)
};

}  // namespace kestrom::autoreglage
