#include "engine/Ronflement.h"
#include "engine/Cible.h"
#include "engine/Rampe.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__GNUC__) || defined(__clang__)
namespace
{
typedef double V2 __attribute__ ((vector_size (16)));  // both channels: SSE2 or NEON
inline V2 diffuser (double v) noexcept { return V2 { v, v }; }

/** A running notch's coefficients and both channels' states, for filtrerBloc(). */
struct NotchActif
{
    V2 a1, a2, a3, gainEntree, kPoids, ic1, ic2;
    debruiteur::Ronflement::EtatNotch* etats;
};

/** One notch on one sample of both channels, returned filtered; with V
        of four doubles, two notches on two consecutive samples.
        x - kp b with b = a1 ic1 + a2 (x - ic2), written as x (1 - kp a2) + kp (a2 ic2 - a1 ic1):
        the part from the state does not wait for x. */
template <typename V>
DEBRUITEUR_EN_LIGNE V passerNotch (const V& a1, const V& a2, const V& a3, const V& gainEntree, const V& kPoids,
                                   V& ic1, V& ic2, const V& entree) noexcept
{
    V v = entree;
    const V d = v - ic2;
    const V b = a1 * ic1 + a2 * d;
    const V l = ic2 + a2 * ic1 + a3 * d;
    v = v * gainEntree + kPoids * (a2 * ic2 - a1 * ic1);
    ic1 = 2.0 * b - ic1;
    ic2 = 2.0 * l - ic2;
    return v;
}

DEBRUITEUR_EN_LIGNE V2 charger (const double* x) noexcept
{
    V2 v;
    std::memcpy (&v, x, sizeof (v));
    return v;
}
DEBRUITEUR_EN_LIGNE void ranger (double* x, const V2& v) noexcept { std::memcpy (x, &v, sizeof (v)); }

DEBRUITEUR_EN_LIGNE void passerNotch (const NotchActif& a, V2& ic1, V2& ic2, double* x) noexcept
{
    ranger (x, passerNotch (a.a1, a.a2, a.a3, a.gainEntree, a.kPoids, ic1, ic2, charger (x)));
}

 #if DEBRUITEUR_DEUX_CIBLES
typedef double V4 __attribute__ ((vector_size (32)));  // two notches, both channels: AVX2 only

/** Notch g + 1 in the low half, notch g in the high half: on interleaved
        samples, x + 2 (t - g - 1) holds the sample each works on at step t. */
DEBRUITEUR_EN_LIGNE V4 paire (const V2& suivant, const V2& courant) noexcept
{
    return __builtin_shufflevector (suivant, courant, 0, 1, 2, 3);
}
DEBRUITEUR_EN_LIGNE V2 moitieBasse (const V4& v) noexcept { return __builtin_shufflevector (v, v, 0, 1); }
DEBRUITEUR_EN_LIGNE V2 moitieHaute (const V4& v) noexcept { return __builtin_shufflevector (v, v, 2, 3); }
 #endif

/** G consecutive notches of the cascade over nb samples, as a wavefront:
        at step t notch g works on sample t - g, which notch g - 1 finished at
        the step before. Each sample still meets the notches in order with the
        same arithmetic, but the G updates of a step are independent, and
        each notch's state is held across the whole stretch. With `large` (G
        even, AVX2), the steps where every notch is busy take the notches two
        by two, in vectors of four. */
template <int G, bool large>
DEBRUITEUR_EN_LIGNE void passerGroupe (NotchActif* actifs, double* x, int nb) noexcept
{
    V2 ic1[(size_t) G], ic2[(size_t) G];
    for (int g = 0; g < G; ++g)
    {
        ic1[g] = actifs[g].ic1;
        ic2[g] = actifs[g].ic2;
    }

    const auto etapeBordee = [&] (int t) {
        for (int g = 0; g < G; ++g)
            if (const int s = t - g; s >= 0 && s < nb)
                passerNotch (actifs[g], ic1[g], ic2[g], x + 2 * s);
    };

    int t = 0;
    for (; t < G - 1; ++t)  // the wavefront filling up
        etapeBordee (t);

 #if DEBRUITEUR_DEUX_CIBLES
    if constexpr (large && G % 2 == 0)
    {
        if (t < nb)
        {
            constexpr size_t P = G / 2;
            V4 a1[P], a2[P], a3[P], gainEntree[P], kPoids[P], c1[P], c2[P];
            for (size_t p = 0; p < P; ++p)
            {
                const auto& u = actifs[2 * p + 1];
                const auto& v = actifs[2 * p];
                a1[p] = paire (u.a1, v.a1), a2[p] = paire (u.a2, v.a2), a3[p] = paire (u.a3, v.a3);
                gainEntree[p] = paire (u.gainEntree, v.gainEntree), kPoids[p] = paire (u.kPoids, v.kPoids);
                c1[p] = paire (ic1[2 * p + 1], ic1[2 * p]);
                c2[p] = paire (ic2[2 * p + 1], ic2[2 * p]);
            }
            // Each sample loaded and stored on its own: GCC 12's predictive
            // commoning miscompiles 32-byte accesses that overlap from one
            // step to the next.
            for (; t < nb; ++t)  // every notch busy
                for (size_t p = 0; p < P; ++p)
                {
                    double* const s = x + 2 * (t - 2 * (int) p - 1);
                    const V4 v = passerNotch (a1[p], a2[p], a3[p], gainEntree[p], kPoids[p], c1[p], c2[p],
                                              paire (charger (s), charger (s + 2)));
                    ranger (s, moitieBasse (v));
                    ranger (s + 2, moitieHaute (v));
                }
            for (size_t p = 0; p < P; ++p)
            {
                ic1[2 * p + 1] = moitieBasse (c1[p]), ic1[2 * p] = moitieHaute (c1[p]);
                ic2[2 * p + 1] = moitieBasse (c2[p]), ic2[2 * p] = moitieHaute (c2[p]);
            }
        }
    }
    else
 #endif
    {
        for (; t < nb; ++t)  // every notch busy
            for (int g = 0; g < G; ++g)
                passerNotch (actifs[g], ic1[g], ic2[g], x + 2 * (t - g));
    }

    for (; t < nb + G - 1; ++t)  // and draining
        etapeBordee (t);

    for (int g = 0; g < G; ++g)
    {
        actifs[g].ic1 = ic1[g];
        actifs[g].ic2 = ic2[g];
    }
}

/** The running notches, six at a time, each a sample behind the one
        before it: six independent updates per step hide a notch's latency,
        where the whole cascade in one pass would spill its states. */
template <bool large>
DEBRUITEUR_EN_LIGNE void passerTous (NotchActif* actifs, int nbActifs, double* x, int nb) noexcept
{
    for (int j = 0; j < nbActifs; j += 6)
    {
        switch (std::min (6, nbActifs - j))
        {
            case 6: passerGroupe<6, large> (actifs + j, x, nb); break;
            case 5: passerGroupe<5, large> (actifs + j, x, nb); break;
            case 4: passerGroupe<4, large> (actifs + j, x, nb); break;
            case 3: passerGroupe<3, large> (actifs + j, x, nb); break;
            case 2: passerGroupe<2, large> (actifs + j, x, nb); break;
            default: passerGroupe<1, large> (actifs + j, x, nb); break;
        }
    }
}

void passerTousBase (NotchActif* actifs, int nbActifs, double* x, int nb) noexcept
{
    passerTous<false> (actifs, nbActifs, x, nb);
}

 #if DEBRUITEUR_DEUX_CIBLES
DEBRUITEUR_AVX2 void passerTousAvx2 (NotchActif* actifs, int nbActifs, double* x, int nb) noexcept
{
    passerTous<true> (actifs, nbActifs, x, nb);
}
 #endif
}
#endif

namespace debruiteur
{

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double fondamentale50 = 50.0, fondamentale60 = 60.0;  // Hz
    constexpr double amortissementNotch = 1.0 / 60.0;               // quality factor 60
    constexpr double limiteNotch = 0.45;                            // fraction of the rate below which a notch is designed
}

void Ronflement::preparer (const Decoupage& decoupage) noexcept
{
    frequence = decoupage.frequence;
    coefPoids = coefficientUnPole (dureeFondu, frequence);

    const auto concevoir = [this] (Banque& banque, double fondamentale) {
        for (int h = 0; h < nbNotches; ++h)
        {
            auto& notch = banque[(size_t) h];
            const double fh = (h + 1) * fondamentale;

            if (limiteNotch * frequence > fh)
            {
                notch.g = std::tan (pi * fh / frequence);
                notch.k = amortissementNotch;
                notch.a1 = 1.0 / (1.0 + notch.g * (notch.g + notch.k));
                notch.a2 = notch.g * notch.a1;
                notch.a3 = notch.g * notch.a2;
            }
            else
            {
                notch.g = 0.0;
            }

            notch.enService = false;
        }
    };

    concevoir (filtres50, fondamentale50);
    concevoir (filtres60, fondamentale60);
}

void Ronflement::remettreAZero() noexcept
{
    for (auto* etats : { &etats50, &etats60 })
        for (auto& parCanal : *etats)
            parCanal.fill ({});

    premierBloc = true;
    enTransition = false;
    retenu = false;
    regimeAttendu = false;
}

void Ronflement::retenir() noexcept
{
    retenus50 = etats50;
    retenus60 = etats60;
    for (auto* etats : { &etats50, &etats60 })
        for (auto& parCanal : *etats)
            parCanal.fill ({});

    retenu = false;
    for (const auto* banque : { &filtres50, &filtres60 })
        for (const auto& n : *banque)
            retenu = retenu || n.enService;
    regimeAttendu = false;
    echantillonsRetenus = 0;
}

void Ronflement::retenir (const RonflementEntendu& ronflementEntendu) noexcept
{
    retenir();
    entendu = ronflementEntendu;
    regimeAttendu = entendu.frequenceHz > 0.0 && entendu.nbHarmoniques > 0;
}

void Ronflement::laisserPasser (int n) noexcept
{
    // The same recursion as filtrer() with a zero input.
    const auto sonner = [n] (const Banque& banque, Etats& etats) {
        for (size_t h = 0; h < (size_t) nbNotches; ++h)
        {
            const auto& notch = banque[h];
            if (! notch.enService)
                continue;
            for (auto& e : etats[h])
                for (int i = 0; i < n; ++i)
                {
                    const double d = -e.ic2;
                    const double b = notch.a1 * e.ic1 + notch.a2 * d;
                    const double l = e.ic2 + notch.a2 * e.ic1 + notch.a3 * d;
                    e.ic1 = 2.0 * b - e.ic1;
                    e.ic2 = 2.0 * l - e.ic2;
                }
        }
    };

    sonner (filtres50, retenus50);
    sonner (filtres60, retenus60);
    echantillonsRetenus += n;
}

void Ronflement::reprendre() noexcept
{
    if (regimeAttendu)
    {
        installerRegime (echantillonsRetenus);
        regimeAttendu = false;
        retenu = false;
        return;
    }

    // A notch that went out of service meanwhile restarts from rest.
    const auto installer = [] (const Banque& banque, Etats& etats, const Etats& retenus) {
        for (size_t h = 0; h < (size_t) nbNotches; ++h)
            if (banque[h].enService)
                etats[h] = retenus[h];
    };

    installer (filtres50, etats50, retenus50);
    installer (filtres60, etats60, retenus60);
    retenu = false;
}

void Ronflement::installerRegime (int64_t depuis) noexcept
{
    // Each harmonic as it enters the cascade at that sample, and its turn
    // per sample. Every running notch in turn takes the steady state of what
    // reaches it (a sine of amplitude X at z = exp (i w) is met by states
    // Re (C z^n), from the filter's update: a 2 x 2 solve per harmonic,
    // summed over the harmonics) and passes on what it leaves of each.
    using Complexe = std::complex<double>;
    const int nbH = std::clamp (entendu.nbHarmoniques, 0, RonflementEntendu::nbHarmoniquesMax);
    std::array<std::array<Complexe, nbCanauxMax>, RonflementEntendu::nbHarmoniquesMax> entrees {};
    std::array<Complexe, RonflementEntendu::nbHarmoniquesMax> tours {};
    for (int m = 0; m < nbH; ++m)
    {
        const double cycles = (m + 1) * entendu.frequenceHz / frequence;
        const double avance = 2.0 * pi * std::fmod (cycles * (double) depuis, 1.0);
        tours[(size_t) m] = std::polar (1.0, 2.0 * pi * cycles);
        for (size_t c = 0; c < (size_t) nbCanauxMax; ++c)
            entrees[(size_t) m][c] = entendu.amplitudes[(size_t) m][c] * std::polar (1.0, avance);
    }

    const auto regler = [&] (const Banque& banque, Etats& etats, const Poids& poids) {
        for (size_t h = 0; h < (size_t) nbNotches; ++h)
        {
            const auto& n = banque[h];
            if (! n.enService)
                continue;
            for (size_t c = 0; c < (size_t) nbCanauxMax; ++c)
            {
                EtatNotch e;
                for (size_t m = 0; m < (size_t) nbH; ++m)
                {
                    // (z + 1 - 2 a1) C1 + 2 a2 C2 = 2 a2 X and -2 a2 C1 + (z - 1 + 2 a3) C2 = 2 a3 X.
                    const Complexe x = entrees[m][c], z = tours[m];
                    const Complexe a = z + 1.0 - 2.0 * n.a1, d = z - 1.0 + 2.0 * n.a3;
                    const Complexe det = a * d + 4.0 * n.a2 * n.a2;
                    const Complexe c1 = 2.0 * x * (n.a2 * d - 2.0 * n.a2 * n.a3) / det;
                    const Complexe c2 = 2.0 * x * (n.a3 * a + 2.0 * n.a2 * n.a2) / det;
                    e.ic1 += c1.real();
                    e.ic2 += c2.real();
                    const Complexe b = n.a1 * c1 + n.a2 * (x - c2);
                    entrees[m][c] = x - poids[h] * n.k * b;
                }
                etats[h][c] = e;
            }
        }
    };

    regler (filtres50, etats50, poids50);
    regler (filtres60, etats60, poids60);
}

void Ronflement::cibler (const Reglages& reglages) noexcept
{
    actifCetAppel = false;
    const auto cibler = [this, &reglages] (Banque& banque, Poids& cibles, bool choisie) {
        for (int h = 0; h < nbNotches; ++h)
        {
            const bool active = choisie && banque[(size_t) h].g > 0.0 && (h == 0 || reglages.harmoniques >= h + 1);
            cibles[(size_t) h] = active ? 1.0 : 0.0;

            if (active)
            {
                banque[(size_t) h].enService = true;
                actifCetAppel = true;
            }
        }
    };

    cibler (filtres50, cibles50, reglages.ronflement == ronflement50Hz);
    cibler (filtres60, cibles60, reglages.ronflement == ronflement60Hz);

    if (poids50 != cibles50 || poids60 != cibles60)
        enTransition = true;

    if (premierBloc)
    {
        sauter();
        premierBloc = false;
    }
}

void Ronflement::sauter() noexcept
{
    poids50 = cibles50;
    poids60 = cibles60;
    retirerNotchesInutiles();
    enTransition = false;
}

void Ronflement::avancer() noexcept
{
    if (! enTransition)
        return;

    bool arrive = true;

    for (size_t h = 0; h < (size_t) nbNotches; ++h)
    {
        approcher (poids50[h], cibles50[h], coefPoids);
        approcher (poids60[h], cibles60[h], coefPoids);
        arrive = arrive && poids50[h] == cibles50[h] && poids60[h] == cibles60[h];
    }

    retirerNotchesInutiles();
    enTransition = ! arrive;
}

void Ronflement::retirerNotchesInutiles() noexcept
{
    // A notch faded out to nothing stops, and starts again from rest.
    const auto retirer = [] (Banque& banque, Etats& etats, const Poids& poids, const Poids& cibles) {
        for (size_t h = 0; h < (size_t) nbNotches; ++h)
        {
            if (banque[h].enService && poids[h] == 0.0 && cibles[h] == 0.0)
            {
                banque[h].enService = false;
                etats[h].fill ({});
            }
        }
    };

    retirer (filtres50, etats50, poids50, cibles50);
    retirer (filtres60, etats60, poids60, cibles60);
}

bool Ronflement::filtrerTroncon (const float* propres, double* filtres, int nc, int nb) noexcept
{
    // Notches held at rest (repartirAChaud) filter nothing before the
    // first sample of sound: silence through notches at rest stays silence.
    int son = 0;
    if (retenu)
    {
        while (son < nb && propres[2 * son] == 0.0f && propres[2 * son + 1] == 0.0f)
            ++son;
        laisserPasser (son);
        if (son < nb)
            reprendre();
    }

    if (! enTransition)
    {
        const bool filtre = actifCetAppel && son < nb;
        if (filtre)
            filtrerBloc (filtres + 2 * son, nc, nb - son);
        return filtre;
    }

    bool filtre = false;
    for (int i = 0; i < nb; ++i)
    {
        avancer();
        if (i >= son && doitFiltrer())
        {
            filtre = true;
            for (int c = 0; c < nc; ++c)
                filtrer (filtres[2 * i + c], c);
        }
    }
    return filtre;
}

void Ronflement::filtrer (double& x, int canal) noexcept
{
    const auto passer = [&x, canal] (const Banque& banque, Etats& etats, const Poids& poids) {
        for (size_t h = 0; h < (size_t) nbNotches; ++h)
        {
            const auto& n = banque[h];
            if (! n.enService)
                continue;

            // Topology-preserving state-variable filter; k*b is the unity-gain
            // band-pass, so subtracting it with weight 1 is an exact notch.
            auto& e = etats[h][(size_t) canal];
            const double d = x - e.ic2;
            const double b = n.a1 * e.ic1 + n.a2 * d;
            const double l = e.ic2 + n.a2 * e.ic1 + n.a3 * d;
            e.ic1 = 2.0 * b - e.ic1;
            e.ic2 = 2.0 * l - e.ic2;
            x -= poids[h] * n.k * b;
        }
    };

    passer (filtres50, etats50, poids50);
    passer (filtres60, etats60, poids60);
}

void Ronflement::filtrerBloc (double* x, int nbCanauxBloc, int nb) noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    // The running notches of both banks, in the order filtrer() applies them.
    std::array<NotchActif, 2 * nbNotches> actifs;
    int nbActifs = 0;

    const auto retenir = [&] (const Banque& banque, Etats& etats, const Poids& poids) {
        for (size_t h = 0; h < (size_t) nbNotches; ++h)
        {
            const auto& n = banque[h];
            if (! n.enService)
                continue;
            auto& a = actifs[(size_t) nbActifs++];
            const double kp = poids[h] * n.k;
            a.a1 = diffuser (n.a1);
            a.a2 = diffuser (n.a2);
            a.a3 = diffuser (n.a3);
            a.kPoids = diffuser (kp);
            a.gainEntree = diffuser (1.0 - kp * n.a2);
            a.etats = etats[h].data();
            a.ic1 = V2 { etats[h][0].ic1, etats[h][1].ic1 };
            a.ic2 = V2 { etats[h][0].ic2, etats[h][1].ic2 };
        }
    };
    retenir (filtres50, etats50, poids50);
    retenir (filtres60, etats60, poids60);

    DEBRUITEUR_SELON_CIBLE (passerTousAvx2 (actifs.data(), nbActifs, x, nb), passerTousBase (actifs.data(), nbActifs, x, nb));

    // A single channel leaves the second channel's states as they were.
    for (int j = 0; j < nbActifs; ++j)
    {
        const auto& a = actifs[(size_t) j];
        for (int c = 0; c < std::min (2, nbCanauxBloc); ++c)
        {
            a.etats[c].ic1 = a.ic1[c];
            a.etats[c].ic2 = a.ic2[c];
        }
    }
#else
    for (int i = 0; i < nb; ++i)
        for (int c = 0; c < nbCanauxBloc; ++c)
            filtrer (x[2 * i + c], c);
#endif
}

}  // namespace debruiteur
