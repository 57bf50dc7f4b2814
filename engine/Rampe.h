#pragma once

#include <cmath>

namespace debruiteur
{

/** Distance under which a ramp snaps to its target. */
inline constexpr double accrochageRampe = 1e-7;

/** One step of a one-pole ramp toward `cible`; snaps when close enough, so
    that a ramp ends exactly on its target and can be skipped afterwards. */
inline void approcher (double& courant, double cible, double coef) noexcept
{
    courant += coef * (cible - courant);
    if (std::abs (cible - courant) <= accrochageRampe)
        courant = cible;
}

/** Per-sample coefficient of a one-pole smoother with the given time constant. */
inline double coefficientUnPole (double secondes, double frequence) noexcept
{
    return secondes > 0.0 ? 1.0 - std::exp (-1.0 / (secondes * frequence)) : 1.0;
}

template <typename T>
constexpr T borner (T v, T bas, T haut) noexcept { return v < bas ? bas : (v > haut ? haut : v); }

}  // namespace debruiteur
