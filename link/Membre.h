#pragma once

#include "link/FinDeFil.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace kestrom::reseau
{
    /** This instance's place in a link run by Olvarine on the same machine:
        finds it on one of six loopback ports, introduces itself ("bonjour"),
        keeps it informed of the parameter list, and hands what it receives to
        the installed functions on the message thread. Without Olvarine it only
        retries, quietly, every two seconds. */
    class Membre : public juce::Thread
    {
    public:
        Membre (const juce::String& plugin, const juce::String& role, const juce::String& version);
        ~Membre() override;

        void run() override;

        /** Sends one message if connected, otherwise drops it. Any thread but the audio thread. */
        void envoyer (const juce::var& message);

        bool estRelie() const noexcept { return relie.load(); }

        /** Hands a received message to the installed functions. Message thread. */
        void recevoir (const juce::var& message);

        std::function<juce::var()> fournirParametres;
        std::function<void (const juce::String&, float)> surValeur;
        std::function<void (const juce::String&, float)> surBrut;
        std::function<void (const juce::var&)> surMessage;

        /** Takes the host's name for the track (empty names are ignored); true
            when it changed, so that Olvarine is to be told. Any thread but the audio thread. */
        bool nommerPiste (const juce::String& nom);

        juce::String logiciel;
        const juce::String plugin, role, version;
        const juce::String id;

        static constexpr int attenteRelieMs = 250;
        static constexpr int attenteRechercheMs = 2000;
        static constexpr int delaiConnexionMs = 250;

    private:
        class Connexion;
        std::unique_ptr<Connexion> connexion;
        std::mutex verrou;  ///< guards connexion, piste and every send
        juce::String piste;
        juce::String dernierParametres;
        std::atomic<bool> relie { false };

        bool chercher();
        void comparerParametres();
        juce::var listeParametres();

        FinDeFil finDeFil;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Membre)
    };
}
