#include "engine/Decoupage.h"

#include <cmath>

namespace debruiteur
{

namespace
{
    constexpr double dureeFenetre = 0.032;       // s, the analysis window
    constexpr double fractionPas = 0.25;         // 75 % overlap
    constexpr int fenetreMinimale = 64;          // samples, for absurdly low rates
    constexpr double rembourrageMinimal = 1.25;  // the FFT is at least 25 % longer than the window
    constexpr int fftMinimale = 64;
    constexpr double frequenceParDefaut = 48000.0;
    constexpr double frequenceMinimale = 1000.0;
}

Decoupage Decoupage::pour (double frequenceDemandee) noexcept
{
    Decoupage d;
    d.frequence = (std::isfinite (frequenceDemandee) && frequenceDemandee > frequenceMinimale) ? frequenceDemandee : frequenceParDefaut;

    const auto h0 = (int32_t) std::lround (d.frequence * dureeFenetre * fractionPas);
    int32_t n = 4 * h0;
    if (n < fenetreMinimale + 1)
        n = fenetreMinimale;

    int32_t m = fftMinimale;
    while ((double) m < std::ceil (rembourrageMinimal * n))
        m *= 2;

    d.tailleFenetre = n;
    d.tailleFft = m;
    d.pas = n / 4;
    d.nbCases = m / 2 + 1;
    d.dureePas = (double) d.pas / d.frequence;
    return d;
}

}  // namespace debruiteur
