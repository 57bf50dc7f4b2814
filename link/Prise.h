#pragma once

#include <cstddef>

/** The few socket calls the link's framing makes, on the handle JUCE's
    StreamingSocket gives (an int on every system): POSIX sockets, or WinSock
    on Windows, where there is neither poll() nor MSG_DONTWAIT nor SIGPIPE. */
namespace kestrom::reseau::prise
{
    /** Waits until the socket can be read (or written): 1 ready, 0 time-out
        or interrupted, -1 error or hang-up with nothing left to read. */
    int attendre (int socket, bool ecriture, int delaiMs) noexcept;

    /** Without waiting: bytes read or written, 0 when the peer closed (read),
        -1 on a passing condition (nothing yet, buffer full, interrupted), -2 on
        a failure that makes the stream unusable. */
    long recevoir (int socket, void* octets, size_t taille) noexcept;
    long envoyer (int socket, const void* octets, size_t taille) noexcept;

    /** Stops traffic both ways without releasing the handle. */
    void couper (int socket) noexcept;

    /** Readies a new connection's handle for the calls above: no SIGPIPE where
        send() has no flag against it; non-blocking on Windows, where recv and
        send have no flag for it. */
    void preparer (int socket) noexcept;
}
