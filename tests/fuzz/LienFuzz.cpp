// What a peer of the link may send: a byte stream read frame by frame off a
// socket, each body parsed as JSON and handed to the member. Nothing may
// crash, and a parameter never receives a non-finite value.

#include "link/Json.h"
#include "link/Membre.h"
#include "link/Trame.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kestrom::reseau;

namespace
{
    void verifierFini (const juce::String&, float v)
    {
        if (! std::isfinite (v))
            std::abort();
    }

    Membre& membre()
    {
        static Membre m ("Velourin", "effet", "1.0.0");
        static const bool installe = [] {
            m.surValeur = verifierFini;
            m.surBrut = verifierFini;
            m.surMessage = [] (const juce::var&) {};
            return true;
        }();
        (void) installe;
        return m;
    }
}

// libFuzzer's entry point, declared as no header declares it.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* donnees, size_t taille);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* donnees, size_t taille)
{
    // The socket's buffer holds the whole input: write it, close, then read.
    if (taille > 100000)
        return 0;

    int paire[2];
    if (::socketpair (AF_UNIX, SOCK_STREAM, 0, paire) != 0)
        std::abort();
    int tampon = 1 << 20;
    ::setsockopt (paire[0], SOL_SOCKET, SO_SNDBUF, &tampon, sizeof (tampon));
    ::setsockopt (paire[1], SOL_SOCKET, SO_RCVBUF, &tampon, sizeof (tampon));

    if (taille > 0 && ! trame::ecrire (paire[0], donnees, taille, 1000))
        std::abort();
    ::close (paire[0]);

    std::atomic<bool> arreter { false };
    juce::MemoryBlock corps;
    while (trame::lire (paire[1], corps, arreter) == trame::Lecture::trame)
    {
        if (corps.getSize() > trame::tailleMax)
            std::abort();

        const auto message = lireJSON (corps.getData(), corps.getSize());
        if (message.isVoid())
            continue;
        if (message.getDynamicObject() == nullptr)
            std::abort();

        membre().recevoir (message);
    }
    ::close (paire[1]);
    return 0;
}
