#include "engine/SuiviBruit.h"
#include "engine/Cible.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstddef>
#include <limits>

namespace debruiteur
{

namespace
{
    constexpr double constanteLente = 0.08;                      // s, slow power average
    constexpr double constanteRapide = 0.02;                     // s, fast power average
    constexpr double monteeDbParSeconde = 3.0;                   // largest rise of the estimate
    constexpr double monteeDemarrageDbParSeconde = 20.0;         // the same during start-up
    constexpr double biaisMinimumConstant = 2.0892961308540396;  // 10^0.32: mean noise over its minimum (+3.2 dB)
    constexpr double dureeSousFenetre = 0.625;                   // s, one minimum sub-window
    constexpr int nbSousFenetres = 8;                            // sub-windows remembered (about 5 s)
    constexpr double dureeDemarrage = 5.0;                       // s of tracked frames at the fast rise
    constexpr double departBas = 0.001;                          // the first estimate starts 30 dB low
    constexpr double plancherEstimation = 1e-14;                 // floor under the estimate before a rise
    constexpr double plancherLog = 1e-300;
    constexpr double chuteBrutale = 0.1;   // fast average 10 dB under the slow one
    constexpr int demiLargeurMoyenne = 2;  // the geometric mean spans 2 bins each side
}

void SuiviBruit::preparer (const Decoupage& decoupage)
{
    preparerCommun (decoupage);
    const auto K = (size_t) d.nbCases;

    for (auto* v : { &lisseLent, &lisseRapide, &minFenetre, &minHistorique, &logMinima, &moyenneGeometrique })
        v->assign (K, 0.0);
    minimumCalcule.assign (K, std::numeric_limits<double>::quiet_NaN());  // nothing computed yet
    casesChangees.assign (K, 0);
    historique.assign (K * nbSousFenetres, 0.0);

    const double T = d.dureePas;
    alphaLent = std::exp (-T / constanteLente);
    betaRapide = std::exp (-T / constanteRapide);
    montee = std::pow (10.0, monteeDbParSeconde * T / 10.0);
    monteeDemarrage = std::pow (10.0, monteeDemarrageDbParSeconde * T / 10.0);
    biaisMinimum = biaisMinimumConstant;
    trameChauffe = (int32_t) std::ceil (2.0 / (1.0 - alphaLent));  // two slow time constants
    tramesSousFenetre = std::max<int32_t> (1, (int32_t) std::lround (d.frequence * dureeSousFenetre / d.pas));

    compteDemarrage = 0;
    demarrage = true;
}

void SuiviBruit::amorcerDepuis (const std::vector<double>& spectre) noexcept
{
    const auto K = (size_t) d.nbCases;
    amorcerCases (spectre, [this, K] (size_t k, double s) noexcept {
        lisseLent[k] = lisseRapide[k] = s;
        minFenetre[k] = minHistorique[k] = s / biaisMinimum;

        for (int slot = 0; slot < nbSousFenetres; ++slot)
            historique[(size_t) slot * K + k] = s / biaisMinimum;
    });

    nbMinima = nbSousFenetres;
    demarrage = false;
}

template <typename V>
DEBRUITEUR_EN_LIGNE void SuiviBruit::suivreAvec (const double* P, bool silence) noexcept
{
    // Silence freezes the estimate, and is not one of the frames skipped
    // after a restart either, which stay the first with sound: the estimate
    // is the same however much silence came first (a host's pre-roll).
    if (silence)
        return;

    if (trameIgnoree())
        return;

    double a = alphaLent;
    if (nonInitialise)
        a = std::min (alphaLent, 1.0 - 1.0 / (compteChauffe + 1));  // a running mean while warming up
    lisser<V> (P, a, nonInitialise && compteChauffe == 0);

    if (nonInitialise)
    {
        ++compteChauffe;
        if (compteChauffe < trameChauffe)
            return;
    }

    suivreMinima();
    moyennerMinima (recalculerLogarithmes<V>());
    rapprocherEstimation();
}

template <typename V>
DEBRUITEUR_EN_LIGNE void SuiviBruit::lisser (const double* P, double a, bool premiere) noexcept
{
    constexpr size_t W = sizeof (V) / sizeof (double);
    const auto charger = cible::chargerVecteur<V>;
    const auto K = (size_t) d.nbCases;

    double* const lent = lisseLent.data();
    double* const rapide = lisseRapide.data();
    const double beta = betaRapide;

    // In one pass: the power smoothed across three bins (mirrored at the
    // ends), its slow and fast averages over time, and the slow average
    // following a drop of more than 10 dB at once.
    const auto moyennes = [&] (size_t j, double l) noexcept {
        if (premiere)
            lent[j] = rapide[j] = l;
        else
        {
            lent[j] = a * lent[j] + (1.0 - a) * l;
            rapide[j] = beta * rapide[j] + (1.0 - beta) * l;
        }
        const double r = rapide[j], s = lent[j];
        lent[j] = r < chuteBrutale * s ? r * (1.0 / chuteBrutale) : s;
    };

    moyennes (0, 0.25 * P[1] + 0.5 * P[0] + 0.25 * P[1]);
    size_t c = 1;
    if (! premiere)
    {
        // The choice as a select: as scalar code the product is moved into a
        // branch and the loop stays scalar.
        for (; c + W < K; c += W)
        {
            const V l = 0.25 * charger (P + c - 1) + 0.5 * charger (P + c) + 0.25 * charger (P + c + 1);
            const V s = a * charger (lent + c) + (1.0 - a) * l;
            const V r = beta * charger (rapide + c) + (1.0 - beta) * l;
            cible::rangerVecteur (rapide + c, r);
            cible::rangerVecteur (lent + c, r < chuteBrutale * s ? r * (1.0 / chuteBrutale) : s);
        }
    }
    for (; c + 1 < K; ++c)
        moyennes (c, 0.25 * P[c - 1] + 0.5 * P[c] + 0.25 * P[c + 1]);
    moyennes (K - 1, 0.25 * P[K - 2] + 0.5 * P[K - 1] + 0.25 * P[K - 2]);
}

DEBRUITEUR_EN_LIGNE void SuiviBruit::suivreMinima() noexcept
{
    const auto K = (size_t) d.nbCases;
    const double* const lent = lisseLent.data();

    // Minimum over the running sub-window, then over the last eight.
    double* const minF = minFenetre.data();
    if (compteSousFenetre == 0)
        std::copy (lent, lent + K, minF);
    else
        for (size_t j = 0; j < K; ++j)
            minF[j] = std::min (minF[j], lent[j]);

    joindreSousFenetre (K, nbSousFenetres);
}

template <typename V>
DEBRUITEUR_EN_LIGNE size_t SuiviBruit::recalculerLogarithmes() noexcept
{
    constexpr size_t W = sizeof (V) / sizeof (double);
    const auto charger = cible::chargerVecteur<V>;
    const auto K = (size_t) d.nbCases;
    const double* const minF = minFenetre.data();

    // The logarithm of each bin's minimum, recomputed only where the minimum
    // moved (a stationary noise moves few of them from one frame to the next):
    // the test runs W bins at a time, the logarithms one by one.
    const double* const minH = minHistorique.data();
    double* const calcule = minimumCalcule.data();
    double* const logs = logMinima.data();
    int32_t* const changees = casesChangees.data();
    size_t nbChangees = 0;
    const bool avecHistorique = nbMinima > 0;
    const auto minimumCase = [&] (size_t i) noexcept {
        return std::max (avecHistorique ? std::min (minH[i], minF[i]) : minF[i], plancherLog);
    };
    const auto recalculer = [&] (size_t i, double m) noexcept {
        if (! (m == calcule[i]))  // NaN: never computed
        {
            calcule[i] = m;
            logs[i] = std::log (m);
            changees[nbChangees++] = (int32_t) i;
        }
    };

    size_t c = 0;
    {
        const V plancher = V {} + plancherLog;
        for (; c + W <= K; c += W)
        {
            const V f = charger (minF + c);
            const V h = charger (minH + c);
            V m = avecHistorique ? (f < h ? f : h) : f;  // as std::min (h, f)
            m = m < plancher ? plancher : m;             // as std::max (m, plancher) for the minima, never NaN
            const auto egal = m == charger (calcule + c);
            bool tousEgaux = true;
            for (size_t i = 0; i < W; ++i)
                tousEgaux = tousEgaux && egal[i] != 0;
            if (! tousEgaux)
                for (size_t i = c; i < c + W; ++i)
                    recalculer (i, minimumCase (i));
        }
    }
    for (; c < K; ++c)
        recalculer (c, minimumCase (c));
    return nbChangees;
}

DEBRUITEUR_EN_LIGNE void SuiviBruit::moyennerMinima (size_t nbChangees) noexcept
{
    const auto K = (size_t) d.nbCases;
    const double* const logs = logMinima.data();
    const int32_t* const changees = casesChangees.data();

    // The geometric mean of the minima over five bins (fewer at the ends),
    // again only where one of its five logarithms moved: the bins within two
    // of a changed one, each once (the changed bins come in increasing order).
    size_t suivante = 0;  // first bin not yet recomputed
    for (size_t n = 0; n < nbChangees; ++n)
    {
        const auto j = (size_t) changees[n];
        const size_t depuis = std::max (suivante, j >= demiLargeurMoyenne ? j - demiLargeurMoyenne : 0);
        const size_t derniere = std::min (K - 1, j + demiLargeurMoyenne);
        for (size_t b = depuis; b <= derniere; ++b)
        {
            const size_t debut = b >= demiLargeurMoyenne ? b - demiLargeurMoyenne : 0;
            const size_t fin = std::min (K - 1, b + demiLargeurMoyenne);
            double somme = 0.0;
            for (size_t i = debut; i <= fin; ++i)
                somme += logs[i];
            moyenneGeometrique[b] = biaisMinimum * std::exp (somme / (double) (fin - debut + 1));
        }
        suivante = std::max (suivante, derniere + 1);
    }
}

DEBRUITEUR_EN_LIGNE void SuiviBruit::rapprocherEstimation() noexcept
{
    // The estimate follows the minima: down at once, up no faster than the rise allows.
    const auto K = (size_t) d.nbCases;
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

void SuiviBruit::suivre (const std::vector<double>& P, bool silence) noexcept
{
    DEBRUITEUR_SELON_CIBLE (suivreAvx2 (P.data(), silence), suivreBase (P.data(), silence));
}

void SuiviBruit::suivreBase (const double* P, bool silence) noexcept { suivreAvec<cible::VecteurBase> (P, silence); }

#if DEBRUITEUR_DEUX_CIBLES
DEBRUITEUR_AVX2 void SuiviBruit::suivreAvx2 (const double* P, bool silence) noexcept
{
    suivreAvec<cible::VecteurLarge> (P, silence);
}
#endif

}  // namespace debruiteur
