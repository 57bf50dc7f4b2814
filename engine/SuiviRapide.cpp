#include "engine/SuiviRapide.h"
#include "engine/Cible.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numeric>

namespace debruiteur
{

namespace
{
    // The method's constants, given as times so that they mean the same at
    // every hop. The average is slower than the published 0.8 per 16 ms hop
    // (0.95 per 8 ms): the faster one wavers enough on a steady noise to cost
    // SNR at every Reduction, and the level step below follows what it
    // would have. The smoothing of the probability is the published 0.9 per
    // 16 ms hop.
    constexpr double constanteBruit = 0.156;     // s, average of the expected noise power
    constexpr double constantePresence = 0.152;  // s, smoothing of the presence probability
    constexpr double rsbAPrioriDb = 15.0;        // fixed a priori SNR when more than noise is present
    constexpr double presenceAPriori = 0.5;      // fixed prior probability of presence
    // Cap on a bin that has looked busy too long. The published 0.99 lets a
    // babble of voices, busy in every bin, creep into the estimate and the
    // voice with it; a noise that really rose is the level step's.
    constexpr double plafondPresence = 0.999;
    // The estimate handed on: the tracked mean, whose average of a steady
    // noise still wavers by about 0.5 dB per bin, averaged again over a
    // second. It keeps within a few dB of the mean, closer above than below
    // (an estimate too high takes voice with it, and lags a fall), and moves
    // with the mean when the whole spectrum's level steps.
    constexpr double constanteLente = 1.0;   // s, slow average of the tracked mean
    constexpr double lentAuDessusDb = 1.0;   // it stays at most this far above the mean
    constexpr double lentAuDessousDb = 2.0;  // and this far below it
    constexpr double margeDb = 0.8;          // the estimate handed on, over the tracked mean: the
                                             // probability holds back more of the high values than of the
                                             // low ones, which leaves the mean that much under the noise

    // The wide view of voice: the power over a band of bins and a few frames
    // set against the mean noise over the same band. A voice's harmonics and
    // their skirts rise there together and are kept out of the estimate as a
    // whole, where the per-bin probability lets the weak ones in; a rise of
    // the bands' lower quartile is the noise's level, and moves the whole
    // estimate.
    constexpr double constanteContexte = 0.024;  // s, average of the power over frames
    constexpr double constanteTenue = 0.05;      // s, how long the view holds the voice after it
    constexpr double seuilContexteDb = 2.5;      // band power over the noise's level that is voice
    constexpr double largeurBande = 400.0;       // Hz, band width of the view
    // The noise's level over the spectrum: the lower quartile of the bands'
    // ratios (a voice lifts a few bands, a noise's change all of them), over
    // the bands that hold the noise's power. When those are too few (mains
    // hum alone, a babble whose power lies in the voice's own bands) there
    // is no such level, and a voice over them would pass for one.
    constexpr double quantileNiveau = 0.25;
    constexpr double biaisQuartile = 0.85;      // the lower quartile of a steady noise's ratios, over the mean
    constexpr double bandeUtileDb = -30.0;      // a band holds the noise's power within this of the mean band
    constexpr double partBandesUtiles = 0.25;   // share of the bands that must hold it
    constexpr double zoneMorteDb = 0.5;         // the level may stray this far before the estimate follows it
    constexpr double partEcartConstante = 0.5;  // share of the stray taken up per frame
    constexpr double vitesseMaxDb = 30.0;       // dB/s at most up: a sudden rise may still be a voice starting
    constexpr double vitesseBaisseDb = 15.0;    // dB/s at most down: a sound dying away is not the noise falling
    constexpr double dureeVueMax = 0.25;        // s a band may be taken for voice in one go: longer is noise that rose

    // A burst of the noise itself: nearly every band that holds the noise's
    // power risen by about as much within one frame, where a voice lifts
    // its own bands, and by far more in its formants than elsewhere. The
    // gain rule would take the rise for a voice starting, so the estimate
    // handed on takes it at once, for as long as it lasts, and the tracking
    // stands still meanwhile; a rise that lasts longer is the noise's
    // level, left to the level step.
    constexpr double entreeBouffeeDb = 3.0;   // a band's power over the estimate that starts a burst
    constexpr double sortieBouffeeDb = 1.5;   // and that keeps it going
    constexpr double partBouffee = 0.8;       // share of the bands holding the noise's power that must be that high
    constexpr double dureeBouffeeMax = 0.08;  // s a burst lasts at most
    constexpr double ecartBouffeeDb = 6.0;    // at most this from the lowest of those bands to the as many highest

    constexpr size_t bandesNiveauMin = 4;   // fewer bands say nothing of a level
    constexpr size_t bandesNiveauMax = 32;  // more say no more

    constexpr double dureeChauffe = 0.176;         // s of running mean before the first estimate (22 frames at 8 ms)
    constexpr double plancherEstimation = 1e-14;   // per window energy: floor under the tracked noise
    constexpr double exposantNegligeable = 700.0;  // exp (-700) is below every double's step from 1
    constexpr size_t largeurMax = 4;               // doubles in the widest vector

    /** The integer vector of the same width as V, for the exponential's bit work. */
    template <typename V> struct Entiers;
    template <> struct Entiers<cible::VecteurBase>
    {
        typedef uint64_t Type __attribute__ ((vector_size (16)));
    };
#if DEBRUITEUR_DEUX_CIBLES
    template <> struct Entiers<cible::VecteurLarge>
    {
        typedef uint64_t Type __attribute__ ((vector_size (32)));
    };
#endif

    /** exp (-e) for 0 <= e <= 700, to about 5e-5 relative (a probability
        needs no more): 2^n times a polynomial on the remainder, in plain
        vector arithmetic, so that every width gives the same bits (the
        library's exp is scalar). */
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
        const V g = (x - n) * ln2;  // in [-ln2 / 2, ln2 / 2]

        // The degree-4 Taylor polynomial by powers of g (Estrin's scheme):
        // short chains the processor runs side by side, where Horner's rule
        // would wait on four in a row.
        const V g2 = g * g;
        const V q = (g + 1.0) + g2 * (g * (1.0 / 6.0) + 0.5) + (g2 * g2) * (1.0 / 24.0);

        Vi bitsT, bitsQ, bitsArrondi;
        const V vArrondi = V {} + arrondi;
        std::memcpy (&bitsT, &t, sizeof (t));
        std::memcpy (&bitsQ, &q, sizeof (q));
        std::memcpy (&bitsArrondi, &vArrondi, sizeof (vArrondi));
        bitsQ += (bitsT - bitsArrondi) << 52;  // times 2^n (n >= -1010 keeps it a normal number), in wrapping unsigned arithmetic
        V r;
        std::memcpy (&r, &bitsQ, sizeof (r));
        return r;
    }

    /** The values of p from c on that lie before n, 0 past it: the last
        vectors of a spectrum whose array ends at n. */
    template <typename V>
    DEBRUITEUR_EN_LIGNE V chargerFin (const double* p, size_t c, size_t n) noexcept
    {
        constexpr size_t W = sizeof (V) / sizeof (double);
        double t[W];
        for (size_t i = 0; i < W; ++i)
            t[i] = c + i < n ? p[c + i] : 0.0;
        return cible::chargerVecteur<V> (t);
    }

    /** x in every lane of a V. */
    template <typename V>
    DEBRUITEUR_EN_LIGNE V tous (double x) noexcept { return V {} + x; }

    /** The lanes of v that are neither infinite nor NaN. */
    template <typename V>
    DEBRUITEUR_EN_LIGNE auto fini (const V& v) noexcept { return (v - v) == 0.0; }

    /** The sums of neighbouring pairs, a's then b's: (a0 + a1, a2 + a3, ..., b0 + b1, ...). */
    DEBRUITEUR_EN_LIGNE cible::VecteurBase sommesPaires (cible::VecteurBase a, cible::VecteurBase b) noexcept
    {
        return __builtin_shufflevector (a, b, 0, 2) + __builtin_shufflevector (a, b, 1, 3);
    }
#if DEBRUITEUR_DEUX_CIBLES
    DEBRUITEUR_EN_LIGNE cible::VecteurLarge sommesPaires (cible::VecteurLarge a, cible::VecteurLarge b) noexcept
    {
        return __builtin_shufflevector (a, b, 0, 2, 4, 6) + __builtin_shufflevector (a, b, 1, 3, 5, 7);
    }
#endif

    static_assert (SuiviRapide::casesParBloc == 4 && largeurMax == 4, "a block is one widest vector, summed as two pairs");

    /** From four vectors holding W blocks of four bins in a row, each block's
        sum, added as (x0 + x1) + (x2 + x3) at every width. */
    template <typename V>
    DEBRUITEUR_EN_LIGNE V sommesParBlocs (const V (&x)[4]) noexcept
    {
        return sommesPaires (sommesPaires (x[0], x[1]), sommesPaires (x[2], x[3]));
    }
}

void SuiviRapide::preparer (const Decoupage& decoupage)
{
    preparerCommun (decoupage);
    const auto K = (size_t) d.nbCases;
    // Whole groups of the widest vector over bins, so that the blocks too
    // come in whole widest vectors.
    constexpr size_t groupe = largeurMax * casesParBloc;
    casesVecteurs = (K + groupe - 1) / groupe * groupe;
    const size_t Kv = casesVecteurs;
    nbBlocs = (K + casesParBloc - 1) / casesParBloc;
    blocsVecteurs = Kv / casesParBloc;

    // The vectors run past K to a whole number of vectors; the extra values
    // are worked on like the others and never read back.
    for (auto* v : { &bruitMoyen, &bruitLent, &presenceLissee, &lisse })
        v->assign (Kv, 0.0);
    presence.assign (Kv + 2, 0.0);
    for (auto* v : { &ratioBande, &bruitBande, &dureeVue, &voixLarge, &blocValide })
        v->assign (blocsVecteurs, 0.0);
    std::fill (blocValide.begin(), blocValide.begin() + (std::ptrdiff_t) nbBlocs, 1.0);

    const double T = d.dureePas;
    alphaBruit = std::exp (-T / constanteBruit);
    alphaLent = std::exp (-T / constanteLente);
    lentAuDessus = std::pow (10.0, lentAuDessusDb / 10.0);
    lentAuDessous = std::pow (10.0, -lentAuDessousDb / 10.0);
    alphaPresence = std::exp (-T / constantePresence);
    const double xi = std::pow (10.0, rsbAPrioriDb / 10.0);
    rapportVraisemblance = (1.0 - presenceAPriori) / presenceAPriori * (1.0 + xi);
    exposant = xi / (1.0 + xi);
    presencePlafond = plafondPresence;
    marge = std::pow (10.0, margeDb / 10.0);
    alphaContexte = std::exp (-T / constanteContexte);
    alphaTenue = std::exp (-T / constanteTenue);
    seuilContexte = std::pow (10.0, seuilContexteDb / 10.0);
    const double largeurCase = d.pasHz();
    ecartHaut = std::pow (10.0, zoneMorteDb / 10.0);
    ecartBas = 1.0 / ecartHaut;
    partEcart = partEcartConstante;
    pasMax = std::pow (10.0, vitesseMaxDb * T / 10.0);
    pasMinBaisse = std::pow (10.0, -vitesseBaisseDb * T / 10.0);
    tramesVueMax = std::max<int32_t> (1, (int32_t) std::lround (dureeVueMax / T));
    demiBande = std::max<int32_t> (1, (int32_t) std::lround (0.5 * largeurBande / largeurCase));
    blocsBande = std::max<int32_t> (1, (int32_t) std::lround ((2.0 * demiBande + 1.0) / (double) casesParBloc));
    decalageBande = blocsBande / 2;
    // Zero blocks before the first and after the last, so that a band reaching
    // past an end of the spectrum sums only what lies in it.
    for (auto* v : { &blocsContexte, &contexteSuivant, &blocsTrame, &blocsBruit })
        v->assign ((size_t) decalageBande + blocsVecteurs + (size_t) blocsBande, 0.0);
    // The level is read on bands that do not overlap, every pasNiveau-th
    // block's band, at most bandesNiveauMax of them; the scratch holds
    // their ratios and then the smallest in order.
    pasNiveau = std::max<int32_t> (blocsBande, (int32_t) ((nbBlocs + bandesNiveauMax - 1) / bandesNiveauMax));
    ratiosNiveau.assign (2 * (nbBlocs / (size_t) pasNiveau + 1), 0.0);
    partUtile = std::pow (10.0, bandeUtileDb / 10.0);
    entreeBouffee = marge * std::pow (10.0, entreeBouffeeDb / 10.0);
    sortieBouffee = marge * std::pow (10.0, sortieBouffeeDb / 10.0);
    ecartBouffee = std::pow (10.0, ecartBouffeeDb / 10.0);
    tramesBouffeeMax = std::max<int32_t> (1, (int32_t) std::lround (dureeBouffeeMax / T));
    tramesBouffee = 0;
    trameChauffe = std::max<int32_t> (1, (int32_t) std::lround (dureeChauffe / T));
    plancher = d.energieFenetre * plancherEstimation;
}

void SuiviRapide::amorcerDepuis (const std::vector<double>& spectre) noexcept
{
    // The seed is the estimate itself: the mean behind it is the seed without
    // the margin, and the recent power was that noise.
    amorcerCases (spectre, [this] (size_t k, double s) noexcept {
        bruitMoyen[k] = bruitLent[k] = s / marge;
        presenceLissee[k] = 0.0;
    });
    contexteDepuisMoyenne();
    std::fill (voixLarge.begin(), voixLarge.end(), 0.0);
    std::fill (dureeVue.begin(), dureeVue.end(), 0.0);
    tramesBouffee = 0;
}

void SuiviRapide::contexteDepuisMoyenne() noexcept
{
    // Each block's power over the last frames taken as its mean noise.
    const auto K = (size_t) d.nbCases;
    double* const bc = blocsContexte.data() + decalageBande;
    for (size_t j = 0; j < nbBlocs; ++j)
    {
        double x[casesParBloc];
        for (size_t u = 0; u < casesParBloc; ++u)
        {
            const size_t k = j * casesParBloc + u;
            x[u] = k < K ? bruitMoyen[k] : 0.0;
        }
        bc[j] = (x[0] + x[1]) + (x[2] + x[3]);
    }
}

void SuiviRapide::suivre (const std::vector<double>& puissance, bool silence) noexcept
{
    // Silence freezes the estimate, and is not one of the frames skipped
    // after a restart either (as in SuiviBruit).
    if (silence)
        return;

    if (trameIgnoree())
        return;

    const auto K = (size_t) d.nbCases;
    const double* const P = puissance.data();
    DEBRUITEUR_SELON_CIBLE (lisserAvx2 (P), lisserBase (P));

    const double* const Y = lisse.data();

    if (nonInitialise)
    {
        // Warm-up: a running mean of the first frames, taken as the noise.
        double* const moyen = bruitMoyen.data();
        const double a = 1.0 - 1.0 / (compteChauffe + 1);
        for (size_t k = 0; k < K; ++k)
            if (std::isfinite (Y[k]))
                moyen[k] = a * moyen[k] + (1.0 - a) * Y[k];
        if (++compteChauffe < trameChauffe)
            return;

        contexteDepuisMoyenne();
        for (size_t k = 0; k < K; ++k)
        {
            bruitLent[k] = moyen[k];
            bruitEstime[k] = marge * std::max (moyen[k], plancher);
        }
        nonInitialise = false;
        return;
    }

    DEBRUITEUR_SELON_CIBLE (suivreAvx2 (P, Y), suivreBase (P, Y));
}

template <typename V>
DEBRUITEUR_EN_LIGNE void SuiviRapide::lisserAvec (const double* P) noexcept
{
    // The power smoothed across three bins (mirrored at the ends): the
    // zero-padded frame's neighbouring bins are strongly correlated anyway,
    // and the probability is then less fooled by one bin's random dip.
    constexpr size_t W = sizeof (V) / sizeof (double);
    const auto charger = cible::chargerVecteur<V>;
    const auto K = (size_t) d.nbCases;
    double* const Y = lisse.data();

    size_t k = 1;
    for (; k + W < K; k += W)
        cible::rangerVecteur (Y + k, 0.25 * charger (P + k - 1) + 0.5 * charger (P + k) + 0.25 * charger (P + k + 1));
    for (; k + 1 < K; ++k)
        Y[k] = 0.25 * P[k - 1] + 0.5 * P[k] + 0.25 * P[k + 1];
    Y[0] = 0.5 * P[0] + 0.5 * P[1];
    Y[K - 1] = 0.5 * P[K - 1] + 0.5 * P[K - 2];
}

template <typename V>
DEBRUITEUR_EN_LIGNE void SuiviRapide::sommerBlocsAvec (const double* Y) noexcept
{
    constexpr size_t W = sizeof (V) / sizeof (double);
    const auto charger = cible::chargerVecteur<V>;
    const auto ranger = cible::rangerVecteur<V>;
    const auto K = (size_t) d.nbCases;
    const size_t Kv = casesVecteurs, nbV = blocsVecteurs;

    const double* const moyen = bruitMoyen.data();
    const double* const bc = blocsContexte.data() + decalageBande;
    double* const suivant = contexteSuivant.data() + decalageBande;
    double* const bt = blocsTrame.data() + decalageBande;
    double* const bb = blocsBruit.data() + decalageBande;

    // Each block's power in this frame and averaged over a few frames (its
    // sum's average: the average of the sums), and its sum of the mean
    // noise: W blocks, 4 W bins, at a time. A block with a broken power
    // keeps its average.
    const V aC = tous<V> (alphaContexte), bC = tous<V> (1.0 - alphaContexte), vPlancher = tous<V> (plancher);
    for (size_t k = 0, j = 0; k < Kv; k += casesParBloc * W, j += W)
    {
        V sy[casesParBloc], sb[casesParBloc];
        for (size_t u = 0; u < casesParBloc; ++u)
        {
            const size_t i = k + u * W;
            const V m = charger (moyen + i);
            sy[u] = charger (Y + i);
            sb[u] = m < vPlancher ? vPlancher : m;
        }
        const V y = sommesParBlocs (sy), x = charger (bc + j);
        ranger (bt + j, y);
        ranger (suivant + j, fini (y) ? aC * x + bC * y : x);
        ranger (bb + j, sommesParBlocs (sb));
    }

    // The last blocks reach past the spectrum: their noise sums only its bins
    // (the smoothed power past it is 0).
    for (size_t j = K / casesParBloc; j < nbV; ++j)
    {
        double m[casesParBloc];
        for (size_t u = 0; u < casesParBloc; ++u)
        {
            const size_t k = j * casesParBloc + u;
            m[u] = k < K ? std::max (moyen[k], plancher) : 0.0;
        }
        bb[j] = (m[0] + m[1]) + (m[2] + m[3]);
    }
}

template <typename V>
DEBRUITEUR_EN_LIGNE void SuiviRapide::rapporterBandesAvec() noexcept
{
    // Each band's power and mean noise, and the one over the other.
    constexpr size_t W = sizeof (V) / sizeof (double);
    const auto charger = cible::chargerVecteur<V>;
    const auto ranger = cible::rangerVecteur<V>;
    const size_t nbV = blocsVecteurs;
    const double* const bc = contexteSuivant.data() + decalageBande;
    const double* const bb = blocsBruit.data() + decalageBande;

    const auto largeur = (size_t) blocsBande, retrait = (size_t) decalageBande;
    double* const r = ratioBande.data();
    double* const n = bruitBande.data();
    for (size_t b = 0; b < nbV; b += W)
    {
        const double* const pc = bc + b - retrait;
        const double* const pb = bb + b - retrait;
        V sc = charger (pc), sb = charger (pb);
        for (size_t i = 1; i < largeur; ++i)
        {
            sc += charger (pc + i);
            sb += charger (pb + i);
        }
        ranger (r + b, sc / sb);
        ranger (n + b, sb);
    }
}

double SuiviRapide::seuilBandesUtiles (double& nbBandes) const noexcept
{
    // The bands side by side hold the noise's power within bandeUtileDb of the mean band.
    double total = 0.0;
    nbBandes = 0.0;
    for (size_t j = (size_t) decalageBande; j < nbBlocs; j += (size_t) pasNiveau)
    {
        total += bruitBande[j];
        nbBandes += 1.0;
    }
    return partUtile * total / nbBandes;
}

double SuiviRapide::niveauDesBandes (double seuil, double nbBandes) noexcept
{
    // The bands side by side that hold the noise's power, and their ratios'
    // lower quartile.
    const auto pas = (size_t) pasNiveau, premier = (size_t) decalageBande;
    size_t n = 0;
    for (size_t j = premier; j < nbBlocs; j += pas)
        if (bruitBande[j] > seuil && std::isfinite (ratioBande[j]))
            ratiosNiveau[n++] = ratioBande[j];
    if (n < bandesNiveauMin || (double) n < partBandesUtiles * nbBandes)
        return 0.0;

    // The quartile: the largest of the smallest q + 1, kept in order as
    // they come, in an order that strides across the spectrum (its ratios
    // drift with frequency, and in order each would be a new smallest),
    // so that most are turned away at once.
    const auto q = (size_t) ((double) n * quantileNiveau);
    double* const plusPetits = ratiosNiveau.data() + n;
    size_t garde = 0, saut = n / 2 + 1;
    while (std::gcd (saut, n) != 1)
        ++saut;
    for (size_t i = 0, k = 0; i < n; ++i, k = k + saut < n ? k + saut : k + saut - n)
    {
        const double x = ratiosNiveau[k];
        if (garde == q + 1 && x >= plusPetits[q])
            continue;
        size_t j = garde < q + 1 ? garde++ : q;
        for (; j > 0 && plusPetits[j - 1] > x; --j)
            plusPetits[j] = plusPetits[j - 1];
        plusPetits[j] = x;
    }
    return plusPetits[q] / biaisQuartile;
}

double SuiviRapide::mesurerBouffee (double seuil, double nbBandes) noexcept
{
    // The same bands as for the noise's level, in this frame alone: how
    // many stand high over their mean noise. Every frame asks, so no
    // division, and the count stops once too many stand low for any share
    // of the bands to be a burst.
    const auto pas = (size_t) pasNiveau, premier = (size_t) decalageBande, largeur = (size_t) blocsBande;
    const double limite = tramesBouffee > 0 ? sortieBouffee : entreeBouffee;
    const double bassesMax = (1.0 - partBouffee) * nbBandes;
    const double* const t = blocsTrame.data();  // block j's band starts at j here (the padding)
    size_t n = 0, hautes = 0;
    double sommeTrame = 0.0;
    for (size_t j = premier; j < nbBlocs && (double) (n - hautes) <= bassesMax; j += pas)
    {
        const double b = bruitBande[j];
        if (! (b > seuil))
            continue;
        double x = t[j];
        for (size_t i = 1; i < largeur; ++i)
            x += t[j + i];
        ratiosNiveau[n++] = x;
        hautes += x > limite * b ? 1 : 0;
        sommeTrame += x;
    }
    const bool bouffee = (double) (n - hautes) <= bassesMax && n >= bandesNiveauMin
                         && (double) n >= partBandesUtiles * nbBandes && (double) hautes >= partBouffee * (double) n
                         && std::isfinite (sommeTrame);
    if (! bouffee)
    {
        tramesBouffee = 0;
        return 0.0;
    }
    // Longer than a burst: the noise's level, left to the level step.
    if (++tramesBouffee > tramesBouffeeMax)
        return 0.0;

    // The noise rises by about as much everywhere, a voice by far more in
    // its formants than elsewhere; the burst's rise is the bands' median
    // ratio (a steady noise's, in one frame, is about the margin).
    n = 0;
    for (size_t j = premier; j < nbBlocs; j += pas)
        if (bruitBande[j] > seuil)
        {
            ratiosNiveau[n] /= bruitBande[j];
            ++n;
        }
    double* const r = ratiosNiveau.data();
    const size_t bas = (size_t) ((double) n * (1.0 - partBouffee)), haut = n - 1 - bas;
    std::nth_element (r, r + haut, r + n);
    std::nth_element (r, r + bas, r + haut);
    if (r[haut] > ecartBouffee * r[bas])
    {
        tramesBouffee = 0;
        return 0.0;
    }
    std::nth_element (r + bas, r + n / 2, r + haut);
    return std::max (1.0, r[n / 2] / marge);
}

template <typename V>
DEBRUITEUR_EN_LIGNE void SuiviRapide::tenirBouffeeAvec (double hausse) noexcept
{
    // The estimate handed on is the tracked one, risen with the burst.
    const auto K = (size_t) d.nbCases;
    const double f = marge * hausse;
    const double* const lent = bruitLent.data();
    double* const estime = bruitEstime.data();
    for (size_t k = 0; k < K; ++k)
        estime[k] = f * lent[k];
}

template <typename V>
DEBRUITEUR_EN_LIGNE void SuiviRapide::marquerVoixAvec (double seuilTrame) noexcept
{
    constexpr size_t W = sizeof (V) / sizeof (double);
    const auto charger = cible::chargerVecteur<V>;
    const auto ranger = cible::rangerVecteur<V>;
    const size_t nbV = blocsVecteurs;
    const double* const r = ratioBande.data();
    const double* const valide = blocValide.data();

    const V seuil = tous<V> (seuilTrame), un = tous<V> (1.0), tenue = tous<V> (alphaTenue);
    const V vueMax = tous<V> ((double) tramesVueMax);
    double* const duree = dureeVue.data();
    double* const vue = voixLarge.data();
    for (size_t b = 0; b < nbV; b += W)
    {
        const auto voix = (charger (r + b) > seuil) & (charger (valide + b) > 0.0);
        const V n = voix ? charger (duree + b) + 1.0 : V {};
        ranger (duree + b, n);
        ranger (vue + b, (voix & (n <= vueMax)) ? un : tenue * charger (vue + b));
    }
}

template <typename V>
DEBRUITEUR_EN_LIGNE double SuiviRapide::voirLargeAvec (const double* Y) noexcept
{
    sommerBlocsAvec<V> (Y);
    rapporterBandesAvec<V>();

    // A burst of the noise: the estimate handed on takes its rise at once
    // (suivreAvec), and nothing of the frame goes into the tracking.
    double nbBandes = 0.0;
    const double seuil = seuilBandesUtiles (nbBandes);
    hausseTenue = mesurerBouffee (seuil, nbBandes);
    if (hausseTenue > 0.0)
        return 1.0;
    // Otherwise the frame's averaged power stands; once a rise outlasts a
    // burst, the level step may make up at once what it held back meanwhile.
    std::swap (blocsContexte, contexteSuivant);
    const double pasMaxTrame = tramesBouffee == tramesBouffeeMax + 1 ? std::pow (pasMax, tramesBouffee) : pasMax;

    // A band is voice when it stands over the noise's level, which a rise of
    // the noise everywhere at once lifts too.
    const double niveau = niveauDesBandes (seuil, nbBandes);
    marquerVoixAvec<V> (seuilContexte * std::max (1.0, niveau));

    // The noise's level moved: the whole estimate goes part of the way at once.
    if (niveau == 0.0)
        return 1.0;
    const double ecart = niveau / marge;
    const double voulu = ecart > ecartHaut  ? std::pow (ecart / ecartHaut, partEcart)
                         : ecart < ecartBas ? std::pow (ecart / ecartBas, partEcart)
                                            : 1.0;
    return std::clamp (voulu, pasMinBaisse, pasMaxTrame);
}

template <typename V>
DEBRUITEUR_EN_LIGNE void SuiviRapide::estimerPresenceAvec (const double* Y, double pasTrame, bool bouge) noexcept
{
    // The probability that each bin holds more than noise, from the
    // likelihood ratio with fixed priors against the last estimate (moved by
    // the level step), on the power smoothed across bins; a power that is
    // not a number counts as busy.
    constexpr size_t W = sizeof (V) / sizeof (double);
    const auto charger = cible::chargerVecteur<V>;
    const auto K = (size_t) d.nbCases;
    const size_t Kv = casesVecteurs;

    const V pas = tous<V> (pasTrame);
    double* const moyen = bruitMoyen.data();
    const V facteurExposant = tous<V> (exposant), rapport = tous<V> (rapportVraisemblance);
    double* const p = presence.data() + 1;
    const V vPlancher = tous<V> (plancher), borne = tous<V> (exposantNegligeable);
    // Each vector's exponent is worked out a step ahead of its probability,
    // so that the long computation of one and the division of the next
    // stand side by side for the processor.
    V e {};
    for (size_t i = 0; i <= Kv; i += W)
    {
        V suivant {};
        if (i < Kv)
        {
            const V y = charger (Y + i);
            V bruit = charger (moyen + i);
            if (bouge)
            {
                bruit *= pas;
                cible::rangerVecteur (moyen + i, bruit);
            }
            bruit = bruit < vPlancher ? vPlancher : bruit;
            suivant = y / bruit * facteurExposant;
        }
        if (i > 0)
        {
            const V probable = 1.0 / (1.0 + rapport * expNegatif (e < borne ? e : borne));
            cible::rangerVecteur (p + i - W, e < borne ? probable : tous<V> (1.0));
        }
        e = suivant;
    }
    p[-1] = p[0];
    p[K] = p[K - 1];
}

template <typename V>
DEBRUITEUR_EN_LIGNE void SuiviRapide::moyennerBruitAvec (const double* P, double pasTrame) noexcept
{
    constexpr size_t W = sizeof (V) / sizeof (double);
    const auto charger = cible::chargerVecteur<V>;
    const auto K = (size_t) d.nbCases;
    const size_t Kv = casesVecteurs;

    const double* const p = presence.data() + 1;
    double* const moyen = bruitMoyen.data();
    const V vMarge = tous<V> (marge), vPlancher = tous<V> (plancher);
    const double* const vueBlocs = voixLarge.data();
    double* const estime = bruitEstime.data();
    double* const lissee = presenceLissee.data();
    const double aB = alphaBruit, aP = alphaPresence;
    const V plafond = tous<V> (presencePlafond);
    double* const lent = bruitLent.data();
    const V aL = tous<V> (alphaLent * pasTrame), unMoinsAL = tous<V> (1.0 - alphaLent), vAuDessus = tous<V> (lentAuDessus), vAuDessous = tous<V> (lentAuDessous);

    for (size_t c = 0; c < Kv; c += W)
    {
        // Voice where the bin or a neighbour looks like voice.
        const V gauche = charger (p + c - 1), centre = charger (p + c), droite = charger (p + c + 1);
        V q = gauche < centre ? centre : gauche;
        q = q < droite ? droite : q;

        // A bin busy for too long: keep a little of it coming in.
        const V l = aP * charger (lissee + c) + (1.0 - aP) * q;
        cible::rangerVecteur (lissee + c, l);
        q = ((l > plafond) & (plafond < q)) ? plafond : q;

        // Voice where the bins around and the last frames say so, whatever
        // the cap: its weak harmonics stay out of the estimate.
        const V vue = tous<V> (vueBlocs[c / casesParBloc]);
        q = q < vue ? vue : q;

        // The expected noise power given the bin's own power (not smoothed
        // across bins, which would spread a hum's line into its neighbours
        // and leave the line itself under its power), averaged in; a broken
        // power leaves the estimate as it was.
        const V y = c + W <= K ? charger (P + c) : chargerFin<V> (P, c, K);
        const V ancien = charger (moyen + c);
        const V bruit = ancien < vPlancher ? vPlancher : ancien;
        const V attendu = (1.0 - q) * y + q * bruit;
        V m = aB * bruit + (1.0 - aB) * attendu;
        m = fini (y) ? m : ancien;
        cible::rangerVecteur (moyen + c, m);

        // Handed on: the mean's slow average (moved by the level step as the
        // mean is, so that the steps a steady noise's level takes now and
        // then leave it as smooth), kept near the mean so that it lags a
        // change in a few bins by no more than that.
        const V ancienLent = charger (lent + c);
        V s = aL * ancienLent + unMoinsAL * m;
        const V haut = vAuDessus * m, bas = vAuDessous * m;
        s = s > haut ? haut : (s < bas ? bas : s);
        s = fini (y) ? s : ancienLent;
        cible::rangerVecteur (lent + c, s);
        if (c + W <= K)
            cible::rangerVecteur (estime + c, vMarge * s);
    }
    for (size_t k = K / W * W; k < K; ++k)
        estime[k] = marge * lent[k];
}

template <typename V>
DEBRUITEUR_EN_LIGNE void SuiviRapide::suivreAvec (const double* P, const double* Y) noexcept
{
    // The noise's level step, from the wide view; then the probabilities
    // against the estimate so moved, and the noise averaged in. A burst of
    // the noise is only handed on.
    const double pasTrame = voirLargeAvec<V> (Y);
    if (hausseTenue > 0.0)
    {
        tenirBouffeeAvec<V> (hausseTenue);
        return;
    }
    const bool bouge = pasTrame != 1.0;
    estimerPresenceAvec<V> (Y, pasTrame, bouge);
    moyennerBruitAvec<V> (P, pasTrame);
}

void SuiviRapide::suivreBase (const double* P, const double* Y) noexcept { suivreAvec<cible::VecteurBase> (P, Y); }
void SuiviRapide::lisserBase (const double* P) noexcept { lisserAvec<cible::VecteurBase> (P); }

#if DEBRUITEUR_DEUX_CIBLES
DEBRUITEUR_AVX2 void SuiviRapide::suivreAvx2 (const double* P, const double* Y) noexcept
{
    suivreAvec<cible::VecteurLarge> (P, Y);
}
DEBRUITEUR_AVX2 void SuiviRapide::lisserAvx2 (const double* P) noexcept { lisserAvec<cible::VecteurLarge> (P); }
#endif

}  // namespace debruiteur
