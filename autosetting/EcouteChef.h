#pragma once

#include "autosetting/Auto.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace kestrom::autoreglage
{

/** A measurement that Olvarine's automatic mix requests over the link: listen
    to the track, measure it, report, without touching the user's settings.

    Owns a second Auto controller (`controleur`) whose computation calls
    `mesure` and never produces settings; keeps the latest result per request
    number, and builds the status object that the measurement thread sends
    back over the link.

    Threads: recevoir() and the timer on the message thread; etat() and
    debutDemandeMs() on any thread (the measurement thread); `mesure` on the
    inner controller's worker thread. The processor prepares and feeds
    `controleur` exactly as its own Auto controller. */
class EcouteChef : public juce::Timer
{
public:
    using Mesure = std::function<juce::var (const juce::AudioBuffer<float>&, double, const juce::var&)>;

    EcouteChef();
    /** Stops the timer; the inner controller then waits for its worker. */
    ~EcouteChef() override;

    /** (captured samples, sample rate, request message) to result object.
        Installed by the processor's constructor; runs on the worker thread. */
    Mesure mesure;

    /** The link's request handler (the member's surMessage): acts only on a
        message whose "type" is "ecoute-chef", whose "n" numbers the request.
        Starts a new listen, or waits behind a computation in progress.
        Message thread. */
    void recevoir (const juce::var& message, juce::AudioProcessorValueTreeState& parametres);

    /** The status object, or a void var when there is no request (none yet,
        or its "n" was 0). Properties in order: "n", "fini", then "resultat"
        or "erreur" when finished, else "phase" ("ecoute" or "calcul") and
        "progression" (0..1). Any thread. */
    juce::var etat() const;

    /** juce::Time::getMillisecondCounterHiRes() when the last request
        arrived, 0 before the first; read under the lock. Any thread. */
    double debutDemandeMs() const;

    /** 100 ms, only while a request waits for a computation to end. */
    void timerCallback() override;

    // The texts of a measurement's result (UTF-8).
    static constexpr const char* messageMesure = "Mesuré pour le mix auto d'Olvarine.";
    static constexpr const char* raisonMesure = "la mesure a échoué";

private:
    /** Step 4 of a request: leave a listen or an applied state, then click. */
    void relancer();

    mutable std::mutex verrou;
    juce::var demande;
    juce::var resultat;
    int n = 0;
    int nFini = 0;
    double debutMs = 0.0;
    std::atomic<bool> enAttente { false };
    juce::AudioProcessorValueTreeState* parametres = nullptr;

public:
    /** The inner controller: prepared and fed every block by the processor. */
    Auto controleur;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EcouteChef)
};

}  // namespace kestrom::autoreglage
