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

    etagesRe.clear();
    etagesIm.clear();
    for (int longueur = 2; longueur <= moitie; longueur <<= 1)
        for (int j = 0; j < longueur / 2; ++j)
        {
            const auto w = rotations[(size_t) (j * (moitie / longueur))];
            etagesRe.push_back (w.real());
            etagesIm.push_back (w.imag());
        }

    travailRe.assign ((size_t) moitie, 0.0f);
    travailIm.assign ((size_t) moitie, 0.0f);
}

template <bool conjuguer>
void FFTReelle::papillons() noexcept
{
    float* const re = travailRe.data();
    float* const im = travailIm.data();

    for (int n = 0; n < moitie; ++n)
    {
        const int r = inversion[(size_t) n];
        if (n < r)
        {
            std::swap (re[n], re[r]);
            std::swap (im[n], im[r]);
        }
    }

    // The first stage's only rotation is 1: its butterflies are a sum and a
    // difference (the product by (1, -0) would give the same values).
    for (int debut = 0; debut + 1 < moitie; debut += 2)
    {
        const float aRe = re[debut], aIm = im[debut], bRe = re[debut + 1], bIm = im[debut + 1];
        re[debut] = aRe + bRe;
        im[debut] = aIm + bIm;
        re[debut + 1] = aRe - bRe;
        im[debut + 1] = aIm - bIm;
    }

    const float* wRe = etagesRe.data() + 1;
    const float* wIm = etagesIm.data() + 1;

    for (int longueur = 4; longueur <= moitie; longueur <<= 1)
    {
        const int demi = longueur / 2;

        for (int debut = 0; debut < moitie; debut += longueur)
        {
            float* __restrict hautRe = re + debut;
            float* __restrict hautIm = im + debut;
            float* __restrict basRe = hautRe + demi;
            float* __restrict basIm = hautIm + demi;

            for (int j = 0; j < demi; ++j)
            {
                const float wr = wRe[j];
                const float wi = conjuguer ? -wIm[j] : wIm[j];
                const float tr = wr * basRe[j] - wi * basIm[j];
                const float ti = wr * basIm[j] + wi * basRe[j];
                basRe[j] = hautRe[j] - tr;
                basIm[j] = hautIm[j] - ti;
                hautRe[j] = hautRe[j] + tr;
                hautIm[j] = hautIm[j] + ti;
            }
        }

        wRe += demi;
        wIm += demi;
    }
}

void FFTReelle::avant (const float* signal, Complexe* spectre) noexcept
{
    float* const re = travailRe.data();
    float* const im = travailIm.data();

    for (int n = 0; n < moitie; ++n)
    {
        re[n] = signal[2 * n];
        im[n] = signal[2 * n + 1];
    }

    papillons<false>();

    spectre[0] = { re[0] + im[0], 0.0f };
    spectre[moitie] = { re[0] - im[0], 0.0f };

    for (int k = 1; k < moitie; ++k)
    {
        const float aRe = re[k], aIm = im[k];
        const float bRe = re[moitie - k], bIm = im[moitie - k];
        const float eRe = (aRe + bRe) * 0.5f, eIm = (aIm - bIm) * 0.5f;
        const float dRe = (aRe - bRe) * 0.5f, dIm = (aIm + bIm) * 0.5f;
        const auto w = rotationsReelles[(size_t) k];

        // X = E - i W D
        const float wdRe = w.real() * dRe - w.imag() * dIm;
        const float wdIm = w.real() * dIm + w.imag() * dRe;
        spectre[k] = { eRe + wdIm, eIm - wdRe };
    }
}

void FFTReelle::arriere (const Complexe* spectre, float* signal) noexcept
{
    float* const re = travailRe.data();
    float* const im = travailIm.data();

    for (int k = 0; k < moitie; ++k)
    {
        const auto x = spectre[k];
        const auto y = spectre[moitie - k];
        const auto w = rotationsReelles[(size_t) k];
        const float p = (x.real() - y.real()) * 0.5f;
        const float q = (x.imag() + y.imag()) * 0.5f;

        re[k] = (x.real() + y.real()) * 0.5f - (-w.imag() * p + w.real() * q);
        im[k] = (x.imag() - y.imag()) * 0.5f + (w.real() * p + w.imag() * q);
    }

    papillons<true>();

    const float echelle = 1.0f / (float) moitie;

    for (int n = 0; n < moitie; ++n)
    {
        signal[2 * n] = re[n] * echelle;
        signal[2 * n + 1] = im[n] * echelle;
    }
}

} // namespace debruiteur
