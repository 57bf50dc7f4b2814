/*
 * Picks the link's first port, from the environment or the default, and keeps it for the whole
 * process.
 */
#include "link/Port.h"

#include <cstdlib>

namespace kestrom::reseau
{
    int portDepuis (const char* valeur) noexcept
    {
        const int n = valeur != nullptr ? std::atoi (valeur) : 0;
        return n >= 1025 ? n : portParDefaut;
    }

    int premierPort()
    {
        static const int port = portDepuis (std::getenv ("KESTROM_PORT_ESSAI"));
        return port;
    }
}
