#pragma once

// The link ports of a test process. Every processor joins the link, and the
// link tests run servers on it: parallel test processes must not meet.

#if defined(_WIN32)
 #include <winsock2.h>
 #include <process.h>
#else
 #include <arpa/inet.h>
 #include <netinet/in.h>
 #include <sys/socket.h>
 #include <unistd.h>
#endif

#include <cstdlib>
#include <string>

namespace essai
{
    /** Picks a block of eight ports from 10000 (below the ephemeral range):
        the link's six, a seventh that the tests use to check the member never
        goes beyond, and an eighth kept bound for the life of the process, so
        that no other test process takes the same block. Blocks are tried from one
        the pid chooses; pids that agree modulo the number of blocks would
        otherwise share it. Sets KESTROM_PORT_ESSAI and returns the first port. */
    inline int reserverPortsLien()
    {
        constexpr int debut = 10000, largeur = 8, blocs = 2800;
#if defined(_WIN32)
        WSADATA wsa;
        ::WSAStartup (MAKEWORD (2, 2), &wsa);
        const int depart = (int) (_getpid() % blocs);
#else
        const int depart = (int) (getpid() % blocs);
#endif
        int premier = debut + depart * largeur;

        for (int i = 0; i < blocs; ++i)
        {
            const int candidat = debut + ((depart + i) % blocs) * largeur;
#if defined(_WIN32)
            // Exclusive, or Windows lets another process bind the same port beside it.
            const SOCKET s = ::socket (AF_INET, SOCK_STREAM, 0);
            if (s == INVALID_SOCKET)
                break;
            BOOL oui = TRUE;
            ::setsockopt (s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*> (&oui), sizeof (oui));
#else
            const int s = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (s < 0)
                break;
#endif

            sockaddr_in adresse {};
            adresse.sin_family = AF_INET;
            adresse.sin_port = htons ((uint16_t) (candidat + largeur - 1));
            adresse.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

            // Left open on success: the bound socket is the claim, closed at exit.
            if (::bind (s, reinterpret_cast<const sockaddr*> (&adresse), sizeof (adresse)) == 0)
            {
                premier = candidat;
                break;
            }
#if defined(_WIN32)
            ::closesocket (s);
#else
            ::close (s);
#endif
        }

#if defined(_WIN32)
        _putenv_s ("KESTROM_PORT_ESSAI", std::to_string (premier).c_str());
#else
        setenv ("KESTROM_PORT_ESSAI", std::to_string (premier).c_str(), 1);
#endif
        return premier;
    }
}
