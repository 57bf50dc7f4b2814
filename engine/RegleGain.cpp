#include "engine/RegleGain.h"
#include "engine/Rampe.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace debruiteur
{

namespace
{
    constexpr double constanteParametres = 0.04;   // s, smoothing of the frame settings
    constexpr double accrochageParametres = 1e-4;
    constexpr double plancherNegligeable = 1e-20;  // noise or power negligible against the window energy
    constexpr double rapportMaximal = 1e8;
    constexpr double rapportPrioriMinimal = 1e-4;
    constexpr double sautRapport = 20.0;           // smoothed gamma above which xi follows at once
    constexpr double dbParPointSensibilite = 1.8;  // noise offset per Sensitivity step from 5
    constexpr double alphaMin = 0.9, alphaMax = 0.9995;

    // How fast a gain may rise again after it fell: 300 dB/s at Smoothing 0
    // down to 60 dB/s at 100 %, so calm settings do not pump.
    constexpr double relachementDbParSeconde = 300.0;
    constexpr double relachementRetenuParLissage = 240.0;  // dB/s taken off per unit of Smoothing

    constexpr double plancherLog = 1e-300;
    constexpr double niveauNul = -150.0;
    constexpr double plancherBruit = 1e-30;

    /** Bins 0 and K-1 appear once in the spectrum, the others twice. */
    inline double poidsCase (size_t k, size_t K) noexcept { return (k == 0 || k == K - 1) ? 1.0 : 2.0; }
}

void RegleGain::preparer (const Decoupage& decoupage)
{
    d = decoupage;
    const auto K = (size_t) d.nbCases;
    gainWiener.assign (K, 1.0);
    gainLisse.assign (K, 1.0);
    rapportPrecedent.assign (K, 0.0);
    rapportPosteriori.assign (K, 0.0);
    coef40ms = 1.0 - std::exp (-d.dureePas / constanteParametres);
    lissageRelachement = -1.0;
}

void RegleGain::remettreAZero() noexcept
{
    std::fill (gainWiener.begin(), gainWiener.end(), 1.0);
    std::fill (gainLisse.begin(), gainLisse.end(), 1.0);
    std::fill (rapportPrecedent.begin(), rapportPrecedent.end(), 0.0);
    premiereTrame = true;
}

void RegleGain::calculerParametres (const Reglages& reglages, bool apprisActif) noexcept
{
    const double s = borner (finiOu (reglages.lissage, 50.0), 0.0, 100.0) / 100.0;
    const double Rt = (reglages.adaptatif || apprisActif) ? borner (finiOu (reglages.reduction, 12.0), 0.0, 40.0) : 0.0;
    const double St = (borner (finiOu (reglages.sensibilite, 5.0), 0.0, 10.0) - 5.0) * dbParPointSensibilite;
    const double At = (reglages.adaptatif || ! apprisActif) ? 1.0 : 0.0;

    if (premiereTrame)
    {
        reductionLissee = Rt;
        sensibiliteLissee = St;
        poidsAdaptatif = At;
        premiereTrame = false;
    }
    else
    {
        reductionLissee += coef40ms * (Rt - reductionLissee);
        sensibiliteLissee += coef40ms * (St - sensibiliteLissee);
        poidsAdaptatif += coef40ms * (At - poidsAdaptatif);

        if (std::abs (Rt - reductionLissee) < accrochageParametres)
            reductionLissee = Rt;
        if (std::abs (At - poidsAdaptatif) < accrochageParametres)
            poidsAdaptatif = At;
    }

    plancherGain = std::pow (10.0, -reductionLissee / 20.0);
    multiplicateurBruit = std::pow (10.0, sensibiliteLissee / 10.0);

    facteurDD = facteurDecision (plancherGain, s);

    if (s != lissageRelachement)
    {
        lissageRelachement = s;
        relachement = std::pow (10.0, -(relachementDbParSeconde - relachementRetenuParLissage * s) * d.dureePas / 20.0);
    }
}

double RegleGain::facteurDecision (double plancherGain, double lissage) noexcept
{
    const double q = plancherGain / std::max (1.0 - plancherGain, 1e-6);
    const double a = 6.0 * lissage + 8.0;
    return borner (1.0 - std::min (std::sqrt (q / (a + 1.0)) / a, q / a), alphaMin, alphaMax);
}

void RegleGain::calculer (const std::vector<double>& puissance, const std::vector<double>& bruitCourant) noexcept
{
    const auto K = (size_t) d.nbCases;
    const double seuil = d.energieFenetre * plancherNegligeable;
    const double mb = multiplicateurBruit;
    const double* const P = puissance.data();
    const double* const B = bruitCourant.data();
    double* const gamma = rapportPosteriori.data();

    for (size_t k = 0; k < K; ++k)
    {
        const double bruit = B[k] * mb;
        const double rapport = std::min (P[k] / bruit, rapportMaximal);
        gamma[k] = bruit > seuil ? rapport : -1.0;
    }

    const double g = plancherGain;
    const double alpha = facteurDD;
    const double rho = relachement;
    double* const wiener = gainWiener.data();
    double* const precedent = rapportPrecedent.data();
    double* const lisse = gainLisse.data();

    // Every bin computes both outcomes and keeps one, so that the loop runs
    // straight through (and vectorises); a bin without known noise passes.
    const auto gainCase = [&] (size_t k, double gauche, double droite) noexcept
    {
        const double gk = gamma[k];
        const bool connu = gk >= 0.0;
        const double lisse3 = 0.25 * gauche + 0.5 * gk + 0.25 * droite;
        const double gs = ((gauche >= 0.0) & (droite >= 0.0)) ? lisse3 : gk;

        const double gw = wiener[k];
        const double xiDD = std::max (alpha * gw * gw * precedent[k] + (1.0 - alpha) * std::max (0.0, gs - 1.0),
                                      rapportPrioriMinimal);
        const double xi = std::max (gs - sautRapport, xiDD);
        const double wienerCase = xi / (1.0 + xi);
        const double G = connu ? wienerCase : 1.0;
        wiener[k] = G;
        precedent[k] = connu ? gk : rapportMaximal;
        lisse[k] = std::min (1.0, std::max (lisse[k] * rho, std::max (g, G)));
    };

    gainCase (0, gamma[1], gamma[1]);
    size_t premiereScalaire = 1;
#if defined(__GNUC__) || defined(__clang__)
    {
        // Two bins at a time, the same operations as gainCase() in the same
        // order (the choices as selects: written as scalar code, the compiler
        // moves each side of a choice into a branch and gives up vectorising).
        typedef double V2 __attribute__ ((vector_size (16)));
        const auto charger = [] (const double* p) noexcept { V2 v; std::memcpy (&v, p, sizeof (v)); return v; };
        const auto ranger = [] (double* p, V2 v) noexcept { std::memcpy (p, &v, sizeof (v)); };
        const auto plusGrand = [] (V2 a, V2 b) noexcept { return a < b ? b : a; };  // as std::max
        const auto plusPetit = [] (V2 a, V2 b) noexcept { return b < a ? b : a; };  // as std::min
        const V2 zero = { 0.0, 0.0 }, un = { 1.0, 1.0 };
        const V2 minimal = { rapportPrioriMinimal, rapportPrioriMinimal };
        const V2 maximal = { rapportMaximal, rapportMaximal };
        const V2 plancher = { g, g };

        size_t k = 1;
        for (; k + 2 < K; k += 2)
        {
            const V2 gk = charger (gamma + k), gauche = charger (gamma + k - 1), droite = charger (gamma + k + 1);
            const auto connu = gk >= 0.0;
            const V2 lisse3 = 0.25 * gauche + 0.5 * gk + 0.25 * droite;
            const V2 gs = ((gauche >= 0.0) & (droite >= 0.0)) ? lisse3 : gk;

            const V2 gw = charger (wiener + k);
            const V2 xiDD = plusGrand (alpha * gw * gw * charger (precedent + k) + (1.0 - alpha) * plusGrand (zero, gs - 1.0),
                                       minimal);
            const V2 xi = plusGrand (gs - sautRapport, xiDD);
            const V2 G = connu ? xi / (1.0 + xi) : un;
            ranger (wiener + k, G);
            ranger (precedent + k, connu ? gk : maximal);
            ranger (lisse + k, plusPetit (un, plusGrand (charger (lisse + k) * rho, plusGrand (plancher, G))));
        }
        premiereScalaire = k;
    }
#endif
    for (size_t k = premiereScalaire; k + 1 < K; ++k)
        gainCase (k, gamma[k - 1], gamma[k + 1]);
    gainCase (K - 1, gamma[K - 2], gamma[K - 2]);

    // Bins 0 and K-1 once, the others twice; four partial sums each.
    double e[4] = { 0.0, 0.0, 0.0, 0.0 }, eg[4] = { 0.0, 0.0, 0.0, 0.0 };
    size_t k = 1;
    for (; k + 4 < K; k += 4)
        for (size_t j = 0; j < 4; ++j)
        {
            e[j] += P[k + j];
            eg[j] += lisse[k + j] * lisse[k + j] * P[k + j];
        }
    double E = (e[0] + e[1]) + (e[2] + e[3]);
    double Eg = (eg[0] + eg[1]) + (eg[2] + eg[3]);
    for (; k + 1 < K; ++k)
    {
        E += P[k];
        Eg += lisse[k] * lisse[k] * P[k];
    }
    E = 2.0 * E + P[0] + P[K - 1];
    Eg = 2.0 * Eg + lisse[0] * lisse[0] * P[0] + lisse[K - 1] * lisse[K - 1] * P[K - 1];

    sommePuissance = E;
    sommePuissanceGain = Eg;
}

double RegleGain::reductionDb() const noexcept
{
    const double E = sommePuissance;
    if (std::isfinite (E) && E > d.energieFenetre * plancherNegligeable)
        return std::min (0.0, 10.0 * std::log10 (std::max (sommePuissanceGain, plancherLog) / E));
    return 0.0;
}

double niveauBruitDb (const std::vector<double>& bruit, const Decoupage& d) noexcept
{
    const auto K = (size_t) d.nbCases;
    double B = 0.0;
    for (size_t k = 0; k < K; ++k)
        B += poidsCase (k, K) * bruit[k];
    B /= (double) d.tailleFft * d.energieFenetre;
    return B > plancherBruit ? 10.0 * std::log10 (B) : niveauNul;
}

} // namespace debruiteur
