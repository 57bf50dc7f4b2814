#include "engine/SuiviRapide.h"
#include "engine/Cible.h"
#include "engine/Silence.h"
#include "engine/SommeCases.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

    // The wide view of voice: the power over a band of bins and a few frames
    // set against the mean noise over the same band. A voice's harmonics and
    // their skirts rise there together and are kept out of the estimate as a
    // whole, where the per-bin probability lets the weak ones in; a rise over
    // most of the spectrum at once is the noise's, and left to the per-bin
    // probability.
    constexpr double constanteContexte = 0.024;       // s, average of the power over frames
    constexpr double constanteTenue = 0.05;           // s, how long the view holds the voice after it
    constexpr double seuilContexteDb = 2.5;           // band power over the mean noise that is voice
    constexpr double largeurBande = 400.0;            // Hz, band width of the view
    constexpr double zoneMorteDb = 1.0;               // the whole spectrum's ratio may stray this far before the estimate follows it
    constexpr double borneRatio = 2.0;                // a band's ratio counts at most this much over the margin: voice's skirts weigh little
    constexpr double partEcartConstante = 0.5;        // share of the stray taken up per frame
    constexpr double vitesseMaxDb = 30.0;             // dB/s at most up: a sudden rise may still be a voice starting
    constexpr double vitesseBaisseDb = 15.0;          // dB/s at most down: a sound dying away is not the noise falling
    constexpr double dureeVueMax = 0.25;              // s a band may be taken for voice in one go: longer is noise that rose

    constexpr double dureeChauffe = 0.176;             // s of running mean before the first estimate (22 frames at 8 ms)
    constexpr double plancherEstimation = 1e-14;       // per window energy: floor under the tracked noise
    constexpr double exposantNegligeable = 700.0;      // exp (-700) is below every double's step from 1
    constexpr int tramesIgnoreesApresRemise = 4;       // frames whose input buffer is partly empty
    constexpr size_t largeurMax = 4;                   // doubles in the widest vector

    /** The integer vector of the same width as V, for the exponential's bit work. */
    template <typename V> struct Entiers;
    template <> struct Entiers<cible::VecteurBase> { typedef uint64_t Type __attribute__ ((vector_size (16))); };
#if DEBRUITEUR_DEUX_CIBLES
    template <> struct Entiers<cible::VecteurLarge> { typedef uint64_t Type __attribute__ ((vector_size (32))); };
#endif

    /** exp (-e) for 0 <= e <= 700, to about 1e-11 relative: 2^n times a
        polynomial on the remainder, in plain vector arithmetic, so that
        every width gives the same bits (the library's exp is scalar). */
    template <typename V>
    DEBRUITEUR_EN_LIGNE V expNegatif (V e) noexcept
    {
        using Vi = typename Entiers<V>::Type;
        constexpr double log2e = 1.4426950408889634;
        constexpr double ln2 = 0.6931471805599453;
        constexpr double arrondi = 6755399441055744.0;  // 1.5 x 2^52: adding it rounds to an integer
        const V x = -e * log2e;
        const V t = x + arrondi;
        const V n = t - arrondi;
        const V g = (x - n) * ln2;                      // in [-ln2 / 2, ln2 / 2]

        V q = V {} + 1.0 / 362880.0;
        for (const double c : { 1.0 / 40320.0, 1.0 / 5040.0, 1.0 / 720.0, 1.0 / 120.0, 1.0 / 24.0, 1.0 / 6.0, 0.5, 1.0, 1.0 })
            q = q * g + c;

        Vi bitsT, bitsQ, bitsArrondi;
        const V vArrondi = V {} + arrondi;
        std::memcpy (&bitsT, &t, sizeof (t));
        std::memcpy (&bitsQ, &q, sizeof (q));
        std::memcpy (&bitsArrondi, &vArrondi, sizeof (vArrondi));
        bitsQ += (bitsT - bitsArrondi) << 52;           // times 2^n (n >= -1010 keeps it a normal number), in wrapping unsigned arithmetic
        V r;
        std::memcpy (&r, &bitsQ, sizeof (r));
        return r;
    }
}

void SuiviRapide::preparer (const Decoupage& decoupage)
{
    d = decoupage;
    const auto K = (size_t) d.nbCases;
    casesVecteurs = (K + largeurMax - 1) / largeurMax * largeurMax;
    const size_t Kv = casesVecteurs;

    // The vectors run past K to a whole number of vectors; the extra values
    // are worked on like the others and never read back.
    bruitEstime.assign (K, 0.0);
    for (auto* v : { &bruitMoyen, &presenceLissee, &lisse, &lisseRapide, &minFenetre, &minHistorique, &contexte, &voixLarge })
        v->assign (Kv, 0.0);
    cumulContexte.assign (K + 1, 0.0);
    cumulBruit.assign (K + 1, 0.0);
    dureeVue.assign (K, 0);
    ratioBande.assign (K, 0.0);
    presence.assign (Kv + 2, 0.0);
    historique.assign (Kv * nbSousFenetres, 0.0);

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
    alphaContexte = std::exp (-T / constanteContexte);
    alphaTenue = std::exp (-T / constanteTenue);
    seuilContexte = std::pow (10.0, seuilContexteDb / 10.0);
    const double largeurCase = d.pasHz();
    ecartHaut = std::pow (10.0, zoneMorteDb / 10.0);
    ecartBas = 1.0 / ecartHaut;
    partEcart = partEcartConstante;
    pasMax = std::pow (10.0, vitesseMaxDb * T / 10.0);
    pasMinBaisse = std::pow (10.0, -vitesseBaisseDb * T / 10.0);
    ratioBorne = borneRatio * marge;
    tramesVueMax = std::max<int32_t> (1, (int32_t) std::lround (dureeVueMax / T));
    demiBande = std::max<int32_t> (1, (int32_t) std::lround (0.5 * largeurBande / largeurCase));
    tramesSousFenetre = std::max<int32_t> (1, (int32_t) std::lround (dureeSousFenetre / T));
    trameChauffe = std::max<int32_t> (1, (int32_t) std::lround (dureeChauffe / T));
    seuilPuissanceNulle = (double) d.nbCases * d.energieFenetre * puissanceSilence;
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
        contexte[k] = spectre[k] / marge;
        voixLarge[k] = 0.0;
        dureeVue[k] = 0;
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
        return;  // silence freezes the estimate

    // The power smoothed across three bins (mirrored at the ends): the
    // zero-padded frame's neighbouring bins are strongly correlated anyway,
    // and the probability is then less fooled by one bin's random dip.
    double* const Y = lisse.data();
    Y[0] = 0.5 * P[0] + 0.5 * P[1];
    for (size_t k = 1; k + 1 < K; ++k)
        Y[k] = 0.25 * P[k - 1] + 0.5 * P[k] + 0.25 * P[k + 1];
    Y[K - 1] = 0.5 * P[K - 1] + 0.5 * P[K - 2];

    if (nonInitialise)
    {
        // Warm-up: a running mean of the first frames, taken as the noise.
        double* const moyen = bruitMoyen.data();
        double* const rapide = lisseRapide.data();
        const double a = 1.0 - 1.0 / (compteChauffe + 1);
        for (size_t k = 0; k < K; ++k)
            if (std::isfinite (Y[k]))
                contexte[k] = rapide[k] = moyen[k] = a * moyen[k] + (1.0 - a) * Y[k];
        if (++compteChauffe < trameChauffe)
            return;

        for (size_t k = 0; k < K; ++k)
            bruitEstime[k] = marge * std::max (moyen[k], plancher);
        nonInitialise = false;
        return;
    }

    voirLarge (Y);

#if DEBRUITEUR_DEUX_CIBLES
    if (cible::avx2())
        suivreAvx2 (Y);
    else
#endif
        suivreBase (Y);
}

void SuiviRapide::voirLarge (const double* Y) noexcept
{
    const auto K = (size_t) d.nbCases;
    double* const c = contexte.data();
    const double* const moyen = bruitMoyen.data();
    double* const sc = cumulContexte.data();
    double* const sb = cumulBruit.data();

    sc[0] = sb[0] = 0.0;
    for (size_t k = 0; k < K; ++k)
    {
        if (std::isfinite (Y[k]))
            c[k] = alphaContexte * c[k] + (1.0 - alphaContexte) * Y[k];
        sc[k + 1] = sc[k] + c[k];
        sb[k + 1] = sb[k] + std::max (moyen[k], plancher);
    }

    // Each band's power over its mean noise, set against the same ratio
    // averaged over the whole spectrum: a rise everywhere at once lifts that
    // average too, a voice's few bands hardly do.
    const auto w = (size_t) demiBande;
    double* const r = ratioBande.data();
    double somme = 0.0;
    for (size_t k = 0; k < K; ++k)
    {
        const size_t a = k > w ? k - w : 0, b = std::min (K, k + w + 1);
        r[k] = (sc[b] - sc[a]) / (sb[b] - sb[a]);
        somme += std::isfinite (r[k]) ? r[k] : 0.0;
    }
    const double seuil = seuilContexte * std::max (1.0, somme / (double) K);

    double* const v = voixLarge.data();
    double sommeBruit = 0.0;
    size_t nbBruit = 0;
    for (size_t k = 0; k < K; ++k)
    {
        dureeVue[k] = r[k] > seuil ? dureeVue[k] + 1 : 0;
        v[k] = r[k] > seuil && dureeVue[k] <= tramesVueMax ? 1.0 : alphaTenue * v[k];
        if (r[k] <= seuil)
        {
            sommeBruit += std::min (r[k], ratioBorne);
            ++nbBruit;
        }
    }

    // The bands without voice all moved the same way: the noise's level
    // changed as a whole, and the whole estimate goes part of the way at once.
    if (nbBruit > 0)
    {
        const double ecart = sommeBruit / (double) nbBruit / marge;
        const double voulu = ecart > ecartHaut ? std::pow (ecart / ecartHaut, partEcart)
                           : ecart < ecartBas ? std::pow (ecart / ecartBas, partEcart) : 1.0;
        const double pas = std::clamp (voulu, pasMinBaisse, pasMax);
        if (pas != 1.0)
            for (size_t k = 0; k < K; ++k)
                bruitMoyen[k] *= pas;
    }
}

template <typename V>
DEBRUITEUR_EN_LIGNE void SuiviRapide::suivreAvec (const double* Y) noexcept
{
    constexpr size_t W = sizeof (V) / sizeof (double);
    const auto charger = cible::chargerVecteur<V>;
    const auto K = (size_t) d.nbCases;
    const size_t Kv = casesVecteurs;
    const auto tous = [] (double x) noexcept { return V {} + x; };
    const auto fini = [] (const V& v) noexcept { return (v - v) == 0.0; };  // neither infinite nor NaN

    double* const moyen = bruitMoyen.data();
    double* const rapide = lisseRapide.data();

    // The recent minimum of the fast average, per sub-window and over the last ones.
    double* const minF = minFenetre.data();
    const bool nouvelleSousFenetre = compteSousFenetre == 0;
    for (size_t c = 0; c < Kv; c += W)
    {
        const V y = charger (Y + c);
        V r = charger (rapide + c);
        r = fini (y) ? betaRapide * r + (1.0 - betaRapide) * y : r;
        cible::rangerVecteur (rapide + c, r);
        const V m = charger (minF + c);
        cible::rangerVecteur (minF + c, nouvelleSousFenetre ? r : (r < m ? r : m));
    }
    if (++compteSousFenetre == tramesSousFenetre)
    {
        std::copy (minF, minF + Kv, historique.begin() + (std::ptrdiff_t) ((size_t) indexHistorique * Kv));
        indexHistorique = (indexHistorique + 1) % nbSousFenetres;
        nbMinima = std::min (nbMinima + 1, nbSousFenetres);
        std::fill (minHistorique.begin(), minHistorique.end(), DBL_MAX);
        for (int slot = 0; slot < nbMinima; ++slot)
        {
            const double* const h = historique.data() + (size_t) slot * Kv;
            for (size_t k = 0; k < Kv; ++k)
                minHistorique[k] = std::min (minHistorique[k], h[k]);
        }
        compteSousFenetre = 0;
    }

    // The probability that each bin holds more than noise, from the
    // likelihood ratio with fixed priors against the last estimate; a power
    // that is not a number counts as busy.
    double* const p = presence.data() + 1;
    const V vPlancher = tous (plancher);
    for (size_t c = 0; c < Kv; c += W)
    {
        V bruit = charger (moyen + c);
        bruit = bruit < vPlancher ? vPlancher : bruit;
        const V e = charger (Y + c) / bruit * exposant;
        const V borne = tous (exposantNegligeable);
        const V probable = 1.0 / (1.0 + rapportVraisemblance * expNegatif (e < borne ? e : borne));
        cible::rangerVecteur (p + c, e < borne ? probable : tous (1.0));
    }
    p[-1] = p[0];
    p[K] = p[K - 1];

    double* const lissee = presenceLissee.data();
    const double* const minH = minHistorique.data();
    const double aB = alphaBruit, aP = alphaPresence;
    const bool avecPlancher = nbMinima == nbSousFenetres;
    const V plafond = tous (presencePlafond);

    for (size_t c = 0; c < Kv; c += W)
    {
        // Voice where the bin or a neighbour looks like voice.
        const V gauche = charger (p + c - 1), centre = charger (p + c), droite = charger (p + c + 1);
        V q = gauche < centre ? centre : gauche;
        q = q < droite ? droite : q;

        // A bin busy for too long is noise that rose: keep some of it coming in.
        const V l = aP * charger (lissee + c) + (1.0 - aP) * q;
        cible::rangerVecteur (lissee + c, l);
        q = ((l > plafond) & (plafond < q)) ? plafond : q;

        // Voice where the bins around and the last frames say so, whatever
        // the cap: its weak harmonics stay out of the estimate.
        const V vue = charger (voixLarge.data() + c);
        q = q < vue ? vue : q;

        // The expected noise power given the observation, averaged in; a
        // broken power leaves the estimate as it was.
        const V y = charger (Y + c);
        const V ancien = charger (moyen + c);
        const V bruit = ancien < vPlancher ? vPlancher : ancien;
        const V attendu = (1.0 - q) * y + q * bruit;
        V m = aB * bruit + (1.0 - aB) * attendu;
        if (avecPlancher)
        {
            const V h = charger (minH + c), f = charger (minF + c);
            const V recent = facteurMinimum * (f < h ? f : h);
            m = m < recent ? recent : m;
        }
        cible::rangerVecteur (moyen + c, fini (y) ? m : ancien);
    }

    for (size_t k = 0; k < K; ++k)
        bruitEstime[k] = marge * moyen[k];
}

void SuiviRapide::suivreBase (const double* Y) noexcept { suivreAvec<cible::VecteurBase> (Y); }

#if DEBRUITEUR_DEUX_CIBLES
DEBRUITEUR_AVX2 void SuiviRapide::suivreAvx2 (const double* Y) noexcept { suivreAvec<cible::VecteurLarge> (Y); }
#endif

} // namespace debruiteur
