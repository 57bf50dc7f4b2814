#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

/** Framing of the link, both directions: magic number, body length (both
    unsigned 32-bit little-endian), then the body. Reading and writing go
    straight to the socket handle with bounded waits, so a silent, slow or
    hostile peer can neither block a sender nor make a reader allocate what
    it announces. */
namespace kestrom::reseau::trame
{
    inline constexpr uint32_t magique = 0x4B455354;  // "KEST"
    inline constexpr size_t tailleEntete = 8;
    /** Far above any message of the link; a longer frame closes the connection unread. */
    inline constexpr uint32_t tailleMax = 1u << 20;

    /** Header followed by body, ready to write. */
    juce::MemoryBlock encoder (const void* corps, size_t taille);

    /** The body length announced by a header, or -1 when the magic number is
        wrong or the length exceeds tailleMax. */
    int64_t lireEntete (const uint8_t* entete) noexcept;

    enum class Lecture
    {
        trame,
        fermee
    };

    /** Reads one frame into corps. fermee when the peer closed, the socket
        failed, the frame was invalid or arreter became true (checked every
        100 ms). A zero-length frame gives an empty corps. */
    Lecture lire (int socket, juce::MemoryBlock& corps, const std::atomic<bool>& arreter);

    /** Writes everything within delaiMs; false on error or time-out (the
        stream is then unusable and the caller closes it). Never raises SIGPIPE. */
    bool ecrire (int socket, const void* octets, size_t taille, int delaiMs);

    /** Stops traffic both ways (wakes a reader) without releasing the handle. */
    void couper (int socket) noexcept;

    /** Readies a new connection's handle for lire and ecrire (link/Prise.h):
        no SIGPIPE, and no call that blocks. */
    void preparer (int socket) noexcept;
}
