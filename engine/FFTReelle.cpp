#include "engine/FFTReelle.h"

#include <algorithm>
#include <cmath>

namespace debruiteur
{

namespace
{
    constexpr double deuxPi = 6.283185307179586476925286766559;
}

void FFTReelle::preparer (int tailleFft)
{
    taille = std::max (4, tailleFft);
    moitie = taille / 2;

    int bits = 0;
    while ((1 << bits) < moitie)
        ++bits;

    inversion.resize ((size_t) moitie);
    for (int n = 0; n < moitie; ++n)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            if (n & (1 << b))
                r |= 1 << (bits - 1 - b);
        inversion[(size_t) n] = r;
    }

    rotations.resize ((size_t) std::max (1, taille / 4));
    for (size_t j = 0; j < rotations.size(); ++j)
    {
        const double angle = deuxPi * (double) j / (double) moitie;
        rotations[j] = { (float) std::cos (angle), (float) -std::sin (angle) };
    }

    rotationsReelles.resize ((size_t) moitie + 1);
    for (size_t j = 0; j < rotationsReelles.size(); ++j)
    {
        const double angle = deuxPi * (double) j / (double) taille;
        rotationsReelles[j] = { (float) std::cos (angle), (float) -std::sin (angle) };
    }

    travail.assign ((size_t) moitie, {});
}

template <bool conjuguer>
void FFTReelle::papillons() noexcept
{
    auto* z = travail.data();

    for (int n = 0; n < moitie; ++n)
    {
        const int r = inversion[(size_t) n];
        if (n < r)
            std::swap (z[n], z[r]);
    }

    for (int longueur = 2; longueur <= moitie; longueur <<= 1)
    {
        const int demi = longueur / 2;
        const int pasTable = moitie / longueur;

        for (int debut = 0; debut < moitie; debut += longueur)
        {
            for (int j = 0; j < demi; ++j)
            {
                auto w = rotations[(size_t) (j * pasTable)];
                if constexpr (conjuguer)
                    w = std::conj (w);

                auto& haut = z[debut + j];
                auto& bas = z[debut + j + demi];

                // Written out: std::complex's operator* carries NaN/Inf
                // recovery code that costs more than the product itself.
                const Complexe t { w.real() * bas.real() - w.imag() * bas.imag(),
                                   w.real() * bas.imag() + w.imag() * bas.real() };
                bas = haut - t;
                haut = haut + t;
            }
        }
    }
}

void FFTReelle::avant (const float* signal, Complexe* spectre) noexcept
{
    auto* z = travail.data();

    for (int n = 0; n < moitie; ++n)
        z[n] = { signal[2 * n], signal[2 * n + 1] };

    papillons<false>();

    spectre[0] = { z[0].real() + z[0].imag(), 0.0f };
    spectre[moitie] = { z[0].real() - z[0].imag(), 0.0f };

    for (int k = 1; k < moitie; ++k)
    {
        const auto a = z[k];
        const auto b = z[moitie - k];
        const Complexe e { (a.real() + b.real()) * 0.5f, (a.imag() - b.imag()) * 0.5f };
        const Complexe d { (a.real() - b.real()) * 0.5f, (a.imag() + b.imag()) * 0.5f };
        const auto w = rotationsReelles[(size_t) k];

        // X = E - i W D
        const float wdRe = w.real() * d.real() - w.imag() * d.imag();
        const float wdIm = w.real() * d.imag() + w.imag() * d.real();
        spectre[k] = { e.real() + wdIm, e.imag() - wdRe };
    }
}

void FFTReelle::arriere (const Complexe* spectre, float* signal) noexcept
{
    auto* z = travail.data();

    for (int k = 0; k < moitie; ++k)
    {
        const auto x = spectre[k];
        const auto y = spectre[moitie - k];
        const auto w = rotationsReelles[(size_t) k];
        const float p = (x.real() - y.real()) * 0.5f;
        const float q = (x.imag() + y.imag()) * 0.5f;

        z[k] = { (x.real() + y.real()) * 0.5f - (-w.imag() * p + w.real() * q),
                 (x.imag() - y.imag()) * 0.5f + (w.real() * p + w.imag() * q) };
    }

    papillons<true>();

    const float echelle = 1.0f / (float) moitie;

    for (int n = 0; n < moitie; ++n)
    {
        signal[2 * n] = z[n].real() * echelle;
        signal[2 * n + 1] = z[n].imag() * echelle;
    }
}

} // namespace debruiteur
