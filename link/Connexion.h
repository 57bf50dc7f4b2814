#pragma once

#include "link/Membre.h"

namespace juce
{
    class StreamingSocket;
}

namespace kestrom::reseau
{
    /** One connection to Olvarine: a loopback socket read by a thread of its
        own, which checks every frame header before reading the body, and
        posts what it reads to the message thread. Posting stops (and so does
        reading, leaving the peer's writes to wait) while too much is queued,
        so a flood cannot grow memory. */
    class Membre::Connexion : private juce::Thread
    {
    public:
        explicit Connexion (Membre& membre);
        ~Connexion() override;

        /** Connects and starts reading; false when nothing accepts within delaiMs. */
        bool connectToSocket (const juce::String& hote, int port, int delaiMs);

        /** Writes one framed message. Callers hold the member's verrou, which
            keeps writes whole and in order. A peer that stops reading gets the
            connection closed rather than the sender blocked. */
        bool sendMessage (const juce::MemoryBlock& corps);

        /** The peer closed, the socket failed or an invalid frame arrived. Any thread. */
        bool estPerdue() const noexcept { return perdue.load(); }

        static constexpr int delaiEcritureMs = 1000;
        static constexpr int attenteMaxMessages = 64;
        static constexpr size_t attenteMaxOctets = 2u << 20;

    private:
        void run() override;

        // Message thread.
        void connectionMade() {}
        void connectionLost();
        void messageReceived (const juce::MemoryBlock& corps);

        struct Garde;
        Membre& membre;
        std::shared_ptr<Garde> garde;
        std::unique_ptr<juce::StreamingSocket> socket;
        int descripteur = -1;
        std::atomic<bool> arreter { false };
        std::atomic<bool> perdue { false };
        FinDeFil finDeFil;

        JUCE_DECLARE_NON_COPYABLE (Connexion)
    };
}
