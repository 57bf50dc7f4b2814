#include "link/Prise.h"

#if defined(_WIN32)
 #include <algorithm>
 #include <cstdint>
 #include <winsock2.h>
#else
 #include <cerrno>
 #include <poll.h>
 #include <sys/socket.h>
#endif

namespace kestrom::reseau::prise
{
#if defined(_WIN32)
    namespace
    {
        SOCKET natif (int socket) noexcept { return (SOCKET) (intptr_t) socket; }

        long resultat (int n) noexcept
        {
            if (n >= 0)
                return n;
            const int e = WSAGetLastError();
            return e == WSAEWOULDBLOCK || e == WSAEINTR || e == WSAEINPROGRESS ? -1 : -2;
        }
    }

    int attendre (int socket, bool ecriture, int delaiMs) noexcept
    {
        const SHORT evenement = ecriture ? POLLWRNORM : POLLRDNORM;
        WSAPOLLFD p { natif (socket), evenement, 0 };
        const int r = ::WSAPoll (&p, 1, delaiMs);
        if (r < 0)
            return WSAGetLastError() == WSAEINTR ? 0 : -1;
        if (r == 0)
            return 0;
        // A peer's orderly close reads as readable (recv then gives 0), as on POSIX.
        if ((p.revents & evenement) != 0 || (! ecriture && (p.revents & POLLHUP) != 0))
            return 1;
        return -1;
    }

    long recevoir (int socket, void* octets, size_t taille) noexcept
    {
        return resultat (::recv (natif (socket), static_cast<char*> (octets), (int) std::min<size_t> (taille, 1u << 30), 0));
    }

    long envoyer (int socket, const void* octets, size_t taille) noexcept
    {
        return resultat (::send (natif (socket), static_cast<const char*> (octets), (int) std::min<size_t> (taille, 1u << 30), 0));
    }

    void couper (int socket) noexcept
    {
        if (socket >= 0)
            ::shutdown (natif (socket), SD_BOTH);
    }

    void preparer (int socket) noexcept
    {
        u_long nonBloquant = 1;
        ::ioctlsocket (natif (socket), (long) FIONBIO, &nonBloquant);
    }
#else
    namespace
    {
 #if defined(MSG_NOSIGNAL)
        constexpr int drapeauxEnvoi = MSG_NOSIGNAL | MSG_DONTWAIT;
 #else
        constexpr int drapeauxEnvoi = MSG_DONTWAIT;
 #endif

        long resultat (ssize_t n) noexcept
        {
            if (n >= 0)
                return (long) n;
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -1 : -2;
        }
    }

    int attendre (int socket, bool ecriture, int delaiMs) noexcept
    {
        const short evenement = ecriture ? POLLOUT : POLLIN;
        pollfd p { socket, evenement, 0 };
        const int r = ::poll (&p, 1, delaiMs);
        if (r < 0)
            return errno == EINTR ? 0 : -1;
        if (r == 0)
            return 0;
        if ((p.revents & evenement) != 0)
            return 1;
        return -1;
    }

    long recevoir (int socket, void* octets, size_t taille) noexcept
    {
        return resultat (::recv (socket, octets, taille, MSG_DONTWAIT));
    }

    long envoyer (int socket, const void* octets, size_t taille) noexcept
    {
        return resultat (::send (socket, octets, taille, drapeauxEnvoi));
    }

    void couper (int socket) noexcept
    {
        if (socket >= 0)
            ::shutdown (socket, SHUT_RDWR);
    }

    void preparer (int socket) noexcept
    {
 #if defined(SO_NOSIGPIPE)
        int oui = 1;
        ::setsockopt (socket, SOL_SOCKET, SO_NOSIGPIPE, &oui, sizeof (oui));
 #else
        (void) socket;
 #endif
    }
#endif
}
