#include "engine/RegleGain.h"
#include "engine/Rampe.h"
#include "engine/Cible.h"
#include "engine/SommeCases.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if DEBRUITEUR_DEUX_CIBLES
 #include <immintrin.h>
#endif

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

    // The backward estimate is also held under the frames ahead's ratio
    // averaged across +-12 bins (375 Hz, a few harmonics of any voice) less
    // a margin that grows as the floor deepens: a bin whose noise is
    // under-estimated flickers alone, a voice's harmonics rise together.
    // Without it, such bins open above a deep floor where the causal rule's
    // slow decision holds them (isolated peaks: musical noise).
    constexpr int demiLargeur = 12;
    constexpr double margeParDb = 1.0 / 12.0;  // margin per dB of Reduction above margeDepuisDb
    constexpr double margeDepuisDb = 6.0, margeMax = 1.5;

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

void RegleGain::preparerAvenir (int nbTrames)
{
    const auto K = (size_t) d.nbCases;
    nbAvenir = std::clamp (nbTrames, 1, nbAvenirMax);
    rapportsAvenir.assign ((size_t) nbAvenir * K, 0.0);
    lissesAvenir.assign ((size_t) nbAvenir * K, 0.0);
    largesAvenir.assign ((size_t) nbAvenir * K, 0.0);
    for (auto* v : { &xiRetour, &gainRetour, &rapportRetour, &produitAvenir })
        v->assign (K, 0.0);
    retoursGardes.assign ((size_t) pasRetour * K, 1.0);
    phaseRetour = pasRetour;
    debutAvenir = 0;
    multiplicateurAvenir = -1.0;  // every row to compute at the first call
}

namespace
{
    /** A frame's a-posteriori SNR per bin (-1 where no noise is known), the
        same smoothed across three bins, and averaged across 2 demiLargeur + 1
        (fewer at the ends; a bin without known noise counts as 0). */
    void rapportsDe (const double* P, const double* B, size_t K, double mb, double seuil, double* gamma, double* lisse,
                     double* large) noexcept
    {
        for (size_t k = 0; k < K; ++k)
        {
            const double bruit = B[k] * mb;
            const double rapport = std::min (P[k] / bruit, rapportMaximal);
            gamma[k] = bruit > seuil ? rapport : -1.0;
        }
        const auto lisser = [gamma] (size_t k, double gauche, double droite) noexcept {
            const double lisse3 = 0.25 * gauche + 0.5 * gamma[k] + 0.25 * droite;
            return ((gauche >= 0.0) & (droite >= 0.0)) ? lisse3 : gamma[k];
        };
        lisse[0] = lisser (0, gamma[1], gamma[1]);
        for (size_t k = 1; k + 1 < K; ++k)
            lisse[k] = lisser (k, gamma[k - 1], gamma[k + 1]);
        lisse[K - 1] = lisser (K - 1, gamma[K - 2], gamma[K - 2]);

        // A running sum, the window sliding one bin at a time.
        const size_t h = std::min ((size_t) demiLargeur, K - 1);
        double somme = 0.0;
        for (size_t k = 0; k < h; ++k)
            somme += std::max (0.0, gamma[k]);
        for (size_t k = 0; k < K; ++k)
        {
            if (k + h < K)
                somme += std::max (0.0, gamma[k + h]);
            if (k > h)
                somme -= std::max (0.0, gamma[k - h - 1]);
            const size_t debut = k > h ? k - h : 0, fin = std::min (K, k + h + 1);
            large[k] = std::max (0.0, somme) / (double) (fin - debut);
        }
    }
}

namespace
{
    /** One step of the backward decision-directed run: from the state the
        frame after left (gain, ratio) to this frame's estimate `xi` and
        state, bin by bin; V is a vector of doubles (as in calculerGains). */
    template <typename V>
    DEBRUITEUR_EN_LIGNE void remonterTrame (const double* gamma, const double* gs, double* xiR, double* gR, double* rR,
                                            size_t K, double alpha) noexcept
    {
        constexpr size_t W = sizeof (V) / sizeof (double);
        const auto charger = cible::chargerVecteur<V>;
        const V zero = V {}, un = zero + 1.0, minimal = zero + rapportPrioriMinimal, maximal = zero + rapportMaximal;
        size_t k = 0;
        for (; k + W <= K; k += W)
        {
            const V g = charger (gR + k), r = charger (rR + k), s = charger (gs + k), ga = charger (gamma + k);
            const V xi = plusGrand (alpha * g * g * r + (1.0 - alpha) * plusGrand (zero, s - 1.0), minimal);
            const V xs = plusGrand (s - sautRapport, xi);
            const auto connu = ga >= 0.0;
            cible::rangerVecteur (xiR + k, xi);
            cible::rangerVecteur (gR + k, connu ? xs / (1.0 + xs) : un);
            cible::rangerVecteur (rR + k, connu ? ga : maximal);
        }
        for (; k < K; ++k)
        {
            const double xi = std::max (alpha * gR[k] * gR[k] * rR[k] + (1.0 - alpha) * std::max (0.0, gs[k] - 1.0),
                                        rapportPrioriMinimal);
            const double xs = std::max (gs[k] - sautRapport, xi);
            const bool connu = gamma[k] >= 0.0;
            xiR[k] = xi;
            gR[k] = connu ? xs / (1.0 + xs) : 1.0;
            rR[k] = connu ? gamma[k] : rapportMaximal;
        }
    }

    /** Square roots in place, as std::sqrt gives them (correctly rounded), several at a time. */
    void racinesBase (double* x, size_t K) noexcept
    {
        size_t k = 0;
#if DEBRUITEUR_DEUX_CIBLES
        for (; k + 2 <= K; k += 2)
            _mm_storeu_pd (x + k, _mm_sqrt_pd (_mm_loadu_pd (x + k)));
#endif
        for (; k < K; ++k)
            x[k] = std::sqrt (x[k]);
    }
#if DEBRUITEUR_DEUX_CIBLES
    DEBRUITEUR_AVX2 void racinesAvx2 (double* x, size_t K) noexcept
    {
        size_t k = 0;
        for (; k + 4 <= K; k += 4)
            _mm256_storeu_pd (x + k, _mm256_sqrt_pd (_mm256_loadu_pd (x + k)));
        for (; k < K; ++k)
            x[k] = std::sqrt (x[k]);
    }
#endif

    /** The last frame's state: its own maximum-likelihood estimate. */
    template <typename V>
    DEBRUITEUR_EN_LIGNE void partirTrame (const double* gamma, const double* gs, double* gR, double* rR, size_t K) noexcept
    {
        constexpr size_t W = sizeof (V) / sizeof (double);
        const auto charger = cible::chargerVecteur<V>;
        const V zero = V {}, un = zero + 1.0, minimal = zero + rapportPrioriMinimal, maximal = zero + rapportMaximal;
        size_t k = 0;
        for (; k + W <= K; k += W)
        {
            const V ga = charger (gamma + k);
            const V xi = plusGrand (charger (gs + k) - 1.0, minimal);
            const auto connu = ga >= 0.0;
            cible::rangerVecteur (gR + k, connu ? xi / (1.0 + xi) : un);
            cible::rangerVecteur (rR + k, connu ? ga : maximal);
        }
        for (; k < K; ++k)
        {
            const double xi = std::max (gs[k] - 1.0, rapportPrioriMinimal);
            const bool connu = gamma[k] >= 0.0;
            gR[k] = connu ? xi / (1.0 + xi) : 1.0;
            rR[k] = connu ? gamma[k] : rapportMaximal;
        }
    }

    /** The backward estimates kept (rows 0 to nbRetours - 1, one per frame
        from this one) each held under the look-ahead's own estimate for
        its frame (the mean of the smoothed ratios from that frame to the
        last, less one: the non-causal maximum-likelihood estimate). The
        backward run alone carries a voice's level into the pause before
        it, and a noise's flicker into the frames before that; the mean over
        the frames ahead does not. */
    template <typename V>
    DEBRUITEUR_EN_LIGNE void bornerRetours (const double* const* lisses, const double* const* larges, int n, double* retours,
                                            int nbRetours, size_t K, double marge) noexcept
    {
        constexpr size_t W = sizeof (V) / sizeof (double);
        const auto charger = cible::chargerVecteur<V>;
        const V zero = V {}, minimal = zero + rapportPrioriMinimal;
        size_t k = 0;
        for (; k + W <= K; k += W)
        {
            V somme = charger (lisses[0] + k), sommeLarge = charger (larges[0] + k);
            for (int i = 1; i < n; ++i)
            {
                somme += charger (lisses[i] + k);
                sommeLarge += charger (larges[i] + k);
            }
            for (int j = 0; j < nbRetours; ++j)
            {
                double* const r = retours + (size_t) j * K + k;
                const double nb = (double) (n - j);
                const V borne = plusPetit (somme / nb - 1.0, sommeLarge / nb - marge);
                cible::rangerVecteur (r, plusPetit (charger (r), plusGrand (borne, minimal)));
                somme -= charger (lisses[j] + k);
                sommeLarge -= charger (larges[j] + k);
            }
        }
        for (; k < K; ++k)
        {
            double somme = lisses[0][k], sommeLarge = larges[0][k];
            for (int i = 1; i < n; ++i)
            {
                somme += lisses[i][k];
                sommeLarge += larges[i][k];
            }
            for (int j = 0; j < nbRetours; ++j)
            {
                double& r = retours[(size_t) j * K + k];
                const double nb = (double) (n - j);
                const double borne = std::min (somme / nb - 1.0, sommeLarge / nb - marge);
                r = std::min (r, std::max (borne, rapportPrioriMinimal));
                somme -= lisses[j][k];
                sommeLarge -= larges[j][k];
            }
        }
    }

    /** This frame's forward estimate from the frames before, times the
        backward one (`xiB`), into `produit`. */
    template <typename V>
    DEBRUITEUR_EN_LIGNE void avancerTrame (const double* gs, const double* wiener, const double* precedent, const double* xiB,
                                           double* produit, size_t K, double alpha) noexcept
    {
        constexpr size_t W = sizeof (V) / sizeof (double);
        const auto charger = cible::chargerVecteur<V>;
        const V zero = V {}, minimal = zero + rapportPrioriMinimal;
        size_t k = 0;
        for (; k + W <= K; k += W)
        {
            const V gw = charger (wiener + k);
            const V xi = plusGrand (alpha * gw * gw * charger (precedent + k) + (1.0 - alpha) * plusGrand (zero, charger (gs + k) - 1.0),
                                    minimal);
            cible::rangerVecteur (produit + k, xi * charger (xiB + k));
        }
        for (; k < K; ++k)
        {
            const double xi = std::max (alpha * wiener[k] * wiener[k] * precedent[k] + (1.0 - alpha) * std::max (0.0, gs[k] - 1.0),
                                        rapportPrioriMinimal);
            produit[k] = xi * xiB[k];
        }
    }

    /** The gain from the combined estimate (in `xi`), then the floor and the release. */
    template <typename V>
    DEBRUITEUR_EN_LIGNE void finirTrame (const double* gamma, const double* gs, const double* xiDD, double* wiener, double* precedent,
                                         double* posteriori, double* lisse, size_t K, double g, double rho) noexcept
    {
        constexpr size_t W = sizeof (V) / sizeof (double);
        const auto charger = cible::chargerVecteur<V>;
        const V zero = V {}, un = zero + 1.0, maximal = zero + rapportMaximal, plancher = zero + g;
        size_t k = 0;
        for (; k + W <= K; k += W)
        {
            const V ga = charger (gamma + k);
            const V xi = plusGrand (charger (gs + k) - sautRapport, charger (xiDD + k));
            const auto connu = ga >= 0.0;
            const V G = connu ? xi / (1.0 + xi) : un;
            cible::rangerVecteur (wiener + k, G);
            cible::rangerVecteur (precedent + k, connu ? ga : maximal);
            cible::rangerVecteur (posteriori + k, ga);
            cible::rangerVecteur (lisse + k, plusPetit (un, plusGrand (charger (lisse + k) * rho, plusGrand (plancher, G))));
        }
        for (; k < K; ++k)
        {
            const double xi = std::max (gs[k] - sautRapport, xiDD[k]);
            const bool connu = gamma[k] >= 0.0;
            const double G = connu ? xi / (1.0 + xi) : 1.0;
            wiener[k] = G;
            precedent[k] = connu ? gamma[k] : rapportMaximal;
            posteriori[k] = gamma[k];
            lisse[k] = std::min (1.0, std::max (lisse[k] * rho, std::max (g, G)));
        }
    }

    /** The non-causal rule's vector passes over one frame, written once for both instruction sets. */
    struct PassesAvenir
    {
        const double* const* gammas;  // per frame i = 0..n-1, K each
        const double* const* lisses;
        const double* const* larges;
        double *xiR, *gR, *rR;  // the backward run's state
        double* retours;        // the backward estimates kept, one row of K per frame from this one
        int nbRetours;          // rows of `retours` to fill; 0: no backward run at this frame
        const double* retour;   // this frame's backward estimate (after the run, when there is one)
        double *produit, *wiener, *precedent, *posteriori, *lisse;
        size_t K;
        int n;
        double alpha, g, rho;
        double marge;  // subtracted from the ratio averaged across bins, for the bound of the backward estimate
    };

    template <typename V>
    DEBRUITEUR_EN_LIGNE void passerAvenir (const PassesAvenir& p) noexcept
    {
        const size_t K = p.K;
        if (p.nbRetours > 0)
        {
            // From the last frame, which starts from its own maximum-likelihood
            // estimate, back to this one; the frames nearest this one keep theirs.
            partirTrame<V> (p.gammas[p.n - 1], p.lisses[p.n - 1], p.gR, p.rR, K);
            for (int i = p.n - 2; i >= 0; --i)
            {
                remonterTrame<V> (p.gammas[i], p.lisses[i], p.xiR, p.gR, p.rR, K, p.alpha);
                if (i < p.nbRetours)
                    std::copy (p.xiR, p.xiR + K, p.retours + (size_t) i * K);
            }
            bornerRetours<V> (p.lisses, p.larges, p.n, p.retours, p.nbRetours, K, p.marge);
        }

        // Their geometric mean: an onset seen from the frames after it opens
        // the gain early, but a flicker of noise in either direction is
        // damped by the other (their arithmetic mean lets the larger through).
        avancerTrame<V> (p.lisses[0], p.wiener, p.precedent, p.retour, p.produit, K, p.alpha);
        if (p.n > 1)
            DEBRUITEUR_SELON_CIBLE (racinesAvx2 (p.produit, K), racinesBase (p.produit, K));
        finirTrame<V> (p.gammas[0], p.lisses[0], p.produit, p.wiener, p.precedent, p.posteriori, p.lisse, K, p.g, p.rho);
    }

    void passerAvenirBase (const PassesAvenir& p) noexcept { passerAvenir<cible::VecteurBase> (p); }
#if DEBRUITEUR_DEUX_CIBLES
    DEBRUITEUR_AVX2 void passerAvenirAvx2 (const PassesAvenir& p) noexcept
    {
        passerAvenir<cible::VecteurLarge> (p);
    }
#endif
}

void RegleGain::calculerAvecAvenir (const double* const* puissances, const double* const* bruits, int nbTrames,
                                    int nouvelles) noexcept
{
    const auto K = (size_t) d.nbCases;
    const int n = std::clamp (nbTrames, 1, nbAvenir);
    const double seuil = d.energieFenetre * plancherNegligeable, mb = multiplicateurBruit;
    const double g = plancherGain, alpha = facteurDD, rho = relachement;

    // The frames' ratios are kept from one call to the next, which sees the
    // same frames one place on: only the newest is computed, unless the
    // noise's multiplier moved or the caller says more are new.
    const auto rang = [&] (int i) { return (size_t) ((debutAvenir + i) % n) * K; };
    const bool recommencer = nouvelles >= n || mb != multiplicateurAvenir || n != nbTramesAvenir;
    if (recommencer)
    {
        debutAvenir = 0;
        for (int i = 0; i < n; ++i)
            rapportsDe (puissances[i], bruits[i], K, mb, seuil, rapportsAvenir.data() + rang (i), lissesAvenir.data() + rang (i),
                        largesAvenir.data() + rang (i));
        multiplicateurAvenir = mb;
        nbTramesAvenir = n;
    }
    else
    {
        debutAvenir = (debutAvenir + 1) % n;
        for (int i = n - std::max (1, nouvelles); i < n; ++i)
            rapportsDe (puissances[i], bruits[i], K, mb, seuil, rapportsAvenir.data() + rang (i), lissesAvenir.data() + rang (i),
                        largesAvenir.data() + rang (i));
    }

    // Backwards from the last frame to this one, forwards from the frames
    // before, both together, then the same floor and release.
    std::array<const double*, nbAvenirMax> gammas {}, lisses {}, larges {};
    for (int i = 0; i < n; ++i)
    {
        gammas[(size_t) i] = rapportsAvenir.data() + rang (i);
        lisses[(size_t) i] = lissesAvenir.data() + rang (i);
        larges[(size_t) i] = largesAvenir.data() + rang (i);
    }
    const double marge = std::clamp ((reductionLissee - margeDepuisDb) * margeParDb, 0.0, margeMax);
    // One backward run serves the next few frames, each from its own row:
    // every frame still sees at least n - pasRetour frames ahead of it (with
    // one frame alone, the forward estimate is taken as it is: the row of 1).
    const bool courir = n > 1 && (phaseRetour >= std::min (pasRetour, n - 1) || recommencer);
    if (courir)
        phaseRetour = 0;
    const PassesAvenir passes { gammas.data(), lisses.data(), larges.data(), xiRetour.data(), gainRetour.data(), rapportRetour.data(),
                                retoursGardes.data(), courir ? std::min (pasRetour, n - 1) : 0,
                                retoursGardes.data() + (size_t) phaseRetour * K,
                                produitAvenir.data(), gainWiener.data(), rapportPrecedent.data(), rapportPosteriori.data(),
                                gainLisse.data(), K, n, alpha, g, rho, marge };
    ++phaseRetour;
    DEBRUITEUR_SELON_CIBLE (passerAvenirAvx2 (passes), passerAvenirBase (passes));

    const double* const P = puissances[0];
    double E = 0.0, Eg = 0.0;
    for (size_t k = 0; k < K; ++k)
    {
        const double w = (k == 0 || k == K - 1) ? 1.0 : 2.0;
        E += w * P[k];
        Eg += w * gainLisse[k] * gainLisse[k] * P[k];
    }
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
    // Bins 0 and K-1 once, the others twice.
    const auto K = (size_t) d.nbCases;
    const double* const b = bruit.data();
    double B = 2.0 * sommeCasesInterieures (b, K) + b[0] + b[K - 1];
    B /= (double) d.tailleFft * d.energieFenetre;
    return B > plancherBruit ? 10.0 * std::log10 (B) : rienMesureDb;
}

}  // namespace debruiteur
