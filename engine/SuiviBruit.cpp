#include "engine/SuiviBruit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>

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

    for (auto* v : { &lisseLent, &lisseRapide, &minFenetre, &minHistorique, &bruitEstime, &logMinima })
        v->assign (K, 0.0);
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

    double total = 0.0;
    for (size_t k = 1; k + 1 < K; ++k)
        total += P[k];

    if (total < seuilPuissanceNulle)
        return;  // digital silence freezes the estimate

    // Smoothed across frequency; logMinima serves as scratch until the estimate.
    auto& lisse = logMinima;
    for (size_t k = 0; k < K; ++k)
    {
        const double gauche = P[k == 0 ? 1 : k - 1];
        const double droite = P[k == K - 1 ? K - 2 : k + 1];
        lisse[k] = 0.25 * gauche + 0.5 * P[k] + 0.25 * droite;
    }

    double a = alphaLent;
    if (nonInitialise)
        a = std::min (alphaLent, 1.0 - 1.0 / (compteChauffe + 1));  // a running mean while warming up

    if (nonInitialise && compteChauffe == 0)
    {
        std::copy (lisse.begin(), lisse.end(), lisseLent.begin());
        std::copy (lisse.begin(), lisse.end(), lisseRapide.begin());
    }
    else
    {
        for (size_t k = 0; k < K; ++k)
        {
            lisseLent[k] = a * lisseLent[k] + (1.0 - a) * lisse[k];
            lisseRapide[k] = betaRapide * lisseRapide[k] + (1.0 - betaRapide) * lisse[k];
        }
    }

    // The slow average follows a drop of more than 10 dB at once.
    for (size_t k = 0; k < K; ++k)
        if (lisseRapide[k] < chuteBrutale * lisseLent[k])
            lisseLent[k] = lisseRapide[k] / chuteBrutale;

    if (nonInitialise)
    {
        ++compteChauffe;
        if (compteChauffe < trameChauffe)
            return;
    }

    // Minimum over the running sub-window, then over the last eight.
    if (compteSousFenetre == 0)
        std::copy (lisseLent.begin(), lisseLent.end(), minFenetre.begin());
    else
        for (size_t k = 0; k < K; ++k)
            minFenetre[k] = std::min (minFenetre[k], lisseLent[k]);

    if (++compteSousFenetre == tramesSousFenetre)
    {
        std::copy (minFenetre.begin(), minFenetre.end(), historique.begin() + (std::ptrdiff_t) ((size_t) indexHistorique * K));
        indexHistorique = (indexHistorique + 1) % nbSousFenetres;
        nbMinima = std::min (nbMinima, nbSousFenetres - 1) + 1;

        for (size_t k = 0; k < K; ++k)
        {
            double m = DBL_MAX;
            for (int slot = 0; slot < nbMinima; ++slot)
                m = std::min (m, historique[(size_t) slot * K + k]);
            minHistorique[k] = m;
        }

        compteSousFenetre = 0;
    }

    for (size_t k = 0; k < K; ++k)
    {
        const double m = nbMinima > 0 ? std::min (minHistorique[k], minFenetre[k]) : minFenetre[k];
        logMinima[k] = std::log (std::max (m, plancherLog));
    }

    const double r = demarrage ? monteeDemarrage : montee;
    const double plancher = d.energieFenetre * plancherEstimation;

    for (size_t b = 0; b < K; ++b)
    {
        // Geometric mean of the minima over five bins (fewer at the ends).
        const size_t debut = b >= demiLargeurMoyenne ? b - demiLargeurMoyenne : 0;
        const size_t fin = std::min (K - 1, b + demiLargeurMoyenne);
        double somme = 0.0;
        for (size_t j = debut; j <= fin; ++j)
            somme += logMinima[j];

        const double E = biaisMinimum * std::exp (somme / (double) (fin - debut + 1));

        if (nonInitialise)
            bruitEstime[b] = departBas * E;  // start low so that start-up never removes voice
        else
            bruitEstime[b] = std::min (E, std::max (plancher, bruitEstime[b]) * r);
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
