#pragma once

namespace kestrom::reseau
{
    inline constexpr int portParDefaut = 47860;
    inline constexpr int nombrePorts = 6;

    /** The first port for a "KESTROM_PORT_ESSAI" value (null when unset):
        the number when it is 1025 or more, otherwise the default. */
    int portDepuis (const char* valeur) noexcept;

    /** The first port of the link for this process, read once from the environment. */
    int premierPort();
}
