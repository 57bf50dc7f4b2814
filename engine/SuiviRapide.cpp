#include "engine/SuiviRapide.h"
#include "engine/SommeCases.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>

namespace debruiteur
{

namespace
{
    // The method's constants, given as times so that they mean the same at
    // every hop (the published values, 0.8 and 0.9, are per 16 ms hop).
    constexpr double constanteBruit = 0.0717;          // s, average of the expected noise power
    constexpr double constantePresence = 0.152;        // s, smoothing of the presence probability
    constexpr double rsbAPrioriDb = 15.0;              // fixed a priori SNR when more than noise is present
    constexpr double presenceAPriori = 0.5;            // fixed prior probability of presence
    constexpr double plafondPresence = 0.99;           // cap on a bin that has looked busy too long
    constexpr double margeDb = 0.8;                    // the estimate handed on, over the tracked mean: widening the
                                                       // probability holds back more of the high values than of the
                                                       // low ones, which leaves the mean that much under the noise

    // The floor under the estimate: the fast average's minimum over the last
    // three sub-windows and the running one (0.6 to 0.8 s), a little raised.
    // It lies under a steady noise's mean and only acts once a rise has
    // outlasted the window, which voice does not.
    constexpr double constanteRapide = 0.02;           // s, fast average of the power
    constexpr double dureeSousFenetre = 0.2;           // s, one sub-window
    constexpr int nbSousFenetres = 3;
    constexpr double facteurMinimumConstant = 1.2;

    constexpr double dureeChauffe = 0.176;             // s of running mean before the first estimate (22 frames at 8 ms)
    constexpr double seuilSilence = 1e-14;             // per bin and window energy: digital silence
    constexpr double plancherEstimation = 1e-14;       // per window energy: floor under the tracked noise
    constexpr double exposantNegligeable = 700.0;      // exp (-700) is below every double's step from 1
    constexpr int tramesIgnoreesApresRemise = 4;       // frames whose input buffer is partly empty
}

void SuiviRapide::preparer (const Decoupage& decoupage)
{
    d = decoupage;
    const auto K = (size_t) d.nbCases;

    for (auto* v : { &bruitEstime, &bruitMoyen, &presenceLissee, &lisse, &presence, &lisseRapide, &minFenetre,
                     &minHistorique })
        v->assign (K, 0.0);
    historique.assign (K * nbSousFenetres, 0.0);

    const double T = d.dureePas;
    alphaBruit = std::exp (-T / constanteBruit);
    alphaPresence = std::exp (-T / constantePresence);
    const double xi = std::pow (10.0, rsbAPrioriDb / 10.0);
    rapportVraisemblance = (1.0 - presenceAPriori) / presenceAPriori * (1.0 + xi);
    exposant = xi / (1.0 + xi);
    presencePlafond = plafondPresence;
    marge = std::pow (10.0, margeDb / 10.0);
    betaRapide = std::exp (-T / constanteRapide);
    facteurMinimum = facteurMinimumConstant;
    tramesSousFenetre = std::max<int32_t> (1, (int32_t) std::lround (dureeSousFenetre / T));
    trameChauffe = std::max<int32_t> (1, (int32_t) std::lround (dureeChauffe / T));
    seuilPuissanceNulle = (double) d.nbCases * d.energieFenetre * seuilSilence;
    plancher = d.energieFenetre * plancherEstimation;

    compteChauffe = compteSousFenetre = indexHistorique = nbMinima = 0;
    nonInitialise = true;
}

void SuiviRapide::remettreAZero() noexcept
{
    tramesAIgnorer = tramesIgnoreesApresRemise;
}

void SuiviRapide::amorcerDepuis (const std::vector<double>& spectre) noexcept
{
    // The seed is the estimate itself: the mean behind it is the seed without
    // the margin, and the recent power was that noise.
    const auto K = (size_t) d.nbCases;
    for (size_t k = 0; k < K; ++k)
    {
        bruitEstime[k] = spectre[k];
        bruitMoyen[k] = spectre[k] / marge;
        presenceLissee[k] = 0.0;
        lisseRapide[k] = spectre[k] / marge;
    }
    compteSousFenetre = nbMinima = 0;  // the floor waits for a whole window of the new signal
    nonInitialise = false;
}

void SuiviRapide::suivre (const std::vector<double>& puissance) noexcept
{
    if (tramesAIgnorer > 0)
    {
        --tramesAIgnorer;
        return;
    }

    const auto K = (size_t) d.nbCases;
    const double* const P = puissance.data();

    if (sommeCasesInterieures (P, K) < seuilPuissanceNulle)
        return;  // digital silence freezes the estimate

    // The power smoothed across three bins (mirrored at the ends): the
    // zero-padded frame's neighbouring bins are strongly correlated anyway,
    // and the probability is then less fooled by one bin's random dip.
    double* const Y = lisse.data();
    Y[0] = 0.5 * P[0] + 0.5 * P[1];
    for (size_t k = 1; k + 1 < K; ++k)
        Y[k] = 0.25 * P[k - 1] + 0.5 * P[k] + 0.25 * P[k + 1];
    Y[K - 1] = 0.5 * P[K - 1] + 0.5 * P[K - 2];

    double* const moyen = bruitMoyen.data();
    double* const rapide = lisseRapide.data();

    if (nonInitialise)
    {
        // Warm-up: a running mean of the first frames, taken as the noise.
        const double a = 1.0 - 1.0 / (compteChauffe + 1);
        for (size_t k = 0; k < K; ++k)
            if (std::isfinite (Y[k]))
                rapide[k] = moyen[k] = a * moyen[k] + (1.0 - a) * Y[k];
        if (++compteChauffe < trameChauffe)
            return;

        for (size_t k = 0; k < K; ++k)
            bruitEstime[k] = marge * std::max (moyen[k], plancher);
        nonInitialise = false;
        return;
    }

    // The recent minimum of the fast average, per sub-window and over the last ones.
    double* const minF = minFenetre.data();
    for (size_t k = 0; k < K; ++k)
    {
        if (std::isfinite (Y[k]))
            rapide[k] = betaRapide * rapide[k] + (1.0 - betaRapide) * Y[k];
        minF[k] = compteSousFenetre == 0 ? rapide[k] : std::min (minF[k], rapide[k]);
    }
    if (++compteSousFenetre == tramesSousFenetre)
    {
        std::copy (minF, minF + K, historique.begin() + (std::ptrdiff_t) ((size_t) indexHistorique * K));
        indexHistorique = (indexHistorique + 1) % nbSousFenetres;
        nbMinima = std::min (nbMinima + 1, nbSousFenetres);
        std::fill (minHistorique.begin(), minHistorique.end(), DBL_MAX);
        for (int slot = 0; slot < nbMinima; ++slot)
        {
            const double* const h = historique.data() + (size_t) slot * K;
            for (size_t k = 0; k < K; ++k)
                minHistorique[k] = std::min (minHistorique[k], h[k]);
        }
        compteSousFenetre = 0;
    }

    // The probability that each bin holds more than noise, from the
    // likelihood ratio with fixed priors against the last estimate.
    double* const p = presence.data();
    for (size_t k = 0; k < K; ++k)
    {
        const double e = Y[k] / std::max (moyen[k], plancher) * exposant;
        p[k] = ! (e < exposantNegligeable) ? 1.0 : 1.0 / (1.0 + rapportVraisemblance * std::exp (-e));  // NaN: busy
    }

    double* const lissee = presenceLissee.data();
    double* const estime = bruitEstime.data();
    const double aB = alphaBruit, aP = alphaPresence;
    const bool avecPlancher = nbMinima == nbSousFenetres;
    double precedente = p[0];  // the left neighbour's own probability, before it was widened

    for (size_t k = 0; k < K; ++k)
    {
        // Voice where the bin or a neighbour looks like voice.
        const double propre = p[k];
        double q = std::max (precedente, propre);
        if (k + 1 < K)
            q = std::max (q, p[k + 1]);
        precedente = propre;

        // A bin busy for too long is noise that rose: keep some of it coming in.
        lissee[k] = aP * lissee[k] + (1.0 - aP) * q;
        if (lissee[k] > presencePlafond)
            q = std::min (q, presencePlafond);

        const double y = Y[k];
        if (! std::isfinite (y))
            continue;  // nothing to learn from a broken frame: the estimate holds

        // The expected noise power given the observation, averaged in.
        const double bruit = std::max (moyen[k], plancher);
        const double attendu = (1.0 - q) * y + q * bruit;
        double m = aB * bruit + (1.0 - aB) * attendu;
        if (avecPlancher)
            m = std::max (m, facteurMinimum * std::min (minHistorique[k], minF[k]));
        moyen[k] = m;
        estime[k] = marge * m;
    }
}

} // namespace debruiteur
