#pragma once

// The link ports of a test process. Every processor joins the link, and the
// link tests run servers on it: parallel test processes must not meet.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
        const int depart = (int) (getpid() % blocs);
        int premier = debut + depart * largeur;

        for (int i = 0; i < blocs; ++i)
        {
            const int candidat = debut + ((depart + i) % blocs) * largeur;
            const int s = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (s < 0)
                break;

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
            ::close (s);
        }

        setenv ("KESTROM_PORT_ESSAI", std::to_string (premier).c_str(), 1);
        return premier;
    }
}
