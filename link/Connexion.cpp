#include "link/Connexion.h"
#include "link/Json.h"
#include "link/Trame.h"

#include <juce_events/juce_events.h>

namespace kestrom::reseau
{
    /** What posted callbacks share with the connection: they run only while it
        lives (the destructor takes the lock, so it also waits for a running
        one), and they count what is still queued. */
    struct Membre::Connexion::Garde
    {
        std::mutex exclusion;
        Connexion* cible = nullptr;
        std::atomic<int> messages { 0 };
        std::atomic<size_t> octets { 0 };
    };

    Membre::Connexion::Connexion (Membre& m)
        // At most 15 bytes: Linux refuses a longer thread name.
        : juce::Thread ("Kestrom lecture"), membre (m), garde (std::make_shared<Garde>())
    {
        garde->cible = this;
    }

    Membre::Connexion::~Connexion()
    {
        {
            std::lock_guard<std::mutex> l (garde->exclusion);
            garde->cible = nullptr;
        }

        arreter = true;
        trame::couper (descripteur);
        stopThread (2000);
        finDeFil.attendre();
        socket.reset();
    }

    bool Membre::Connexion::connectToSocket (const juce::String& hote, int port, int delaiMs)
    {
        if (port <= 0 || port > 65535)
            return false;

        auto s = std::make_unique<juce::StreamingSocket>();
        if (! s->connect (hote, port, delaiMs))
            return false;

        descripteur = s->getRawSocketHandle();
        trame::preparer (descripteur);
        socket = std::move (s);
        startThread();
        return true;
    }

    bool Membre::Connexion::sendMessage (const juce::MemoryBlock& corps)
    {
        if (socket == nullptr || perdue.load())
            return false;

        const auto m = trame::encoder (corps.getData(), corps.getSize());
        if (trame::ecrire (descripteur, m.getData(), m.getSize(), delaiEcritureMs))
            return true;

        // A half-written frame leaves the stream unusable: close, the reader reports the loss.
        trame::couper (descripteur);
        return false;
    }

    void Membre::Connexion::run()
    {
        const FinDeFil::Marque marque (finDeFil);
        while (! arreter.load())
        {
            // A fresh block each time: the previous one went to the message thread.
            juce::MemoryBlock corps;
            if (trame::lire (descripteur, corps, arreter) != trame::Lecture::trame)
                break;
            if (corps.isEmpty())
                continue;

            while (! arreter.load()
                   && (garde->messages.load() >= attenteMaxMessages || garde->octets.load() >= attenteMaxOctets))
                wait (5);
            if (arreter.load())
                break;

            const auto taille = corps.getSize();
            garde->messages += 1;
            garde->octets += taille;

            auto g = garde;
            const bool poste = juce::MessageManager::callAsync ([g, corps = std::move (corps), taille] {
                std::lock_guard<std::mutex> l (g->exclusion);
                g->messages -= 1;
                g->octets -= taille;
                if (g->cible != nullptr)
                    g->cible->messageReceived (corps);
            });

            if (! poste)
            {
                garde->messages -= 1;
                garde->octets -= taille;
            }
        }

        if (arreter.load())
            return;

        perdue = true;
        trame::couper (descripteur);

        auto g = garde;
        juce::MessageManager::callAsync ([g] {
            std::lock_guard<std::mutex> l (g->exclusion);
            if (g->cible != nullptr)
                g->cible->connectionLost();
        });
    }

    void Membre::Connexion::connectionLost()
    {
        // The member may already have put another connection in place; the comparison keeps a late
        // loss from marking the new one as disconnected.
        std::lock_guard<std::mutex> l (membre.verrou);
        if (membre.connexion.get() == this)
            membre.relie = false;
    }

    void Membre::Connexion::messageReceived (const juce::MemoryBlock& corps)
    {
        membre.recevoir (lireJSON (corps.getData(), corps.getSize()));
    }
}
