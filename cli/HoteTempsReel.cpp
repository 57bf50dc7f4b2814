#include "cli/HoteTempsReel.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <thread>

namespace velourin
{

namespace
{
    /** Ends the message loop once playback is over and nothing is left to wait for. */
    struct Fin : juce::Timer
    {
        std::function<bool()> termine;

        void timerCallback() override
        {
            if (termine())
            {
                stopTimer();
                juce::MessageManager::getInstance()->stopDispatchLoop();
            }
        }
    };
}

juce::AudioBuffer<float> HoteTempsReel::jouer (const juce::AudioBuffer<float>& entree, HoteHorsLigne::Deroulement d,
                                               bool attendreAuto)
{
    auto* messages = juce::MessageManager::getInstance();
    jassert (messages->isThisTheMessageThread());

    d.tempsReel = true;
    juce::AudioBuffer<float> sortie;
    std::atomic<bool> lectureFinie { false };

    // The playback thread is this host's audio thread.
    std::thread lecture ([&] {
        sortie = hote.traiter (entree, d);
        lectureFinie.store (true);
    });

    Fin fin;
    fin.termine = [&] {
        if (! lectureFinie.load())
            return false;
        if (! attendreAuto)
            return true;
        const auto e = processeur.controleurAuto().etat();
        return e != kestrom::autoreglage::Auto::Etat::ecoute && e != kestrom::autoreglage::Auto::Etat::calcul;
    };
    fin.startTimer (20);
    messages->runDispatchLoop();
    fin.stopTimer();

    lecture.join();
    return sortie;
}

}  // namespace velourin
