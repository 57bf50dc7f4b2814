#include "engine/FFTReelle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace debruiteur
{

namespace
{
    constexpr double deuxPi = 6.283185307179586476925286766559;
    constexpr int valeursPassesDirectes = 16;  // complex values from which the first and last passes read and write the signal

    //==============================================================================
    // Four floats processed together. GCC and Clang turn the vector type into
    // SSE2 on x86_64 and NEON on ARM; other compilers get plain arrays.
#if defined(__GNUC__) || defined(__clang__)
    typedef float V4 __attribute__ ((vector_size (16)));

    inline V4 diffuser (float x) noexcept { return V4 { x, x, x, x }; }
    inline V4 inverser (V4 a) noexcept { return __builtin_shufflevector (a, a, 3, 2, 1, 0); }
    inline V4 entrelacerBas (V4 a, V4 b) noexcept { return __builtin_shufflevector (a, b, 0, 4, 1, 5); }
    inline V4 entrelacerHaut (V4 a, V4 b) noexcept { return __builtin_shufflevector (a, b, 2, 6, 3, 7); }
    inline V4 pairs (V4 a, V4 b) noexcept { return __builtin_shufflevector (a, b, 0, 2, 4, 6); }
    inline V4 impairs (V4 a, V4 b) noexcept { return __builtin_shufflevector (a, b, 1, 3, 5, 7); }
    inline V4 moitiesBasses (V4 a, V4 b) noexcept { return __builtin_shufflevector (a, b, 0, 1, 4, 5); }
    inline V4 moitiesHautes (V4 a, V4 b) noexcept { return __builtin_shufflevector (a, b, 2, 3, 6, 7); }
#else
    struct V4
    {
        float e[4];
        friend V4 operator+ (V4 a, V4 b) noexcept { return { { a.e[0] + b.e[0], a.e[1] + b.e[1], a.e[2] + b.e[2], a.e[3] + b.e[3] } }; }
        friend V4 operator- (V4 a, V4 b) noexcept { return { { a.e[0] - b.e[0], a.e[1] - b.e[1], a.e[2] - b.e[2], a.e[3] - b.e[3] } }; }
        friend V4 operator* (V4 a, V4 b) noexcept { return { { a.e[0] * b.e[0], a.e[1] * b.e[1], a.e[2] * b.e[2], a.e[3] * b.e[3] } }; }
    };

    inline V4 diffuser (float x) noexcept { return { { x, x, x, x } }; }
    inline V4 choisir (V4 a, V4 b, int i, int j, int k, int l) noexcept
    {
        const auto f = [&] (int n) { return n < 4 ? a.e[n] : b.e[n - 4]; };
        return { { f (i), f (j), f (k), f (l) } };
    }
    inline V4 inverser (V4 a) noexcept { return choisir (a, a, 3, 2, 1, 0); }
    inline V4 entrelacerBas (V4 a, V4 b) noexcept { return choisir (a, b, 0, 4, 1, 5); }
    inline V4 entrelacerHaut (V4 a, V4 b) noexcept { return choisir (a, b, 2, 6, 3, 7); }
    inline V4 pairs (V4 a, V4 b) noexcept { return choisir (a, b, 0, 2, 4, 6); }
    inline V4 impairs (V4 a, V4 b) noexcept { return choisir (a, b, 1, 3, 5, 7); }
    inline V4 moitiesBasses (V4 a, V4 b) noexcept { return choisir (a, b, 0, 1, 4, 5); }
    inline V4 moitiesHautes (V4 a, V4 b) noexcept { return choisir (a, b, 2, 3, 6, 7); }
#endif

    inline V4 charger (const float* p) noexcept
    {
        V4 v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    }

    inline void ranger (float* p, V4 v) noexcept { std::memcpy (p, &v, sizeof (v)); }

    /** Rows become columns: a[j] b[j] c[j] d[j] is the j-th result. */
    inline void transposer (V4& a, V4& b, V4& c, V4& d) noexcept
    {
        const V4 t0 = entrelacerBas (a, b), t1 = entrelacerHaut (a, b);
        const V4 t2 = entrelacerBas (c, d), t3 = entrelacerHaut (c, d);
        a = moitiesBasses (t0, t2);
        b = moitiesHautes (t0, t2);
        c = moitiesBasses (t1, t3);
        d = moitiesHautes (t1, t3);
    }

    //==============================================================================
    /** The radix-4 butterfly of a Stockham decimation in frequency on split
        values (T is float or V4): from a, b, c, d (inputs p, p+m, p+2m, p+3m)
        to the outputs 4p..4p+3 before their rotations. */
    template <typename T>
    struct Papillon4
    {
        T r0, i0, r1, i1, r2, i2, r3, i3;

        Papillon4 (T ar, T ai, T br, T bi, T cr, T ci, T dr, T di) noexcept
        {
            const T apcR = ar + cr, apcI = ai + ci, amcR = ar - cr, amcI = ai - ci;
            const T bpdR = br + dr, bpdI = bi + di, bmdR = br - dr, bmdI = bi - di;
            r0 = apcR + bpdR;
            i0 = apcI + bpdI;
            r1 = amcR + bmdI;  // (a - c) - i (b - d)
            i1 = amcI - bmdR;
            r2 = apcR - bpdR;
            i2 = apcI - bpdI;
            r3 = amcR - bmdI;  // (a - c) + i (b - d)
            i3 = amcI + bmdR;
        }
    };

    template <typename T>
    inline void tourner (T& r, T& i, T wr, T wi) noexcept
    {
        const T nr = wr * r - wi * i;
        const T ni = wr * i + wi * r;
        r = nr;
        i = ni;
    }

    /** Any radix-4 pass, one value at a time (small sizes). */
    void passeScalaire (int m, int s, const float* w, const float* xr, const float* xi, float* yr, float* yi) noexcept
    {
        for (int p = 0; p < m; ++p)
        {
            const float w1r = w[p], w1i = w[m + p], w2r = w[2 * m + p], w2i = w[3 * m + p], w3r = w[4 * m + p], w3i = w[5 * m + p];
            for (int q = 0; q < s; ++q)
            {
                const int e = q + s * p, f = q + s * 4 * p;
                Papillon4<float> b (xr[e], xi[e], xr[e + s * m], xi[e + s * m],
                                    xr[e + 2 * s * m], xi[e + 2 * s * m], xr[e + 3 * s * m], xi[e + 3 * s * m]);
                tourner (b.r1, b.i1, w1r, w1i);
                tourner (b.r2, b.i2, w2r, w2i);
                tourner (b.r3, b.i3, w3r, w3i);
                yr[f] = b.r0, yi[f] = b.i0;
                yr[f + s] = b.r1, yi[f + s] = b.i1;
                yr[f + 2 * s] = b.r2, yi[f + 2 * s] = b.i2;
                yr[f + 3 * s] = b.r3, yi[f + 3 * s] = b.i3;
            }
        }
    }

    /** The first pass (stride 1, m a multiple of 4): four p at a time, the
        results transposed so that each p's four outputs are stored together.
        With `entrelace`, the values are read straight from the real signal
        (real and imaginary parts alternating) instead of xr and xi. */
    template <bool entrelace>
    void passeInitiale (int m, const float* w, const float* xr, const float* xi, const float* signal,
                        float* yr, float* yi) noexcept
    {
        const auto lire = [&] (int j, V4& r, V4& i)
        {
            if constexpr (entrelace)
            {
                const V4 u = charger (signal + 2 * j), v = charger (signal + 2 * j + 4);
                r = pairs (u, v);
                i = impairs (u, v);
            }
            else
            {
                r = charger (xr + j);
                i = charger (xi + j);
            }
        };

        for (int p = 0; p < m; p += 4)
        {
            V4 ar, ai, br, bi, cr, ci, dr, di;
            lire (p, ar, ai);
            lire (p + m, br, bi);
            lire (p + 2 * m, cr, ci);
            lire (p + 3 * m, dr, di);
            Papillon4<V4> b (ar, ai, br, bi, cr, ci, dr, di);
            tourner (b.r1, b.i1, charger (w + p), charger (w + m + p));
            tourner (b.r2, b.i2, charger (w + 2 * m + p), charger (w + 3 * m + p));
            tourner (b.r3, b.i3, charger (w + 4 * m + p), charger (w + 5 * m + p));

            transposer (b.r0, b.r1, b.r2, b.r3);
            transposer (b.i0, b.i1, b.i2, b.i3);
            float* const sr = yr + 4 * p;
            float* const si = yi + 4 * p;
            ranger (sr, b.r0), ranger (sr + 4, b.r1), ranger (sr + 8, b.r2), ranger (sr + 12, b.r3);
            ranger (si, b.i0), ranger (si + 4, b.i1), ranger (si + 8, b.i2), ranger (si + 12, b.i3);
        }
    }

    /** Stores four results scaled into the signal, real and imaginary parts
        alternating; r and i are exchanged, as the inverse transform runs on
        exchanged values. */
    inline void rangerEntrelace (float* signal, V4 r, V4 i, V4 echelle) noexcept
    {
        r = r * echelle;
        i = i * echelle;
        ranger (signal, entrelacerBas (i, r));
        ranger (signal + 4, entrelacerHaut (i, r));
    }

    /** The last radix-4 pass (m = 1, s a multiple of 4) writing the scaled
        signal of the inverse transform. */
    void passeFinale4 (int s, const float* xr, const float* xi, float* signal, float echelle) noexcept
    {
        const V4 e = diffuser (echelle);
        for (int q = 0; q < s; q += 4)
        {
            Papillon4<V4> b (charger (xr + q), charger (xi + q), charger (xr + s + q), charger (xi + s + q),
                             charger (xr + 2 * s + q), charger (xi + 2 * s + q),
                             charger (xr + 3 * s + q), charger (xi + 3 * s + q));
            rangerEntrelace (signal + 2 * q, b.r0, b.i0, e);
            rangerEntrelace (signal + 2 * (s + q), b.r1, b.i1, e);
            rangerEntrelace (signal + 2 * (2 * s + q), b.r2, b.i2, e);
            rangerEntrelace (signal + 2 * (3 * s + q), b.r3, b.i3, e);
        }
    }

    /** The same for a closing radix-2 pass. */
    void passeFinale2 (int s, const float* xr, const float* xi, float* signal, float echelle) noexcept
    {
        const V4 e = diffuser (echelle);
        for (int q = 0; q < s; q += 4)
        {
            const V4 ar = charger (xr + q), ai = charger (xi + q), br = charger (xr + s + q), bi = charger (xi + s + q);
            rangerEntrelace (signal + 2 * q, ar + br, ai + bi, e);
            rangerEntrelace (signal + 2 * (s + q), ar - br, ai - bi, e);
        }
    }

    /** A later pass (stride s a multiple of 4): four q at a time, one rotation per p
        (none for p = 0, where it is 1). */
    template <bool rotation>
    inline void passeP (int p, int m, int s, const float* w, const float* __restrict xr, const float* __restrict xi,
                        float* __restrict yr, float* __restrict yi) noexcept
    {
        const int sm = s * m;
        const float* const ar = xr + s * p;
        const float* const ai = xi + s * p;
        float* const br = yr + s * 4 * p;
        float* const bi = yi + s * 4 * p;
        const V4 w1r = diffuser (w[p]), w1i = diffuser (w[m + p]);
        const V4 w2r = diffuser (w[2 * m + p]), w2i = diffuser (w[3 * m + p]);
        const V4 w3r = diffuser (w[4 * m + p]), w3i = diffuser (w[5 * m + p]);

        for (int q = 0; q < s; q += 4)
        {
            Papillon4<V4> b (charger (ar + q), charger (ai + q), charger (ar + sm + q), charger (ai + sm + q),
                             charger (ar + 2 * sm + q), charger (ai + 2 * sm + q),
                             charger (ar + 3 * sm + q), charger (ai + 3 * sm + q));
            if constexpr (rotation)
            {
                tourner (b.r1, b.i1, w1r, w1i);
                tourner (b.r2, b.i2, w2r, w2i);
                tourner (b.r3, b.i3, w3r, w3i);
            }
            ranger (br + q, b.r0), ranger (bi + q, b.i0);
            ranger (br + s + q, b.r1), ranger (bi + s + q, b.i1);
            ranger (br + 2 * s + q, b.r2), ranger (bi + 2 * s + q, b.i2);
            ranger (br + 3 * s + q, b.r3), ranger (bi + 3 * s + q, b.i3);
        }
    }

    void passe (int m, int s, const float* w, const float* xr, const float* xi, float* yr, float* yi) noexcept
    {
        passeP<false> (0, m, s, w, xr, xi, yr, yi);
        for (int p = 1; p < m; ++p)
            passeP<true> (p, m, s, w, xr, xi, yr, yi);
    }

    /** The closing radix-2 pass (length 2, stride s): sums and differences. */
    void passeRadix2 (int s, const float* __restrict xr, const float* __restrict xi,
                      float* __restrict yr, float* __restrict yi) noexcept
    {
        for (int q = 0; q < s; ++q)
        {
            const float ar = xr[q], ai = xi[q], br = xr[q + s], bi = xi[q + s];
            yr[q] = ar + br;
            yi[q] = ai + bi;
            yr[q + s] = ar - br;
            yi[q + s] = ai - bi;
        }
    }
}

//==============================================================================
void FFTReelle::preparer (int tailleFft)
{
    taille = std::max (4, tailleFft);
    moitie = taille / 2;

    rotationsEtages.clear();
    debutsEtages.clear();
    for (int longueur = moitie; longueur >= 4; longueur /= 4)
    {
        const int m = longueur / 4;
        debutsEtages.push_back ((int32_t) rotationsEtages.size());
        const auto debut = rotationsEtages.size();
        rotationsEtages.resize (debut + 6 * (size_t) m);
        float* const w = rotationsEtages.data() + debut;
        for (int p = 0; p < m; ++p)
            for (int puissance = 1; puissance <= 3; ++puissance)
            {
                const double angle = deuxPi * (double) (puissance * p) / (double) longueur;
                w[(2 * puissance - 2) * m + p] = (float) std::cos (angle);
                w[(2 * puissance - 1) * m + p] = (float) -std::sin (angle);
            }
    }

    reelleRe.resize ((size_t) moitie + 1);
    reelleIm.resize ((size_t) moitie + 1);
    for (size_t j = 0; j < reelleRe.size(); ++j)
    {
        const double angle = deuxPi * (double) j / (double) taille;
        reelleRe[j] = (float) std::cos (angle);
        reelleIm[j] = (float) -std::sin (angle);
    }

    tampons.assign (4 * (size_t) moitie, 0.0f);
}

bool FFTReelle::transformer (float* xr, float* xi, float* yr, float* yi,
                              const float* signalEntree, float* signalSortie, float echelle) const noexcept
{
    bool dansB = false;
    int s = 1;
    size_t etage = 0;

    for (int longueur = moitie; longueur >= 4; longueur /= 4, ++etage)
    {
        const int m = longueur / 4;
        const float* w = rotationsEtages.data() + debutsEtages[etage];

        if (s >= 4)
        {
            if (signalSortie != nullptr && m == 1)
            {
                passeFinale4 (s, xr, xi, signalSortie, echelle);
                return false;
            }
            passe (m, s, w, xr, xi, yr, yi);
        }
        else if (m >= 4)
        {
            if (signalEntree != nullptr)
                passeInitiale<true> (m, w, nullptr, nullptr, signalEntree, yr, yi);
            else
                passeInitiale<false> (m, w, xr, xi, nullptr, yr, yi);
        }
        else
        {
            passeScalaire (m, s, w, xr, xi, yr, yi);
        }

        std::swap (xr, yr);
        std::swap (xi, yi);
        dansB = ! dansB;
        s *= 4;
    }

    if (s * 2 == moitie)
    {
        if (signalSortie != nullptr)
        {
            passeFinale2 (s, xr, xi, signalSortie, echelle);
            return false;
        }
        passeRadix2 (s, xr, xi, yr, yi);
        dansB = ! dansB;
    }

    return dansB;
}

void FFTReelle::avant (const float* signal, Complexe* spectre) noexcept
{
    const int n = moitie;
    float* const reA = tampons.data();
    float* const imA = reA + n;
    float* const reB = imA + n;
    float* const imB = reB + n;

    // From 16 values on, the first pass reads the signal itself.
    const bool direct = n >= valeursPassesDirectes;
    if (! direct)
        for (int j = 0; j < n; ++j)
        {
            reA[j] = signal[2 * j];
            imA[j] = signal[2 * j + 1];
        }

    const bool dansB = transformer (reA, imA, reB, imB, direct ? signal : nullptr, nullptr, 1.0f);
    const float* const re = dansB ? reB : reA;
    const float* const im = dansB ? imB : imA;

    spectre[0] = { re[0] + im[0], 0.0f };
    spectre[n] = { re[0] - im[0], 0.0f };

    // X[k] = E - i W D, with E and D the halves' spectra from bins k and n - k.
    float* const sortie = reinterpret_cast<float*> (spectre);
    const V4 demi = diffuser (0.5f);
    int k = 1;
    for (; k + 3 <= n - 1; k += 4)
    {
        const V4 aRe = charger (re + k), aIm = charger (im + k);
        const V4 bRe = inverser (charger (re + n - k - 3)), bIm = inverser (charger (im + n - k - 3));
        const V4 eRe = (aRe + bRe) * demi, eIm = (aIm - bIm) * demi;
        const V4 dRe = (aRe - bRe) * demi, dIm = (aIm + bIm) * demi;
        const V4 wr = charger (reelleRe.data() + k), wi = charger (reelleIm.data() + k);
        const V4 wdRe = wr * dRe - wi * dIm;
        const V4 wdIm = wr * dIm + wi * dRe;
        const V4 xRe = eRe + wdIm, xIm = eIm - wdRe;
        ranger (sortie + 2 * k, entrelacerBas (xRe, xIm));
        ranger (sortie + 2 * k + 4, entrelacerHaut (xRe, xIm));
    }
    for (; k < n; ++k)
    {
        const float aRe = re[k], aIm = im[k];
        const float bRe = re[n - k], bIm = im[n - k];
        const float eRe = (aRe + bRe) * 0.5f, eIm = (aIm - bIm) * 0.5f;
        const float dRe = (aRe - bRe) * 0.5f, dIm = (aIm + bIm) * 0.5f;
        const float wr = reelleRe[(size_t) k], wi = reelleIm[(size_t) k];
        const float wdRe = wr * dRe - wi * dIm;
        const float wdIm = wr * dIm + wi * dRe;
        spectre[k] = { eRe + wdIm, eIm - wdRe };
    }
}

void FFTReelle::arriere (const Complexe* spectre, float* signal) noexcept
{
    const int n = moitie;
    float* const reA = tampons.data();
    float* const imA = reA + n;
    float* const reB = imA + n;
    float* const imB = reB + n;

    // The halves' spectra back from bins k and n - k: Z = E + i W* D.
    const float* const entree = reinterpret_cast<const float*> (spectre);
    const V4 demi = diffuser (0.5f);
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        const V4 u = charger (entree + 2 * k), v = charger (entree + 2 * k + 4);
        const V4 xRe = pairs (u, v), xIm = impairs (u, v);
        const V4 s = charger (entree + 2 * (n - k - 3)), t = charger (entree + 2 * (n - k - 3) + 4);
        const V4 yRe = inverser (pairs (s, t)), yIm = inverser (impairs (s, t));
        const V4 wr = charger (reelleRe.data() + k), wi = charger (reelleIm.data() + k);
        const V4 p = (xRe - yRe) * demi;
        const V4 q = (xIm + yIm) * demi;
        ranger (reA + k, (xRe + yRe) * demi - (wr * q - wi * p));
        ranger (imA + k, (xIm - yIm) * demi + (wr * p + wi * q));
    }
    for (; k < n; ++k)
    {
        const auto x = spectre[k];
        const auto y = spectre[n - k];
        const float wr = reelleRe[(size_t) k], wi = reelleIm[(size_t) k];
        const float p = (x.real() - y.real()) * 0.5f;
        const float q = (x.imag() + y.imag()) * 0.5f;
        reA[k] = (x.real() + y.real()) * 0.5f - (wr * q - wi * p);
        imA[k] = (x.imag() - y.imag()) * 0.5f + (wr * p + wi * q);
    }

    // The inverse transform is the forward one on the values with their real
    // and imaginary parts exchanged, and its result read exchanged back.
    // From 16 values on, the last pass writes the scaled signal itself.
    const float echelle = 1.0f / (float) n;
    if (n >= valeursPassesDirectes)
    {
        transformer (imA, reA, imB, reB, nullptr, signal, echelle);
        return;
    }

    const bool dansB = transformer (imA, reA, imB, reB, nullptr, nullptr, 1.0f);
    const float* const re = dansB ? reB : reA;
    const float* const im = dansB ? imB : imA;
    for (int j = 0; j < n; ++j)
    {
        signal[2 * j] = re[j] * echelle;
        signal[2 * j + 1] = im[j] * echelle;
    }
}

} // namespace debruiteur
