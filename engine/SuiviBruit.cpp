#include "engine/SuiviBruit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <cstddef>
#include <limits>

namespace debruiteur
{

namespace
{
    constexpr double constanteLente = 0.08;              // s, slow power average
    constexpr double constanteRapide = 0.02;             // s, fast power average
    constexpr double monteeDbParSeconde = 3.0;           // largest rise of the estimate
    constexpr double monteeDemarrageDbParSeconde = 20.0; // the same during start-up
    constexpr double biaisMinimumConstant = 2.0892961308540396;  // 10^0.32: mean noise over its minimum (+3.2 dB)
    constexpr double dureeSousFenetre = 0.625;           // s, one minimum sub-window
    constexpr int nbSousFenetres = 8;                    // sub-windows remembered (about 5 s)
    constexpr double dureeDemarrage = 5.0;               // s of tracked frames at the fast rise
    constexpr double departBas = 0.001;                  // the first estimate starts 30 dB low
    constexpr double seuilSilence = 1e-14;               // per bin and window energy: digital silence
    constexpr double plancherEstimation = 1e-14;         // floor under the estimate before a rise
    constexpr double plancherLog = 1e-300;
    constexpr double chuteBrutale = 0.1;                 // fast average 10 dB under the slow one
    constexpr int tramesIgnoreesApresRemise = 4;         // frames whose input buffer is partly empty
    constexpr int demiLargeurMoyenne = 2;                // the geometric mean spans 2 bins each side
}

void SuiviBruit::preparer (const Decoupage& decoupage)
{
    d = decoupage;
    const auto K = (size_t) d.nbCases;

    for (auto* v : { &lisseLent, &lisseRapide, &minFenetre, &minHistorique, &bruitEstime, &logMinima,
                     &lisseFrequence, &moyenneGeometrique })
        v->assign (K, 0.0);
    minimumCalcule.assign (K, std::numeric_limits<double>::quiet_NaN());  // nothing computed yet
    logChange.assign (K, 0);
    historique.assign (K * nbSousFenetres, 0.0);

    const double T = d.dureePas;
    alphaLent = std::exp (-T / constanteLente);
    betaRapide = std::exp (-T / constanteRapide);
    montee = std::pow (10.0, monteeDbParSeconde * T / 10.0);
    monteeDemarrage = std::pow (10.0, monteeDemarrageDbParSeconde * T / 10.0);
    biaisMinimum = biaisMinimumConstant;
    trameChauffe = (int32_t) std::ceil (2.0 / (1.0 - alphaLent));
    tramesSousFenetre = std::max<int32_t> (1, (int32_t) std::lround (d.frequence * dureeSousFenetre / d.pas));
    seuilPuissanceNulle = (double) d.nbCases * d.energieFenetre * seuilSilence;

    compteChauffe = compteSousFenetre = indexHistorique = nbMinima = compteDemarrage = 0;
    demarrage = true;
    nonInitialise = true;
}

void SuiviBruit::remettreAZero() noexcept
{
    tramesAIgnorer = tramesIgnoreesApresRemise;
}

void SuiviBruit::amorcerDepuis (const std::vector<double>& spectre) noexcept
{
    const auto K = (size_t) d.nbCases;
    for (size_t k = 0; k < K; ++k)
    {
        const double s = spectre[k];
        lisseLent[k] = lisseRapide[k] = bruitEstime[k] = s;
        minFenetre[k] = minHistorique[k] = s / biaisMinimum;

        for (int slot = 0; slot < nbSousFenetres; ++slot)
            historique[(size_t) slot * K + k] = s / biaisMinimum;
    }

    nbMinima = nbSousFenetres;
    compteSousFenetre = 0;
    demarrage = false;
    nonInitialise = false;
}

void SuiviBruit::suivre (const std::vector<double>& P) noexcept
{
    if (tramesAIgnorer > 0)
    {
        --tramesAIgnorer;
        return;
    }

    const auto K = (size_t) d.nbCases;

    // Four partial sums: the additions do not wait for one another.
    double partiels[4] = { 0.0, 0.0, 0.0, 0.0 };
    size_t k = 1;
    for (; k + 4 < K; k += 4)
        for (size_t j = 0; j < 4; ++j)
            partiels[j] += P[k + j];
    double total = (partiels[0] + partiels[1]) + (partiels[2] + partiels[3]);
    for (; k + 1 < K; ++k)
        total += P[k];

    if (total < seuilPuissanceNulle)
        return;  // digital silence freezes the estimate

    // Smoothed across frequency (mirrored at the ends).
    double* const lisse = lisseFrequence.data();
    lisse[0] = 0.25 * P[1] + 0.5 * P[0] + 0.25 * P[1];
    for (size_t j = 1; j + 1 < K; ++j)
        lisse[j] = 0.25 * P[j - 1] + 0.5 * P[j] + 0.25 * P[j + 1];
    lisse[K - 1] = 0.25 * P[K - 2] + 0.5 * P[K - 1] + 0.25 * P[K - 2];

    double a = alphaLent;
    if (nonInitialise)
        a = std::min (alphaLent, 1.0 - 1.0 / (compteChauffe + 1));  // a running mean while warming up

    double* const lent = lisseLent.data();
    double* const rapide = lisseRapide.data();

    if (nonInitialise && compteChauffe == 0)
    {
        std::copy (lisse, lisse + K, lent);
        std::copy (lisse, lisse + K, rapide);
    }
    else
    {
        const double b = betaRapide;
        for (size_t j = 0; j < K; ++j)
        {
            lent[j] = a * lent[j] + (1.0 - a) * lisse[j];
            rapide[j] = b * rapide[j] + (1.0 - b) * lisse[j];
        }
    }

    // The slow average follows a drop of more than 10 dB at once.
    size_t premiereScalaire = 0;
#if defined(__GNUC__) || defined(__clang__)
    {
        // Two bins at a time with the choice as a select: as scalar code the
        // product is moved into a branch and the loop stays scalar.
        typedef double V2 __attribute__ ((vector_size (16)));
        size_t j = 0;
        for (; j + 2 <= K; j += 2)
        {
            V2 r, l;
            std::memcpy (&r, rapide + j, sizeof (r));
            std::memcpy (&l, lent + j, sizeof (l));
            const V2 suivi = r * (1.0 / chuteBrutale);
            const V2 resultat = r < chuteBrutale * l ? suivi : l;
            std::memcpy (lent + j, &resultat, sizeof (resultat));
        }
        premiereScalaire = j;
    }
#endif
    for (size_t j = premiereScalaire; j < K; ++j)
    {
        const double r = rapide[j], l = lent[j];
        const double suivi = r * (1.0 / chuteBrutale);
        lent[j] = r < chuteBrutale * l ? suivi : l;
    }

    if (nonInitialise)
    {
        ++compteChauffe;
        if (compteChauffe < trameChauffe)
            return;
    }

    // Minimum over the running sub-window, then over the last eight.
    double* const minF = minFenetre.data();
    if (compteSousFenetre == 0)
        std::copy (lent, lent + K, minF);
    else
        for (size_t j = 0; j < K; ++j)
            minF[j] = std::min (minF[j], lent[j]);

    if (++compteSousFenetre == tramesSousFenetre)
    {
        std::copy (minF, minF + K, historique.begin() + (std::ptrdiff_t) ((size_t) indexHistorique * K));
        indexHistorique = (indexHistorique + 1) % nbSousFenetres;
        nbMinima = std::min (nbMinima, nbSousFenetres - 1) + 1;

        std::fill (minHistorique.begin(), minHistorique.end(), DBL_MAX);
        for (int slot = 0; slot < nbMinima; ++slot)
        {
            const double* const h = historique.data() + (size_t) slot * K;
            for (size_t j = 0; j < K; ++j)
                minHistorique[j] = std::min (minHistorique[j], h[j]);
        }

        compteSousFenetre = 0;
    }

    // The logarithm of each bin's minimum, recomputed only where the minimum
    // moved (a stationary noise moves few of them from one frame to the next).
    bool changement = false;
    for (size_t j = 0; j < K; ++j)
    {
        const double m = std::max (nbMinima > 0 ? std::min (minHistorique[j], minF[j]) : minF[j], plancherLog);
        const bool change = ! (m == minimumCalcule[j]);
        if (change)
        {
            minimumCalcule[j] = m;
            logMinima[j] = std::log (m);
        }
        logChange[j] = change ? 1 : 0;
        changement = changement || change;
    }

    // The geometric mean of the minima over five bins (fewer at the ends),
    // again only where one of its five logarithms moved.
    if (changement)
    {
        // How many of the window's logarithms moved, kept as the window slides.
        int bouges = 0;
        for (size_t j = 0; j < std::min (K, (size_t) demiLargeurMoyenne); ++j)
            bouges += logChange[j];

        for (size_t b = 0; b < K; ++b)
        {
            if (b + demiLargeurMoyenne < K)
                bouges += logChange[b + demiLargeurMoyenne];
            if (b >= demiLargeurMoyenne + 1)
                bouges -= logChange[b - demiLargeurMoyenne - 1];
            if (bouges == 0)
                continue;

            const size_t debut = b >= demiLargeurMoyenne ? b - demiLargeurMoyenne : 0;
            const size_t fin = std::min (K - 1, b + demiLargeurMoyenne);
            double somme = 0.0;
            for (size_t j = debut; j <= fin; ++j)
                somme += logMinima[j];
            moyenneGeometrique[b] = biaisMinimum * std::exp (somme / (double) (fin - debut + 1));
        }
    }

    const double* const E = moyenneGeometrique.data();
    double* const estime = bruitEstime.data();

    if (nonInitialise)
    {
        for (size_t b = 0; b < K; ++b)
            estime[b] = departBas * E[b];  // start low so that start-up never removes voice
    }
    else
    {
        const double r = demarrage ? monteeDemarrage : montee;
        const double plancher = d.energieFenetre * plancherEstimation;
        for (size_t b = 0; b < K; ++b)
            estime[b] = std::min (E[b], std::max (plancher, estime[b]) * r);
    }

    nonInitialise = false;

    if (demarrage)
    {
        ++compteDemarrage;
        if ((double) d.pas * compteDemarrage / d.frequence >= dureeDemarrage)
            demarrage = false;
    }
}

} // namespace debruiteur
