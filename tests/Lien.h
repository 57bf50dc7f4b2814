#pragma once

#include "cli/ServeurLien.h"
#include "link/Json.h"
#include "link/Port.h"

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace essai
{
    /** Runs the message loop (this thread is the message thread) until the
        condition holds or delaiMs passed; true when it held. */
    inline bool pomperJusqua (const std::function<bool()>& condition, int delaiMs)
    {
        const auto fin = juce::Time::getMillisecondCounterHiRes() + delaiMs;
        for (;;)
        {
            while (juce::dispatchNextMessageOnSystemQueue (true)) {}
            if (condition())
                return true;
            if (juce::Time::getMillisecondCounterHiRes() > fin)
                return false;
            juce::Thread::sleep (2);
        }
    }

    inline void pomper (int ms)
    {
        pomperJusqua ([] { return false; }, ms);
    }

    /** A link server on one of this process's test ports, keeping what it receives. */
    struct Olvarine
    {
        ServeurLien serveur;
        std::mutex verrou;
        std::deque<juce::var> recus;

        explicit Olvarine (int decalage = 0)
        {
            serveur.surMessage = [this] (const juce::String& corps) {
                auto m = kestrom::reseau::lireJSON (corps.toRawUTF8(), corps.getNumBytesAsUTF8());
                std::lock_guard<std::mutex> l (verrou);
                recus.push_back (m);
            };
            ouvert = serveur.ouvrir (kestrom::reseau::premierPort() + decalage);
        }

        // The readers write into `recus`: they stop before it goes.
        ~Olvarine() { serveur.fermer(); }

        /** The next received message of that type (others before it are dropped), or void. */
        juce::var attendre (const juce::String& type, int delaiMs = 6000)
        {
            juce::var trouve;
            pomperJusqua ([&] {
                std::lock_guard<std::mutex> l (verrou);
                while (! recus.empty())
                {
                    auto m = recus.front();
                    recus.pop_front();
                    if (m.getProperty ("type", {}).toString() == type)
                    {
                        trouve = m;
                        return true;
                    }
                }
                return false;
            },
                          delaiMs);
            return trouve;
        }

        /** Everything received so far, in order, and forgets it. */
        std::vector<juce::var> prendre()
        {
            std::lock_guard<std::mutex> l (verrou);
            std::vector<juce::var> v (recus.begin(), recus.end());
            recus.clear();
            return v;
        }

        void envoyer (const juce::var& message) { serveur.envoyer (kestrom::reseau::enJSON (message)); }

        bool ouvert = false;
    };
}
