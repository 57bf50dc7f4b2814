// The fast noise tracker: how quickly it follows a noise whose level moves,
// that it settles on a steady noise's level, what broken or silent input does
// to it, and that the engine around it (Learn, Adaptive off, a restored
// profile, a change of rate or of tracker) behaves as with the default one.

#include "tests/MesureQualite.h"
#include "tests/MoteurEssai.h"
#include "tests/Signaux.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using debruiteur::MethodeSuivi;
using debruiteur::Moteur;
using debruiteur::Profil;
using debruiteur::Reglages;

namespace
{
    /** One frame straight into the tracker, taken for silence as the engine
        takes a frame that no hum notch touched. */
    void suivreTrame (debruiteur::SuiviRapide& suivi, const debruiteur::Decoupage& d, const std::vector<double>& p)
    {
        suivi.suivre (p, debruiteur::trameSilencieuse (p.data(), d));
    }

    /** Runs x through a mono engine, recording the estimate's level after every hop. */
    std::vector<double> suivre (Moteur& m, const std::vector<float>& x, const Reglages& r = {})
    {
        std::vector<double> niveaux;
        essai::traiterMono (m, x, r, [&] (size_t) { niveaux.push_back (essai::niveauEstimationDb (m)); });
        return niveaux;
    }

    /** The level recorded at the hop that ends nearest to `secondes`. */
    double aLInstant (const std::vector<double>& niveaux, const Moteur& m, double secondes)
    {
        const auto& d = m.getDecoupage();
        const auto i = (size_t) std::max (1L, std::lround (secondes * d.frequence / d.pas));
        return niveaux[std::min (i, niveaux.size()) - 1];
    }

    /** The mean in dB of the levels recorded from `debut` to `fin` (seconds). */
    double moyenneEntre (const std::vector<double>& niveaux, const Moteur& m, double debut, double fin)
    {
        const auto& d = m.getDecoupage();
        const auto i0 = (size_t) (debut * d.frequence / d.pas), i1 = (size_t) (fin * d.frequence / d.pas);
        double s = 0.0;
        for (size_t i = i0; i < i1; ++i)
            s += niveaux[i];
        return s / (double) (i1 - i0);
    }

    std::vector<float> suite (std::vector<float> a, const std::vector<float>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    const char* nomDe (MethodeSuivi m) { return m == MethodeSuivi::rapide ? "rapide" : "minimums"; }
}

//==============================================================================
// At every rate the engine takes, on white noise: the estimate settles on the
// noise's level, follows a 10 dB rise within a second and a 10 dB fall within
// half a second.
TEST (SuiviRapide, MarchesDeDixDecibelsATouteFrequence)
{
    for (const double F : { 8000.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        SCOPED_TRACE (F);
        Moteur m;
        m.choisirSuivi (MethodeSuivi::rapide);
        m.preparer (F, 1);
        ASSERT_EQ (m.getSuivi(), MethodeSuivi::rapide);

        const int s = (int) F;
        const auto x = suite (suite (essai::bruitBlanc (3 * s, -50.0, 2), essai::bruitBlanc (2 * s, -40.0, 3)),
                              essai::bruitBlanc (s, -50.0, 4));
        const auto niveaux = suivre (m, x);

        // Steady: unbiased on average, and never far from the level.
        EXPECT_NEAR (moyenneEntre (niveaux, m, 1.0, 3.0), -50.0, 0.5);
        EXPECT_NEAR (aLInstant (niveaux, m, 2.95), -50.0, 1.0);
        // Up 10 dB at 3 s: there within a second.
        EXPECT_LT (aLInstant (niveaux, m, 3.1), -45.0);
        EXPECT_NEAR (aLInstant (niveaux, m, 4.0), -40.0, 1.0);
        EXPECT_NEAR (moyenneEntre (niveaux, m, 4.0, 5.0), -40.0, 0.5);
        // Down 10 dB at 5 s.
        EXPECT_NEAR (aLInstant (niveaux, m, 5.5), -50.0, 1.0);
    }
}

// Speech 20 dB over a steady noise (phrases of syllables, short pauses
// between phrases) lifts the estimate by a few dB at most, and each pause
// brings it back: the speech presence probability holds it in the voiced
// bins.
TEST (SuiviRapide, LaParoleNeSouleVePasLEstimation)
{
    constexpr double F = 48000.0;
    Moteur m;
    m.choisirSuivi (MethodeSuivi::rapide);
    m.preparer (F, 1);

    const int n = (int) (F * 8);
    auto x = essai::voix (F, n, 0.1, [] (double t) { return t >= 2.0 && std::fmod (t - 2.0, 1.6) < 1.0; });
    essai::ajouter (x, essai::bruitBlanc (n, -50.0, 5));
    const auto niveaux = suivre (m, x);

    EXPECT_NEAR (aLInstant (niveaux, m, 1.95), -50.0, 1.0);
    EXPECT_LT (moyenneEntre (niveaux, m, 2.0, 8.0), -45.0);
    for (const double finPause : { 3.55, 5.15, 6.75 })
        EXPECT_NEAR (aLInstant (niveaux, m, finPause), -50.0, 1.5) << finPause;
}

// Frames of digital silence freeze the estimate; bins whose power is not a
// number leave theirs as it was and do not touch the others.
TEST (SuiviRapide, SilenceEtValeursNonFinies)
{
    debruiteur::Decoupage d = debruiteur::Decoupage::pour (48000.0);
    d.energieFenetre = d.tailleFenetre / 2.0;
    debruiteur::SuiviRapide suivi;
    suivi.preparer (d);
    suivi.remettreAZero();

    const auto K = (size_t) d.nbCases;
    essai::Hasard hasard (3);
    const auto frame = [&] (double niveau) {
        std::vector<double> p (K);
        for (auto& v : p)
            v = -niveau * std::log (hasard.uniforme());  // a periodogram of Gaussian noise: exponential
        return p;
    };
    for (int i = 0; i < 100; ++i)
        suivreTrame (suivi, d, frame (1.0));
    ASSERT_TRUE (suivi.pret());
    const auto avant = suivi.estimation();

    suivreTrame (suivi, d, std::vector<double> (K, 0.0));
    EXPECT_EQ (suivi.estimation(), avant);

    auto casse = frame (1.0);
    casse[100] = std::numeric_limits<double>::quiet_NaN();
    casse[500] = std::numeric_limits<double>::infinity();
    suivreTrame (suivi, d, casse);
    EXPECT_EQ (suivi.estimation()[500], avant[500]);
    for (size_t k = 0; k < K; ++k)
        ASSERT_TRUE (std::isfinite (suivi.estimation()[k]) && suivi.estimation()[k] > 0.0) << k;
    EXPECT_NE (suivi.estimation()[300], avant[300]);

    // And a frame wholly of infinities changes nothing.
    const auto apres = suivi.estimation();
    suivreTrame (suivi, d, std::vector<double> (K, std::numeric_limits<double>::infinity()));
    EXPECT_EQ (suivi.estimation(), apres);
}

//==============================================================================
// What the engine does with a profile does not depend on the tracker: a
// restored profile is the estimate at once, Adaptive off uses the learned
// noise alone, Learn with Adaptive on seeds the tracker, and a change of rate
// or of tracker hands the estimate over.
class SuiviChoisi : public ::testing::TestWithParam<MethodeSuivi>
{};

TEST_P (SuiviChoisi, ProfilsEtChangementsCommeAvecLeSuiviParDefaut)
{
    constexpr double F = 48000.0;
    const auto methode = GetParam();
    const auto nouveau = [&] (double f) {
        auto m = std::make_unique<Moteur>();
        m->choisirSuivi (methode);
        m->preparer (f, 1);
        return m;
    };
    // Five hops of silence: the requests are taken at the first, the spectra published at the fourth.
    const auto silence = [] (Moteur& m) { essai::traiterMono (m, std::vector<float> ((size_t) m.getDecoupage().pas * 5, 0.0f), {}); };

    Profil plat;
    plat.pasHz = F / 2048;
    plat.dsp.assign (1025, (float) (std::pow (10.0, -60.0 / 10.0) / F));  // white noise at -60 dBFS

    {
        SCOPED_TRACE ("restaurer");
        auto m = nouveau (F);
        m->restaurer (plat);
        silence (*m);
        EXPECT_NEAR (essai::niveauEstimationDb (*m), -60.0, 0.01);
        const auto suivi = m->copierSuivi();
        EXPECT_EQ (suivi.estValide(), true) << "publie apres quatre trames";
    }
    {
        SCOPED_TRACE ("adaptatif coupe");
        auto m = nouveau (F);
        m->restaurer (plat);
        Reglages r;
        r.adaptatif = false;
        // A noise 20 dB louder than the profile: Adaptive off ignores it.
        const auto sortie = essai::traiterMono (*m, essai::bruitBlanc ((int) F * 2, -40.0, 8), r);
        const auto& bruitCourant = essai::Inspection::bruitCourant (*m);
        const double unite = essai::decoupage (*m).energieFenetre * F;
        EXPECT_NEAR (10.0 * std::log10 (bruitCourant[300] / unite), 10.0 * std::log10 (plat.dsp[300]), 0.01);
        EXPECT_GT (essai::niveauDb (sortie, (size_t) F, (size_t) F * 2), -41.0);  // the louder noise passes
    }
    {
        SCOPED_TRACE ("apprendre");
        auto m = nouveau (F);
        Reglages r;
        r.apprendre = true;
        essai::traiterMono (*m, essai::bruitBlanc ((int) F, -60.0, 6), r);
        r.apprendre = false;
        silence (*m);
        EXPECT_TRUE (m->apprisInstalle.load());
        EXPECT_NEAR (essai::niveauEstimationDb (*m), -60.0, 1.0);
    }
    {
        SCOPED_TRACE ("changement de frequence");
        auto m = nouveau (F);
        suivre (*m, essai::bruitBlanc ((int) F * 8, -55.0, 9));
        m->preparer (44100.0, 1);
        EXPECT_EQ (m->getSuivi(), methode);
        silence (*m);
        EXPECT_NEAR (essai::niveauEstimationDb (*m), -55.0, 1.0);
    }
    {
        SCOPED_TRACE ("changement de suivi");
        auto m = nouveau (F);
        suivre (*m, essai::bruitBlanc ((int) F * 8, -55.0, 10));
        const auto autre = methode == MethodeSuivi::rapide ? MethodeSuivi::minimums : MethodeSuivi::rapide;
        m->choisirSuivi (autre);
        EXPECT_EQ (m->getSuivi(), methode) << "pas avant la preparation";
        m->preparer (F, 1);
        EXPECT_EQ (m->getSuivi(), autre);
        silence (*m);
        EXPECT_NEAR (essai::niveauEstimationDb (*m), -55.0, 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P (Moteur, SuiviChoisi, ::testing::Values (MethodeSuivi::minimums, MethodeSuivi::rapide),
                          [] (const auto& cas) { return std::string (nomDe (cas.param)); });

//==============================================================================
// What a deep Reduction needs of the estimate, on frames of a steady noise's
// periodogram: each bin's estimate holds still from frame to frame (the dips
// of a wavering one let noise through, its peaks take voice), and a phrase
// holding a few low bins 20 dB up for a second, as a voice's first harmonics
// do, leaves their estimate at the noise.
TEST (SuiviRapide, EstimationStableEtSousLesPhrases)
{
    debruiteur::Decoupage d = debruiteur::Decoupage::pour (48000.0);
    d.energieFenetre = d.tailleFenetre / 2.0;
    const auto K = (size_t) d.nbCases;
    const auto trames = [&] (double secondes) { return (int) std::lround (secondes / d.dureePas); };
    essai::Hasard hasard (11);
    const auto periodogramme = [&] (std::vector<double>& p, size_t debutVoix, size_t finVoix, double voix) {
        for (size_t k = 0; k < K; ++k)
            p[k] = -(k >= debutVoix && k < finVoix ? 1.0 + voix : 1.0) * std::log (hasard.uniforme());
    };

    debruiteur::SuiviRapide suivi;
    suivi.preparer (d);
    std::vector<double> p (K);
    for (int i = 0; i < trames (3.0); ++i)
    {
        periodogramme (p, 0, 0, 0.0);
        suivreTrame (suivi, d, p);
    }
    ASSERT_TRUE (suivi.pret());

    // Steady: the spread over time of each bin's estimate, in dB, averaged over the bins.
    std::vector<double> somme (K, 0.0), carres (K, 0.0);
    const int n = trames (3.0);
    for (int i = 0; i < n; ++i)
    {
        periodogramme (p, 0, 0, 0.0);
        suivreTrame (suivi, d, p);
        for (size_t k = 0; k < K; ++k)
        {
            const double db = 10.0 * std::log10 (suivi.estimation()[k]);
            somme[k] += db;
            carres[k] += db * db;
        }
    }
    double ecart = 0.0;
    for (size_t k = 0; k < K; ++k)
        ecart += std::sqrt (std::max (0.0, carres[k] / n - (somme[k] / n) * (somme[k] / n))) / (double) K;
    EXPECT_LT (ecart, 0.3);  // the 70 ms mean alone wavers by 0.5 dB here

    // Phrases of a second, syllables of a quarter second 20 dB over the noise
    // in bins 8 to 15 (about 190 to 350 Hz) with a short dip between them, and
    // half a second of noise alone between phrases.
    double sommeVoix = 0.0;
    int nbVoix = 0;
    for (int phrase = 0; phrase < 4; ++phrase)
    {
        for (int i = 0; i < trames (1.0); ++i)
        {
            const bool creux = i % trames (0.25) < 2;
            periodogramme (p, 8, 16, creux ? 10.0 : (phrase + i / trames (0.25)) % 2 == 0 ? 100.0
                                                                                          : 60.0);
            suivreTrame (suivi, d, p);
            for (size_t k = 8; k < 16; ++k, ++nbVoix)
                sommeVoix += 10.0 * std::log10 (suivi.estimation()[k]);
        }
        for (int i = 0; i < trames (0.5); ++i)
        {
            periodogramme (p, 0, 0, 0.0);
            suivreTrame (suivi, d, p);
        }
    }
    EXPECT_LT (sommeVoix / nbVoix, 3.0);  // the noise is at 0 dB; a floor that the phrase lifts puts it near 6
}

// Mains hum alone, lines over a faint hiss, as periodograms: each line's
// estimate is the line's own power (an estimate of the power smoothed
// across bins leaves a line 1.5 dB or more under it, and the hum through),
// and a voice over most of the spectrum does not lift the hiss's estimate
// where the voice is not (the mean of the bands' ratios took it for the
// noise's level rising, and lifted the whole estimate with each syllable).
TEST (SuiviRapide, RonflementSeulEtVoixParDessus)
{
    debruiteur::Decoupage d = debruiteur::Decoupage::pour (48000.0);
    d.energieFenetre = d.tailleFenetre / 2.0;
    const auto K = (size_t) d.nbCases;
    const auto trames = [&] (double secondes) { return (int) std::lround (secondes / d.dureePas); };
    const size_t lignes[] = { 2, 4, 6, 9 };  // about 50, 100, 150 and 200 Hz
    constexpr double ligne = 1e6;            // 60 dB over the hiss
    const size_t finVoix = K * 6 / 10, debutLoin = K * 7 / 10;
    essai::Hasard hasard (13);
    const auto periodogramme = [&] (std::vector<double>& p, bool voix) {
        for (size_t k = 0; k < K; ++k)
            p[k] = -(voix && k >= 3 && k < finVoix ? 1e4 : 1.0) * std::log (hasard.uniforme());
        for (const auto l : lignes)
            p[l] += ligne;
    };
    const auto niveauLoin = [&] (const debruiteur::SuiviRapide& s) {
        double somme = 0.0;
        for (size_t k = debutLoin; k < K; ++k)
            somme += s.estimation()[k];
        return 10.0 * std::log10 (somme / (double) (K - debutLoin));
    };

    debruiteur::SuiviRapide suivi;
    suivi.preparer (d);
    std::vector<double> p (K);
    for (int i = 0; i < trames (3.0); ++i)
    {
        periodogramme (p, false);
        suivreTrame (suivi, d, p);
    }
    ASSERT_TRUE (suivi.pret());
    for (const auto l : lignes)
        EXPECT_NEAR (10.0 * std::log10 (suivi.estimation()[l] / ligne), 0.0, 1.0) << l;
    const double avant = niveauLoin (suivi);
    EXPECT_NEAR (avant, 0.0, 1.0);

    // Syllables of a quarter second, 40 dB over the hiss, with pauses of a
    // tenth of a second, for three seconds.
    double pire = avant;
    for (int i = 0; i < trames (3.0); ++i)
    {
        periodogramme (p, i % trames (0.35) < trames (0.25));
        suivreTrame (suivi, d, p);
        pire = std::max (pire, niveauLoin (suivi));
    }
    EXPECT_LT (pire - avant, 1.0);
    for (const auto l : lignes)
        EXPECT_NEAR (10.0 * std::log10 (suivi.estimation()[l] / ligne), 0.0, 1.0) << l;
}

// A noise that rises 10 dB in a few bins only (190 Hz of a steady hiss, as
// a whine starting) is taken up within five seconds, though the level step
// leaves it to the per-bin probability and the wide view takes its band for
// voice (for a quarter of a second at most: held longer, it stays out).
TEST (SuiviRapide, MonteeDansQuelquesCases)
{
    debruiteur::Decoupage d = debruiteur::Decoupage::pour (48000.0);
    d.energieFenetre = d.tailleFenetre / 2.0;
    const auto K = (size_t) d.nbCases;
    const auto trames = [&] (double secondes) { return (int) std::lround (secondes / d.dureePas); };
    constexpr size_t debut = 100, fin = 108;
    essai::Hasard hasard (17);
    debruiteur::SuiviRapide suivi;
    suivi.preparer (d);
    std::vector<double> p (K);
    const auto niveau = [&] {
        double s = 0.0;
        for (size_t k = debut; k < fin; ++k)
            s += suivi.estimation()[k];
        return 10.0 * std::log10 (s / (double) (fin - debut));
    };
    for (int i = 0; i < trames (8.0); ++i)
    {
        const bool haut = i >= trames (3.0);
        for (size_t k = 0; k < K; ++k)
            p[k] = -(haut && k >= debut && k < fin ? 10.0 : 1.0) * std::log (hasard.uniforme());
        suivreTrame (suivi, d, p);
        if (i == trames (3.0) - 1)
        {
            EXPECT_NEAR (niveau(), 0.0, 1.0);
        }
    }
    EXPECT_NEAR (niveau(), 10.0, 1.5);
}

// A burst of the noise itself, every bin 10 dB up for a few frames as in a
// pause, is handed on within the frame it comes in (the gain rule computes
// that frame's gains next, and would take the rise for a voice starting),
// and the estimate is back at the noise as soon as it is over: the tracking
// stood still meanwhile (it rose 1.5 to 3 dB with the burst, and came down
// at 15 dB/s). A voice's rise at the same time is not taken: neither one in
// a few low bands, nor one that lifts every band but by far more in some
// than in others (the level step moves those as it always did).
TEST (SuiviRapide, BouffeeDeBruitPriseSurLeChamp)
{
    debruiteur::Decoupage d = debruiteur::Decoupage::pour (48000.0);
    d.energieFenetre = d.tailleFenetre / 2.0;
    const auto K = (size_t) d.nbCases;
    const auto trames = [&] (double secondes) { return (int) std::lround (secondes / d.dureePas); };

    struct Cas
    {
        const char* nom;
        int duree;                        // frames
        double (*hausse) (size_t k);      // the power of bin k over the noise's during it
        double hausseMinDb, hausseMaxDb;  // the estimate's rise in its frames, from the first on (the level
                                          // step moves it by 0.24 dB a frame at most)
        double ecartApresDb;              // and its distance from the noise 50 ms after
    };
    const Cas cas[] = {
        { "bouffee de 2 trames", 2, [] (size_t) { return 10.0; }, 8.0, 11.0, 0.3 },
        { "bouffee de 4 trames", 4, [] (size_t) { return 10.0; }, 8.0, 11.0, 0.3 },
        { "bouffee de 8 trames", 8, [] (size_t) { return 10.0; }, 8.0, 11.0, 0.3 },
        // Bins 8 to 120 (190 Hz to 2.8 kHz), 20 dB up.
        { "voix dans le grave", 8, [] (size_t k) { return k >= 8 && k < 120 ? 100.0 : 1.0; }, -1.0, 3.0, 0.5 },
        // Every bin 5 or 20 dB up, by turns of about 1 kHz.
        { "voix partout", 8, [] (size_t k) { return (k / 43) % 2 == 0 ? 100.0 : 3.0; }, -1.0, 3.0, 3.0 },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        essai::Hasard hasard (19);
        debruiteur::SuiviRapide suivi;
        suivi.preparer (d);
        std::vector<double> p (K);
        const auto trame = [&] (bool pendant) {
            for (size_t k = 0; k < K; ++k)
                p[k] = -(pendant ? c.hausse (k) : 1.0) * std::log (hasard.uniforme());
            suivreTrame (suivi, d, p);
        };
        const auto niveauDb = [&] {
            double s = 0.0;
            for (size_t k = 0; k < K; ++k)
                s += suivi.estimation()[k];
            return 10.0 * std::log10 (s / (double) K);
        };

        for (int i = 0; i < trames (3.0); ++i)
            trame (false);
        ASSERT_TRUE (suivi.pret());
        const double avant = niveauDb();
        double plusBas = 1e9, plusHaut = -1e9;
        for (int i = 0; i < c.duree; ++i)
        {
            trame (true);
            plusBas = std::min (plusBas, niveauDb() - avant);
            plusHaut = std::max (plusHaut, niveauDb() - avant);
        }
        EXPECT_GE (plusBas, c.hausseMinDb);
        EXPECT_LE (plusHaut, c.hausseMaxDb);

        for (int i = 0; i < trames (0.05); ++i)
            trame (false);
        EXPECT_NEAR (niveauDb() - avant, 0.0, c.ecartApresDb);
    }
}

// The same through the whole processor, on the quality benchmark's bursts
// (+10 dB for 2 to 4 hops in the pauses of a voice in pink noise): the
// gains open by under 3 dB over a burst and after it (9 and 20 dB before
// bursts were told apart, at Reduction 12 and 24), live and with hindsight,
// whose average over time would smear a burst away.
TEST (SuiviRapide, BouffeesDuBancDeQualiteSansOuverture)
{
    using namespace qualite;
    const Cas cas { "bouffees/rose/10dB", banc::Couleur::rose, 10.0, false, Variation::bouffees };
    const auto entree = entreeDe (cas);
    for (const auto& base : reglagesTestes)
        for (const bool recul : { false, true })
        {
            SCOPED_TRACE (std::string (base.nom) + (recul ? "/recul" : ""));
            auto reglage = base;
            reglage.suivi = MethodeSuivi::rapide;
            reglage.recul = recul;
            const auto traite = traiter (cas, reglage, entree);
            ASSERT_TRUE (traite.has_value());
            const auto f = mesurer (cas, entree, *traite);
            ASSERT_TRUE (f.ouverture.has_value() && f.ouvertureApres.has_value());
            EXPECT_LT (*f.ouverture, 3.0);
            EXPECT_LT (*f.ouvertureApres, 1.0);
        }
}
