#include "engine/FFTReelle.h"

#include "engine/Cible.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

    //==============================================================================
    // The passes are written once for a vector type V: V4 everywhere, and V8
    // (eight floats) in the AVX2 version. The same operations on each element
    // in the same order give the same bits at either width.
    //
    // Vectors go to the helpers by reference and come back through references:
    // a 32-byte vector passed by value from code not compiled for AVX changes
    // the calling convention (-Wpsabi), and the generic templates are compiled
    // for the baseline. Everything is inlined into the entry points' two
    // versions, so no call remains and the AVX2 one gets the wide registers.
#if DEBRUITEUR_DEUX_CIBLES
    typedef float V8 __attribute__ ((vector_size (32)));
#endif

    template <typename V>
    constexpr int largeur = (int) (sizeof (V) / sizeof (float));

    template <typename V>
    DEBRUITEUR_EN_LIGNE void charger (V& v, const float* p) noexcept { std::memcpy (&v, p, sizeof (v)); }

    template <typename V>
    DEBRUITEUR_EN_LIGNE void ranger (float* p, const V& v) noexcept { std::memcpy (p, &v, sizeof (v)); }

    DEBRUITEUR_EN_LIGNE void diffuser (V4& v, float x) noexcept { v = diffuser (x); }

    /** The elements in reverse order. */
    DEBRUITEUR_EN_LIGNE void retourner (V4& v) noexcept { v = inverser (v); }

    /** Real and imaginary parts alternating at p, separated. */
    DEBRUITEUR_EN_LIGNE void chargerEntrelace (V4& r, V4& i, const float* p) noexcept
    {
        V4 u, v;
        charger (u, p);
        charger (v, p + 4);
        r = pairs (u, v);
        i = impairs (u, v);
    }

    /** The same, each in reverse order. */
    DEBRUITEUR_EN_LIGNE void chargerEntrelaceRetourne (V4& r, V4& i, const float* p) noexcept
    {
        chargerEntrelace (r, i, p);
        retourner (r), retourner (i);
    }

    /** The reverse: r and i stored alternating at p. */
    DEBRUITEUR_EN_LIGNE void rangerEntrelace (float* p, const V4& r, const V4& i) noexcept
    {
        ranger (p, entrelacerBas (r, i));
        ranger (p + 4, entrelacerHaut (r, i));
    }

    /** Rows become columns: a[j] b[j] c[j] d[j] is stored at p + 4 j. */
    DEBRUITEUR_EN_LIGNE void rangerColonnes (float* p, const V4& a, const V4& b, const V4& c, const V4& d) noexcept
    {
        const V4 t0 = entrelacerBas (a, b), t1 = entrelacerHaut (a, b);
        const V4 t2 = entrelacerBas (c, d), t3 = entrelacerHaut (c, d);
        ranger (p, moitiesBasses (t0, t2));
        ranger (p + 4, moitiesHautes (t0, t2));
        ranger (p + 8, moitiesBasses (t1, t3));
        ranger (p + 12, moitiesHautes (t1, t3));
    }

#if DEBRUITEUR_DEUX_CIBLES
    // Built by shuffles: GCC makes poor code of an eight-element initialiser
    // (element by element, through the stack) in a function not itself
    // compiled for AVX, even once inlined into one.
    DEBRUITEUR_EN_LIGNE void diffuser (V8& v, float x) noexcept
    {
        const V4 u = diffuser (x);
        v = __builtin_shufflevector (u, u, 0, 0, 0, 0, 0, 0, 0, 0);
    }

    DEBRUITEUR_EN_LIGNE void retourner (V8& v) noexcept { v = __builtin_shufflevector (v, v, 7, 6, 5, 4, 3, 2, 1, 0); }

    // The separation in two steps, within each 128-bit half and then across
    // them, takes two shuffles per vector; written as one, the compilers
    // make three or four of it.
    DEBRUITEUR_EN_LIGNE void chargerEntrelace (V8& r, V8& i, const float* p) noexcept
    {
        V8 u, v;
        charger (u, p);
        charger (v, p + 8);
        const V8 tr = __builtin_shufflevector (u, v, 0, 2, 8, 10, 4, 6, 12, 14);  // values 0 1 4 5 | 2 3 6 7
        const V8 ti = __builtin_shufflevector (u, v, 1, 3, 9, 11, 5, 7, 13, 15);
        r = __builtin_shufflevector (tr, tr, 0, 1, 4, 5, 2, 3, 6, 7);
        i = __builtin_shufflevector (ti, ti, 0, 1, 4, 5, 2, 3, 6, 7);
    }

    DEBRUITEUR_EN_LIGNE void chargerEntrelaceRetourne (V8& r, V8& i, const float* p) noexcept
    {
        V8 u, v;
        charger (u, p);
        charger (v, p + 8);
        const V8 tr = __builtin_shufflevector (u, v, 0, 2, 8, 10, 4, 6, 12, 14);
        const V8 ti = __builtin_shufflevector (u, v, 1, 3, 9, 11, 5, 7, 13, 15);
        r = __builtin_shufflevector (tr, tr, 7, 6, 3, 2, 5, 4, 1, 0);
        i = __builtin_shufflevector (ti, ti, 7, 6, 3, 2, 5, 4, 1, 0);
    }

    DEBRUITEUR_EN_LIGNE void rangerEntrelace (float* p, const V8& r, const V8& i) noexcept
    {
        ranger (p, V8 (__builtin_shufflevector (r, i, 0, 8, 1, 9, 2, 10, 3, 11)));
        ranger (p + 8, V8 (__builtin_shufflevector (r, i, 4, 12, 5, 13, 6, 14, 7, 15)));
    }

    /** The low halves of a, b, c, d stored one after the other, then their high halves. */
    DEBRUITEUR_EN_LIGNE void rangerParMoities (float* p, const V8& a, const V8& b, const V8& c, const V8& d) noexcept
    {
        ranger (p, V8 (__builtin_shufflevector (a, b, 0, 1, 2, 3, 8, 9, 10, 11)));
        ranger (p + 8, V8 (__builtin_shufflevector (c, d, 0, 1, 2, 3, 8, 9, 10, 11)));
        ranger (p + 16, V8 (__builtin_shufflevector (a, b, 4, 5, 6, 7, 12, 13, 14, 15)));
        ranger (p + 24, V8 (__builtin_shufflevector (c, d, 4, 5, 6, 7, 12, 13, 14, 15)));
    }

    DEBRUITEUR_EN_LIGNE void rangerColonnes (float* p, const V8& a, const V8& b, const V8& c, const V8& d) noexcept
    {
        // The 4x4 transposition within each 128-bit half (what AVX shuffles
        // do cheaply), then the halves put in order: columns 0 to 3 come
        // from the low halves, 4 to 7 from the high ones.
        const V8 t0 = __builtin_shufflevector (a, b, 0, 8, 1, 9, 4, 12, 5, 13);
        const V8 t1 = __builtin_shufflevector (a, b, 2, 10, 3, 11, 6, 14, 7, 15);
        const V8 t2 = __builtin_shufflevector (c, d, 0, 8, 1, 9, 4, 12, 5, 13);
        const V8 t3 = __builtin_shufflevector (c, d, 2, 10, 3, 11, 6, 14, 7, 15);
        const V8 c04 = __builtin_shufflevector (t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
        const V8 c15 = __builtin_shufflevector (t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
        const V8 c26 = __builtin_shufflevector (t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
        const V8 c37 = __builtin_shufflevector (t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
        rangerParMoities (p, c04, c15, c26, c37);
    }

    /** Four floats repeated twice: p[0] four times, then p[1] four times. */
    DEBRUITEUR_EN_LIGNE void diffuserParMoities (V8& v, const float* p) noexcept
    {
        const V4 a = diffuser (p[0]), b = diffuser (p[1]);
        v = __builtin_shufflevector (a, b, 0, 1, 2, 3, 4, 5, 6, 7);
    }
#endif

    //==============================================================================
    /** The radix-4 butterfly of a Stockham decimation in frequency on split
        values (T is float or a vector): from a, b, c, d (inputs p, p+m, p+2m,
        p+3m) to the outputs 4p..4p+3 before their rotations. */
    template <typename T>
    struct Papillon4
    {
        T r0, i0, r1, i1, r2, i2, r3, i3;

        DEBRUITEUR_EN_LIGNE Papillon4 (const T& ar, const T& ai, const T& br, const T& bi,
                                       const T& cr, const T& ci, const T& dr, const T& di) noexcept
        {
            calculer (ar, ai, br, bi, cr, ci, dr, di);
        }

        /** The inputs read at xr and xi, `pas` apart. */
        DEBRUITEUR_EN_LIGNE Papillon4 (const float* xr, const float* xi, int pas) noexcept
        {
            T ar, ai, br, bi, cr, ci, dr, di;
            charger (ar, xr), charger (ai, xi);
            charger (br, xr + pas), charger (bi, xi + pas);
            charger (cr, xr + 2 * pas), charger (ci, xi + 2 * pas);
            charger (dr, xr + 3 * pas), charger (di, xi + 3 * pas);
            calculer (ar, ai, br, bi, cr, ci, dr, di);
        }

        DEBRUITEUR_EN_LIGNE void calculer (const T& ar, const T& ai, const T& br, const T& bi,
                                           const T& cr, const T& ci, const T& dr, const T& di) noexcept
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
    DEBRUITEUR_EN_LIGNE void tourner (T& r, T& i, const T& wr, const T& wi) noexcept
    {
        const T nr = wr * r - wi * i;
        const T ni = wr * i + wi * r;
        r = nr;
        i = ni;
    }

    /** Any radix-4 pass, one value at a time (small sizes). */
    DEBRUITEUR_EN_LIGNE void passeScalaire (int m, int s, const float* w, const float* xr, const float* xi,
                                            float* yr, float* yi) noexcept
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

    /** The first pass's values j..j+L-1, from the split arrays or, with
        `entrelace`, straight from the real signal (real and imaginary parts
        alternating). */
    template <bool entrelace, typename V>
    DEBRUITEUR_EN_LIGNE void lireInitiales (int j, const float* xr, const float* xi, const float* signal, V& r, V& i) noexcept
    {
        if constexpr (entrelace)
            chargerEntrelace (r, i, signal + 2 * j);
        else
            charger (r, xr + j), charger (i, xi + j);
    }

    /** The first pass (stride 1, m a multiple of the width): L values of p at
        a time, the results stored so that each p's four outputs are together. */
    template <typename V, bool entrelace>
    DEBRUITEUR_EN_LIGNE void passeInitiale (int m, const float* w, const float* xr, const float* xi, const float* signal,
                                            float* yr, float* yi) noexcept
    {
        for (int p = 0; p < m; p += largeur<V>)
        {
            V ar, ai, br, bi, cr, ci, dr, di;
            lireInitiales<entrelace> (p, xr, xi, signal, ar, ai);
            lireInitiales<entrelace> (p + m, xr, xi, signal, br, bi);
            lireInitiales<entrelace> (p + 2 * m, xr, xi, signal, cr, ci);
            lireInitiales<entrelace> (p + 3 * m, xr, xi, signal, dr, di);
            Papillon4<V> b (ar, ai, br, bi, cr, ci, dr, di);

            V w1r, w1i, w2r, w2i, w3r, w3i;
            charger (w1r, w + p), charger (w1i, w + m + p);
            charger (w2r, w + 2 * m + p), charger (w2i, w + 3 * m + p);
            charger (w3r, w + 4 * m + p), charger (w3i, w + 5 * m + p);
            tourner (b.r1, b.i1, w1r, w1i);
            tourner (b.r2, b.i2, w2r, w2i);
            tourner (b.r3, b.i3, w3r, w3i);

            rangerColonnes (yr + 4 * p, b.r0, b.r1, b.r2, b.r3);
            rangerColonnes (yi + 4 * p, b.i0, b.i1, b.i2, b.i3);
        }
    }

    /** Stores L results scaled into the signal, real and imaginary parts
        alternating; r and i are exchanged, as the inverse transform runs on
        exchanged values. */
    template <typename V>
    DEBRUITEUR_EN_LIGNE void rangerSignal (float* signal, const V& r, const V& i, const V& echelle) noexcept
    {
        rangerEntrelace (signal, i * echelle, r * echelle);
    }

    /** The last radix-4 pass (m = 1, s a multiple of the width) writing the
        scaled signal of the inverse transform. */
    template <typename V>
    DEBRUITEUR_EN_LIGNE void passeFinale4 (int s, const float* xr, const float* xi, float* signal, float echelle) noexcept
    {
        V e;
        diffuser (e, echelle);
        for (int q = 0; q < s; q += largeur<V>)
        {
            const Papillon4<V> b (xr + q, xi + q, s);
            rangerSignal (signal + 2 * q, b.r0, b.i0, e);
            rangerSignal (signal + 2 * (s + q), b.r1, b.i1, e);
            rangerSignal (signal + 2 * (2 * s + q), b.r2, b.i2, e);
            rangerSignal (signal + 2 * (3 * s + q), b.r3, b.i3, e);
        }
    }

    /** The same for a closing radix-2 pass. */
    template <typename V>
    DEBRUITEUR_EN_LIGNE void passeFinale2 (int s, const float* xr, const float* xi, float* signal, float echelle) noexcept
    {
        V e;
        diffuser (e, echelle);
        for (int q = 0; q < s; q += largeur<V>)
        {
            V ar, ai, br, bi;
            charger (ar, xr + q), charger (ai, xi + q), charger (br, xr + s + q), charger (bi, xi + s + q);
            rangerSignal (signal + 2 * q, ar + br, ai + bi, e);
            rangerSignal (signal + 2 * (s + q), ar - br, ai - bi, e);
        }
    }

    /** A later pass (stride s a multiple of the width): L values of q at a
        time, one rotation per p (none for p = 0, where it is 1). */
    template <typename V, bool rotation>
    DEBRUITEUR_EN_LIGNE void passeP (int p, int m, int s, const float* w, const float* __restrict xr, const float* __restrict xi,
                                     float* __restrict yr, float* __restrict yi) noexcept
    {
        const int sm = s * m;
        const float* const ar = xr + s * p;
        const float* const ai = xi + s * p;
        float* const br = yr + s * 4 * p;
        float* const bi = yi + s * 4 * p;
        V w1r, w1i, w2r, w2i, w3r, w3i;
        diffuser (w1r, w[p]), diffuser (w1i, w[m + p]);
        diffuser (w2r, w[2 * m + p]), diffuser (w2i, w[3 * m + p]);
        diffuser (w3r, w[4 * m + p]), diffuser (w3i, w[5 * m + p]);

        for (int q = 0; q < s; q += largeur<V>)
        {
            Papillon4<V> b (ar + q, ai + q, sm);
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

    template <typename V>
    DEBRUITEUR_EN_LIGNE void passe (int m, int s, const float* w, const float* xr, const float* xi, float* yr, float* yi) noexcept
    {
        passeP<V, false> (0, m, s, w, xr, xi, yr, yi);
        for (int p = 1; p < m; ++p)
            passeP<V, true> (p, m, s, w, xr, xi, yr, yi);
    }

    /** A pass whose stride s is narrower than V: four values at a time. */
    template <typename V>
    DEBRUITEUR_EN_LIGNE void passeEtroite (int m, int s, const float* w, const float* xr, const float* xi, float* yr, float* yi) noexcept
    {
        passe<V4> (m, s, w, xr, xi, yr, yi);
    }

#if DEBRUITEUR_DEUX_CIBLES
    /** At stride 4, eight floats hold two p: the four q of p, then those of
        p + 1. p = 0 (no rotation) and p = 1 go four at a time, so that the
        pairs all rotate. */
    template <>
    DEBRUITEUR_EN_LIGNE void passeEtroite<V8> (int m, int s, const float* w, const float* __restrict xr, const float* __restrict xi,
                                               float* __restrict yr, float* __restrict yi) noexcept
    {
        if (s != 4 || m < 2)
        {
            passe<V4> (m, s, w, xr, xi, yr, yi);
            return;
        }

        passeP<V4, false> (0, m, 4, w, xr, xi, yr, yi);
        passeP<V4, true> (1, m, 4, w, xr, xi, yr, yi);
        for (int p = 2; p < m; p += 2)
        {
            Papillon4<V8> b (xr + 4 * p, xi + 4 * p, 4 * m);
            V8 w1r, w1i, w2r, w2i, w3r, w3i;
            diffuserParMoities (w1r, w + p), diffuserParMoities (w1i, w + m + p);
            diffuserParMoities (w2r, w + 2 * m + p), diffuserParMoities (w2i, w + 3 * m + p);
            diffuserParMoities (w3r, w + 4 * m + p), diffuserParMoities (w3i, w + 5 * m + p);
            tourner (b.r1, b.i1, w1r, w1i);
            tourner (b.r2, b.i2, w2r, w2i);
            tourner (b.r3, b.i3, w3r, w3i);
            rangerParMoities (yr + 16 * p, b.r0, b.r1, b.r2, b.r3);
            rangerParMoities (yi + 16 * p, b.i0, b.i1, b.i2, b.i3);
        }
    }
#endif

    /** The closing radix-2 pass (length 2, stride s): sums and differences. */
    DEBRUITEUR_EN_LIGNE void passeRadix2 (int s, const float* __restrict xr, const float* __restrict xi,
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

    //==============================================================================
    /** What the passes read from the transform: its tables and work arrays. */
    struct Tables
    {
        int n;                   ///< M/2, the number of complex values
        const float* rotations;  ///< the passes' rotations
        const int32_t* debuts;   ///< where each pass's rotations start
        const float* reelleRe;   ///< the real split's rotations
        const float* reelleIm;
        float* tampons;  ///< four work arrays of n
    };

    /** The complex FFT of the n values in (xr, xi), or read from signalEntree
        (real and imaginary parts alternating) when given; returns true when
        the result ended in (yr, yi). With signalSortie, the last pass writes
        the result there instead, times `echelle`, with real and imaginary
        parts exchanged (for the inverse transform). V is the widest vector to
        use; the passes whose stride is narrower use V4, or V8 on two p at once. */
    template <typename V>
    DEBRUITEUR_EN_LIGNE bool transformer (const Tables& t, float* xr, float* xi, float* yr, float* yi,
                                          const float* signalEntree, float* signalSortie, float echelle) noexcept
    {
        constexpr int L = largeur<V>;
        bool dansB = false;
        int s = 1;
        size_t etage = 0;

        for (int longueur = t.n; longueur >= 4; longueur /= 4, ++etage)
        {
            const int m = longueur / 4;
            const float* w = t.rotations + t.debuts[etage];

            if (s >= 4)
            {
                if (signalSortie != nullptr && m == 1)
                {
                    if (s >= L)
                        passeFinale4<V> (s, xr, xi, signalSortie, echelle);
                    else
                        passeFinale4<V4> (s, xr, xi, signalSortie, echelle);
                    return false;
                }
                if (s >= L)
                    passe<V> (m, s, w, xr, xi, yr, yi);
                else
                    passeEtroite<V> (m, s, w, xr, xi, yr, yi);
            }
            else if (m >= L)
            {
                if (signalEntree != nullptr)
                    passeInitiale<V, true> (m, w, nullptr, nullptr, signalEntree, yr, yi);
                else
                    passeInitiale<V, false> (m, w, xr, xi, nullptr, yr, yi);
            }
            else if (m >= 4)
            {
                if (signalEntree != nullptr)
                    passeInitiale<V4, true> (m, w, nullptr, nullptr, signalEntree, yr, yi);
                else
                    passeInitiale<V4, false> (m, w, xr, xi, nullptr, yr, yi);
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

        if (s * 2 == t.n)
        {
            if (signalSortie != nullptr)
            {
                if (s >= L)
                    passeFinale2<V> (s, xr, xi, signalSortie, echelle);
                else
                    passeFinale2<V4> (s, xr, xi, signalSortie, echelle);
                return false;
            }
            passeRadix2 (s, xr, xi, yr, yi);
            dansB = ! dansB;
        }

        return dansB;
    }

    /** Bins k.. of the forward transform, L at a time, from the complex
        spectrum (re, im) of the halves: X[k] = E - i W D, with E and D the
        halves' spectra from bins k and n - k. Advances k. */
    template <typename V>
    DEBRUITEUR_EN_LIGNE void separer (const Tables& t, const float* re, const float* im, float* sortie, int& k) noexcept
    {
        constexpr int L = largeur<V>;
        const int n = t.n;
        V demi;
        diffuser (demi, 0.5f);
        for (; k + L - 1 <= n - 1; k += L)
        {
            V aRe, aIm, bRe, bIm, wr, wi;
            charger (aRe, re + k), charger (aIm, im + k);
            charger (bRe, re + n - k - (L - 1)), charger (bIm, im + n - k - (L - 1));
            retourner (bRe), retourner (bIm);
            const V eRe = (aRe + bRe) * demi, eIm = (aIm - bIm) * demi;
            const V dRe = (aRe - bRe) * demi, dIm = (aIm + bIm) * demi;
            charger (wr, t.reelleRe + k), charger (wi, t.reelleIm + k);
            const V wdRe = wr * dRe - wi * dIm;
            const V wdIm = wr * dIm + wi * dRe;
            rangerEntrelace (sortie + 2 * k, eRe + wdIm, eIm - wdRe);
        }
    }

    /** The reverse, before the inverse transform: the halves' spectra back
        from bins k and n - k, Z = E + i W* D, L at a time. Advances k.
        E and D are halves of sums and differences; the halving is left to
        the final scaling (a power of two: exact either way). */
    template <typename V>
    DEBRUITEUR_EN_LIGNE void fusionner (const Tables& t, const float* entree, float* reA, float* imA, int& k) noexcept
    {
        constexpr int L = largeur<V>;
        const int n = t.n;
        for (; k + L <= n; k += L)
        {
            V xRe, xIm, yRe, yIm, wr, wi;
            chargerEntrelace (xRe, xIm, entree + 2 * k);
            chargerEntrelaceRetourne (yRe, yIm, entree + 2 * (n - k - (L - 1)));
            charger (wr, t.reelleRe + k), charger (wi, t.reelleIm + k);
            const V p = xRe - yRe;
            const V q = xIm + yIm;
            ranger (reA + k, V ((xRe + yRe) - (wr * q - wi * p)));
            ranger (imA + k, V ((xIm - yIm) + (wr * p + wi * q)));
        }
    }

    template <typename V>
    DEBRUITEUR_EN_LIGNE void avantAvec (const Tables& t, const float* signal, FFTReelle::Complexe* spectre) noexcept
    {
        const int n = t.n;
        float* const reA = t.tampons;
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

        const bool dansB = transformer<V> (t, reA, imA, reB, imB, direct ? signal : nullptr, nullptr, 1.0f);
        const float* const re = dansB ? reB : reA;
        const float* const im = dansB ? imB : imA;

        spectre[0] = { re[0] + im[0], 0.0f };
        spectre[n] = { re[0] - im[0], 0.0f };

        int k = 1;
        float* const sortie = reinterpret_cast<float*> (spectre);
        separer<V> (t, re, im, sortie, k);
        separer<V4> (t, re, im, sortie, k);
        for (; k < n; ++k)
        {
            const float aRe = re[k], aIm = im[k];
            const float bRe = re[n - k], bIm = im[n - k];
            const float eRe = (aRe + bRe) * 0.5f, eIm = (aIm - bIm) * 0.5f;
            const float dRe = (aRe - bRe) * 0.5f, dIm = (aIm + bIm) * 0.5f;
            const float wr = t.reelleRe[k], wi = t.reelleIm[k];
            const float wdRe = wr * dRe - wi * dIm;
            const float wdIm = wr * dIm + wi * dRe;
            spectre[k] = { eRe + wdIm, eIm - wdRe };
        }
    }

    template <typename V>
    DEBRUITEUR_EN_LIGNE void arriereAvec (const Tables& t, const FFTReelle::Complexe* spectre, float* signal) noexcept
    {
        const int n = t.n;
        float* const reA = t.tampons;
        float* const imA = reA + n;
        float* const reB = imA + n;
        float* const imB = reB + n;

        int k = 0;
        const float* const entree = reinterpret_cast<const float*> (spectre);
        fusionner<V> (t, entree, reA, imA, k);
        fusionner<V4> (t, entree, reA, imA, k);
        for (; k < n; ++k)
        {
            const auto x = spectre[k];
            const auto y = spectre[n - k];
            const float wr = t.reelleRe[k], wi = t.reelleIm[k];
            const float p = x.real() - y.real();
            const float q = x.imag() + y.imag();
            reA[k] = (x.real() + y.real()) - (wr * q - wi * p);
            imA[k] = (x.imag() - y.imag()) + (wr * p + wi * q);
        }

        // The inverse transform is the forward one on the values with their real
        // and imaginary parts exchanged, and its result read exchanged back.
        // From 16 values on, the last pass writes the scaled signal itself.
        const float echelle = 0.5f / (float) n;  // with the halving left out above
        if (n >= valeursPassesDirectes)
        {
            transformer<V> (t, imA, reA, imB, reB, nullptr, signal, echelle);
            return;
        }

        const bool dansB = transformer<V> (t, imA, reA, imB, reB, nullptr, nullptr, 1.0f);
        const float* const re = dansB ? reB : reA;
        const float* const im = dansB ? imB : imA;
        for (int j = 0; j < n; ++j)
        {
            signal[2 * j] = re[j] * echelle;
            signal[2 * j + 1] = im[j] * echelle;
        }
    }

    // The two versions of each entry point: the baseline, and one compiled
    // for AVX2 whose wide passes take eight values at a time.
    void avantBase (const Tables& t, const float* signal, FFTReelle::Complexe* spectre) noexcept { avantAvec<V4> (t, signal, spectre); }
    void arriereBase (const Tables& t, const FFTReelle::Complexe* spectre, float* signal) noexcept { arriereAvec<V4> (t, spectre, signal); }
#if DEBRUITEUR_DEUX_CIBLES
    DEBRUITEUR_AVX2 void avantAvx2 (const Tables& t, const float* signal, FFTReelle::Complexe* spectre) noexcept
    {
        avantAvec<V8> (t, signal, spectre);
    }
    DEBRUITEUR_AVX2 void arriereAvx2 (const Tables& t, const FFTReelle::Complexe* spectre, float* signal) noexcept { arriereAvec<V8> (t, spectre, signal); }
#endif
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

    constexpr size_t ligne = 64 / sizeof (float);
    tampons.assign (4 * (size_t) moitie + ligne, 0.0f);
    const auto adresse = reinterpret_cast<std::uintptr_t> (tampons.data()) / sizeof (float);
    debutTampons = (int32_t) ((ligne - adresse % ligne) % ligne);
}

void FFTReelle::avant (const float* signal, Complexe* spectre) noexcept
{
    const Tables t { moitie, rotationsEtages.data(), debutsEtages.data(), reelleRe.data(), reelleIm.data(), tampons.data() + debutTampons };
    DEBRUITEUR_SELON_CIBLE (avantAvx2 (t, signal, spectre), avantBase (t, signal, spectre));
}

void FFTReelle::arriere (const Complexe* spectre, float* signal) noexcept
{
    const Tables t { moitie, rotationsEtages.data(), debutsEtages.data(), reelleRe.data(), reelleIm.data(), tampons.data() + debutTampons };
    DEBRUITEUR_SELON_CIBLE (arriereAvx2 (t, spectre, signal), arriereBase (t, spectre, signal));
}

}  // namespace debruiteur
