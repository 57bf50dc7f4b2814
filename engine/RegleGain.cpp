#include "engine/RegleGain.h"
#include "engine/Rampe.h"
#include "engine/Cible.h"
#include "engine/SommeCases.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace debruiteur
{

namespace
{
    constexpr double constanteParametres = 0.04;  // s, smoothing of the frame settings
    constexpr double accrochageParametres = 1e-4;
    constexpr double plancherNegligeable = 1e-20;  // noise or power negligible against the window energy
    constexpr double rapportMaximal = 1e8;
    constexpr double rapportPrioriMinimal = 1e-4;
    constexpr double sautRapport = 20.0;           // smoothed gamma above which xi follows at once
    constexpr double sensibiliteNeutre = 5.0;      // Sensitivity that leaves the noise estimate as it is
    constexpr double dbParPointSensibilite = 1.8;  // noise offset per Sensitivity step from there
    constexpr double alphaMin = 0.9, alphaMax = 0.9995;

    // How fast a gain may rise again after it fell: 300 dB/s at Smoothing 0
    // down to 60 dB/s at 100 %, so calm settings do not pump.
    constexpr double relachementDbParSeconde = 300.0;
    constexpr double relachementRetenuParLissage = 240.0;  // dB/s taken off per unit of Smoothing

    constexpr double plancherLog = 1e-300;
    constexpr double plancherBruit = 1e-30;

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

void RegleGain::repartir() noexcept
{
    std::fill (gainWiener.begin(), gainWiener.end(), 1.0);
    std::fill (gainLisse.begin(), gainLisse.end(), plancherGain);
    std::fill (rapportPrecedent.begin(), rapportPrecedent.end(), 0.0);
}

void RegleGain::calculerParametres (const Reglages& reglages, bool apprisActif) noexcept
{
    const double s = lireReglage (reglages.lissage, iLissage) / 100.0;
    const double Rt = (reglages.adaptatif || apprisActif) ? lireReglage (reglages.reduction, iReduction) : 0.0;
    const double St = (lireReglage (reglages.sensibilite, iSensibilite) - sensibiliteNeutre) * dbParPointSensibilite;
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

namespace
{
    /** One frame's inputs and state for the gain loop. */
    struct EntreesGains
    {
        const double* P;    // this frame's power, K values
        const double* B;    // the noise in use, K values
        double* gamma;      // a-posteriori SNR per bin, -1 where no noise is known
        double* wiener;     // last frame's Wiener gains, updated
        double* precedent;  // last frame's a-posteriori SNR, updated
        double* lisse;      // the gains applied, updated
        size_t K;
        double seuil, mb, g, alpha, rho;
        double E, Eg;  // out: the frame's power before and after the gains (both half-spectra)
    };

    template <typename V> DEBRUITEUR_EN_LIGNE V plusGrand (const V& a, const V& b) noexcept { return a < b ? b : a; }  // as std::max
    template <typename V> DEBRUITEUR_EN_LIGNE V plusPetit (const V& a, const V& b) noexcept { return b < a ? b : a; }  // as std::min

    /** The gain rule over all bins, written once for both instruction sets:
        V is a vector of doubles (two with SSE2, four with AVX2). */
    template <typename V>
    DEBRUITEUR_EN_LIGNE void calculerGains (EntreesGains& e) noexcept
    {
        constexpr size_t W = sizeof (V) / sizeof (double);
        const auto charger = cible::chargerVecteur<V>;

        const size_t K = e.K;
        const double* const P = e.P;
        const double* const B = e.B;
        double* const gamma = e.gamma;
        double* const wiener = e.wiener;
        double* const precedent = e.precedent;
        double* const lisse = e.lisse;
        const double mb = e.mb, seuil = e.seuil, g = e.g, alpha = e.alpha, rho = e.rho;

        for (size_t k = 0; k < K; ++k)
        {
            const double bruit = B[k] * mb;
            const double rapport = std::min (P[k] / bruit, rapportMaximal);
            gamma[k] = bruit > seuil ? rapport : -1.0;
        }

        // Every bin computes both outcomes and keeps one, so that the loop runs
        // straight through; a bin without known noise passes.
        const auto gainCase = [&] (size_t k, double gauche, double droite) noexcept {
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

        // W bins at a time, the same operations as gainCase() in the same
        // order (the choices as selects: written as scalar code, the compiler
        // moves each side of a choice into a branch and gives up vectorising).
        const V zero = V {}, un = zero + 1.0;
        const V minimal = zero + rapportPrioriMinimal, maximal = zero + rapportMaximal, plancher = zero + g;
        size_t k = 1;
        for (; k + W < K; k += W)
        {
            const V gk = charger (gamma + k), gauche = charger (gamma + k - 1), droite = charger (gamma + k + 1);
            const auto connu = gk >= 0.0;
            const V lisse3 = 0.25 * gauche + 0.5 * gk + 0.25 * droite;
            const V gs = ((gauche >= 0.0) & (droite >= 0.0)) ? lisse3 : gk;

            const V gw = charger (wiener + k);
            const V xiDD = plusGrand (alpha * gw * gw * charger (precedent + k) + (1.0 - alpha) * plusGrand (zero, gs - 1.0),
                                      minimal);
            const V xi = plusGrand (gs - sautRapport, xiDD);
            const V G = connu ? xi / (1.0 + xi) : un;
            cible::rangerVecteur (wiener + k, G);
            cible::rangerVecteur (precedent + k, connu ? gk : maximal);
            cible::rangerVecteur (lisse + k, plusPetit (un, plusGrand (charger (lisse + k) * rho, plusGrand (plancher, G))));
        }
        for (; k + 1 < K; ++k)
            gainCase (k, gamma[k - 1], gamma[k + 1]);
        gainCase (K - 1, gamma[K - 2], gamma[K - 2]);

        // Bins 0 and K-1 once, the others twice; four partial sums each.
        double s[4] = { 0.0, 0.0, 0.0, 0.0 }, sg[4] = { 0.0, 0.0, 0.0, 0.0 };
        k = 1;
        for (; k + 4 < K; k += 4)
            for (size_t j = 0; j < 4; ++j)
            {
                s[j] += P[k + j];
                sg[j] += lisse[k + j] * lisse[k + j] * P[k + j];
            }
        double E = (s[0] + s[1]) + (s[2] + s[3]);
        double Eg = (sg[0] + sg[1]) + (sg[2] + sg[3]);
        for (; k + 1 < K; ++k)
        {
            E += P[k];
            Eg += lisse[k] * lisse[k] * P[k];
        }
        e.E = 2.0 * E + P[0] + P[K - 1];
        e.Eg = 2.0 * Eg + lisse[0] * lisse[0] * P[0] + lisse[K - 1] * lisse[K - 1] * P[K - 1];
    }

    void calculerGainsBase (EntreesGains& e) noexcept { calculerGains<cible::VecteurBase> (e); }
#if DEBRUITEUR_DEUX_CIBLES
    DEBRUITEUR_AVX2 void calculerGainsAvx2 (EntreesGains& e) noexcept
    {
        calculerGains<cible::VecteurLarge> (e);
    }
#endif
}

void RegleGain::calculer (const std::vector<double>& puissance, const std::vector<double>& bruitCourant) noexcept
{
    EntreesGains e { puissance.data(), bruitCourant.data(), rapportPosteriori.data(), gainWiener.data(),
                     rapportPrecedent.data(), gainLisse.data(), (size_t) d.nbCases,
                     d.energieFenetre * plancherNegligeable, multiplicateurBruit, plancherGain, facteurDD, relachement,
                     0.0, 0.0 };
    DEBRUITEUR_SELON_CIBLE (calculerGainsAvx2 (e), calculerGainsBase (e));

    sommePuissance = e.E;
    sommePuissanceGain = e.Eg;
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
    // Bins 0 and K-1 once, the others twice.
    const auto K = (size_t) d.nbCases;
    const double* const b = bruit.data();
    double B = 2.0 * sommeCasesInterieures (b, K) + b[0] + b[K - 1];
    B /= (double) d.tailleFft * d.energieFenetre;
    return B > plancherBruit ? 10.0 * std::log10 (B) : rienMesureDb;
}

}  // namespace debruiteur
