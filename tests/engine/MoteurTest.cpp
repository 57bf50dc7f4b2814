// Framing, preparation and the analysis/resynthesis path of the engine.

#include "tests/MoteurEssai.h"
#include "tests/Signaux.h"
#include "engine/Cible.h"

#include <functional>

#include <gtest/gtest.h>

using debruiteur::Moteur;
using debruiteur::Reglages;

struct Decoupage
{
    double frequence;
    int H, N, M, K;
};

void PrintTo (const Decoupage& d, std::ostream* os) { *os << d.frequence << " Hz"; }

class DecoupageParFrequence : public ::testing::TestWithParam<Decoupage>
{};

TEST_P (DecoupageParFrequence, FenetreSautTransformeeEtCases)
{
    const auto d = GetParam();
    Moteur m;
    m.preparer (d.frequence, 2);
    EXPECT_EQ (essai::decoupage (m).pas, d.H);
    EXPECT_EQ (essai::decoupage (m).tailleFenetre, d.N);
    EXPECT_EQ (m.getLatence(), d.N);
    EXPECT_EQ (essai::decoupage (m).tailleFft, d.M);
    EXPECT_EQ (essai::decoupage (m).nbCases, d.K);
    // A periodic Hann window's energy is N/2.
    EXPECT_NEAR (essai::decoupage (m).energieFenetre, d.N / 2.0, 1e-9 * d.N);
    const double attendue = (std::isfinite (d.frequence) && d.frequence > 1000.0) ? d.frequence : 48000.0;
    EXPECT_EQ (essai::decoupage (m).frequence, attendue);
    EXPECT_NEAR (essai::decoupage (m).pasHz(), attendue / d.M, 1e-12);
    // Minimum-statistics constants are the same in seconds at every rate.
    EXPECT_NEAR (essai::suivi (m).alphaLent, std::exp (-(double) d.H / attendue / 0.08), 1e-12);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Frequences, DecoupageParFrequence, ::testing::Values (
    Decoupage { 8000, 64, 256, 512, 257 }, Decoupage { 16000, 128, 512, 1024, 513 },
    Decoupage { 22050, 176, 704, 1024, 513 }, Decoupage { 32000, 256, 1024, 2048, 1025 },
    Decoupage { 44100, 353, 1412, 2048, 1025 }, Decoupage { 48000, 384, 1536, 2048, 1025 },
    Decoupage { 88200, 706, 2824, 4096, 2049 }, Decoupage { 96000, 768, 3072, 4096, 2049 },
    Decoupage { 176400, 1411, 5644, 8192, 4097 }, Decoupage { 192000, 1536, 6144, 8192, 4097 },
    // Rates the host should never send fall back to 48 kHz.
    Decoupage { 500, 384, 1536, 2048, 1025 }, Decoupage { 0, 384, 1536, 2048, 1025 },
    Decoupage { std::numeric_limits<double>::quiet_NaN(), 384, 1536, 2048, 1025 },
    Decoupage { std::numeric_limits<double>::infinity(), 384, 1536, 2048, 1025 }),
    [] (const ::testing::TestParamInfo<Decoupage>& i)
    {
        const double f = i.param.frequence;
        return std::to_string (i.index) + "_" + (std::isfinite (f) ? std::to_string ((int) f) + "Hz" : std::string ("nonFinie"));
    });
// clang-format on

TEST (Moteur, ConstructionPrepareA48kHzStereo)
{
    Moteur m;
    EXPECT_EQ (essai::decoupage (m).frequence, 48000.0);
    EXPECT_EQ (essai::Inspection::nbCanaux (m), 2);
    EXPECT_EQ (m.getLatence(), 1536);
    EXPECT_EQ (m.bruitDb.load(), -150.0f);
    EXPECT_EQ (m.reductionDb.load(), 0.0f);
    EXPECT_NEAR (essai::suivi (m).alphaLent, 0.904837, 1e-6);
    EXPECT_NEAR (essai::suivi (m).betaRapide, 0.670320, 1e-6);
    EXPECT_NEAR (essai::suivi (m).montee, 1.005542, 1e-6);
    EXPECT_NEAR (essai::suivi (m).monteeDemarrage, 1.037528, 1e-6);
    EXPECT_NEAR (essai::gains (m).coefficientParametres(), 0.181269, 1e-6);
}

TEST (Moteur, CanauxZeroEtPointeurManquant)
{
    Moteur m;
    m.preparer (48000, 0);
    EXPECT_EQ (essai::Inspection::nbCanaux (m), 1);

    // Two channels announced with a null second pointer: nothing is touched.
    std::vector<float> x (512, 0.5f);
    float* canaux[2] = { x.data(), nullptr };
    m.traiter (canaux, 2, 512, essai::reglagesTransparents(), nullptr, nullptr);
    EXPECT_EQ (x[0], 0.5f);
    EXPECT_EQ (essai::Inspection::position (m), 0);

    m.traiter (canaux, 1, 0, essai::reglagesTransparents(), nullptr, nullptr);
    m.traiter (nullptr, 1, 512, essai::reglagesTransparents(), nullptr, nullptr);
    EXPECT_EQ (essai::Inspection::position (m), 0);
}

TEST (Moteur, ResyntheseAGainUnitaireRendLEntreeRetardee)
{
    // Reduction on but no noise estimate yet: every gain is 1, the processed
    // path is live, and the overlap-add alone must rebuild the input.
    for (const double frequence : { 44100.0, 48000.0, 8000.0, 192000.0 })
    {
        Moteur m;
        m.preparer (frequence, 2);
        essai::suivi (m).tramesAIgnorer = std::numeric_limits<int32_t>::max();  // keeps the tracker from ever starting

        const int longueur = (int) frequence;
        auto gauche = essai::bruitBlanc (longueur, -10.0, 5);
        auto droite = essai::sinus (1000.0, frequence, longueur, 0.5);
        const auto g0 = gauche, d0 = droite;

        Reglages r;  // defaults: Adaptive on, Reduction 12
        for (int debut = 0; debut < longueur; debut += 1000)
        {
            const int n = std::min (1000, longueur - debut);
            float* canaux[2] = { gauche.data() + debut, droite.data() + debut };
            m.traiter (canaux, 2, n, r, nullptr, nullptr);
        }

        const int N = m.getLatence();
        double ecartMax = 0.0;
        for (int i = N; i < longueur; ++i)
        {
            ecartMax = std::max (ecartMax, (double) std::abs (gauche[(size_t) i] - g0[(size_t) (i - N)]));
            ecartMax = std::max (ecartMax, (double) std::abs (droite[(size_t) i] - d0[(size_t) (i - N)]));
        }
        EXPECT_LT (ecartMax, 2e-6) << frequence;
        EXPECT_EQ (essai::sortie (m).actif(), 1.0) << frequence;
    }
}

TEST (Moteur, PreparerDeuxFoisALaMemeFrequenceGardeCeQuiEstAppris)
{
    Moteur m;
    m.preparer (48000, 1);
    essai::traiterMono (m, essai::bruitBlanc (48000 * 3, -50.0), Reglages {});
    ASSERT_FALSE (essai::suivi (m).nonInitialise);
    const auto estimation = essai::suivi (m).bruitEstime;

    Moteur::SpectresBruit publie, apres;
    m.copierSpectres (publie);
    ASSERT_TRUE (publie.publies);

    m.preparer (48000, 2);
    EXPECT_EQ (essai::Inspection::nbCanaux (m), 2);
    EXPECT_EQ (essai::suivi (m).bruitEstime, estimation);
    EXPECT_FALSE (essai::suivi (m).nonInitialise);
    m.copierSpectres (apres);
    EXPECT_TRUE (apres.publies);
    EXPECT_EQ (apres.utilise, publie.utilise);
    EXPECT_EQ (essai::Inspection::position (m), 0);
    // The delay line restarts from silence.
    std::vector<float> impulsion ((size_t) m.getLatence(), 0.0f);
    impulsion[0] = 1.0f;
    const auto sortie = essai::traiterMono (m, impulsion, essai::reglagesTransparents());
    for (auto v : sortie)
        ASSERT_EQ (v, 0.0f);
}

TEST (Moteur, ChangerDeFrequenceReporteLEstimationReechantillonnee)
{
    Moteur m;
    m.preparer (48000, 1);
    essai::traiterMono (m, essai::bruitBlanc (48000 * 3, -50.0), Reglages {});
    const double avant = essai::niveauEstimationDb (m);

    m.preparer (44100, 1);
    EXPECT_EQ (m.getLatence(), 1412);
    EXPECT_EQ (essai::decoupage (m).tailleFft, 2048);
    EXPECT_TRUE (essai::suivi (m).nonInitialise);
    EXPECT_EQ (essai::requetes (m), essai::Inspection::requeteAmorce);
    Moteur::SpectresBruit spectres;
    m.copierSpectres (spectres);
    EXPECT_FALSE (spectres.publies);

    // The first frame takes the seed: the tracker is running at once, at the same level.
    std::vector<float> silence ((size_t) essai::decoupage (m).pas, 0.0f);
    essai::traiterMono (m, silence, Reglages {});
    EXPECT_EQ (essai::requetes (m), 0);
    EXPECT_FALSE (essai::suivi (m).nonInitialise);
    // (interpolating in dB between bins lowers a ragged spectrum's level a little)
    EXPECT_NEAR (essai::niveauEstimationDb (m), avant, 0.5);
}

//==============================================================================
// The hot loops exist for the baseline and for AVX2 (picked at run time): on
// a machine with AVX2 both run here, and they must give the same output, bit
// for bit, whatever the settings, the channel count and the block size.
TEST (Moteur, LAnneauDAnalyseSuitLesNotchesQuiReprennent)
{
    // While no notch touches the window the analysis reads the dry delay
    // line; where the notches start again, or the channel count changes,
    // the older part of the window must still be the input's own.
    constexpr double F = 48000.0;
    Moteur m;
    m.preparer (F, 2);
    const int N = essai::decoupage (m).tailleFenetre;
    std::vector<std::vector<float>> x { essai::bruitBlanc (50 * N, -20.0, 3u), essai::bruitBlanc (50 * N, -20.0, 4u) };
    int lu = 0;

    const auto passer = [&] (int nbCanaux, int n, int ronflement) {
        Reglages r;
        r.ronflement = ronflement;
        for (int fin = lu + n; lu < fin; lu += 500)
        {
            float* canaux[2] = { x[0].data() + lu, x[1].data() + lu };
            m.traiter (canaux, nbCanaux, std::min (500, fin - lu), r, nullptr, nullptr);
        }
    };
    // The window but the `neufs` newest samples (those the notches may have changed).
    const auto verifier = [&] (int neufs, const char* ou) {
        for (int c = 0; c < 2; ++c)
        {
            const auto analyse = essai::Inspection::anneauAnalyse (m, c);
            const auto direct = essai::Inspection::anneauDirect (m, c);
            for (int i = 0; i < N - neufs; ++i)
                ASSERT_EQ (analyse[(size_t) i], direct[(size_t) i]) << ou << ", canal " << c << ", echantillon " << i;
        }
    };

    passer (2, 3 * N, 0);
    verifier (0, "sans notch");
    passer (2, 200, 1);
    verifier (200, "notches repris");
    passer (2, 20 * N, 0);  // the notches fade out, then the window clears
    passer (1, N / 2, 0);
    verifier (0, "en mono");
    passer (2, N / 2, 0);
    passer (2, 200, 2);
    verifier (200, "stereo apres mono");
}

struct CasJeux
{
    const char* nom;
    int nbCanaux;
    int bloc;
    std::function<void (Reglages&)> regler;
    bool apprendreAuDebut;  // Learn on over the first second
    debruiteur::MethodeSuivi suivi = debruiteur::MethodeSuivi::minimums;
    bool recul = false;  // with hindsight, as the command line cleans a file
};

void PrintTo (const CasJeux& c, std::ostream* os) { *os << c.nom; }

class JeuxDInstructions : public ::testing::TestWithParam<CasJeux>
{};

TEST_P (JeuxDInstructions, MemeSonAvecEtSansAvx2)
{
    const auto& cas = GetParam();
    constexpr double F = 48000.0;
    const int n = (int) (4.0 * F);

    std::vector<std::vector<float>> entree;
    for (int c = 0; c < cas.nbCanaux; ++c)
    {
        auto x = essai::voixBruiteeAvecRonflement (F, n);
        essai::ajouter (x, essai::bruitBlanc (n, -50.0, 40u + (unsigned) c));  // channels differ
        entree.push_back (std::move (x));
    }

    const auto traiter = [&] (bool avx2) {
        debruiteur::cible::autoriserAvx2 (avx2);
        Moteur m;
        m.choisirSuivi (cas.suivi);
        m.choisirRecul (cas.recul);
        m.preparer (F, cas.nbCanaux);
        Reglages r;
        cas.regler (r);

        auto sortie = entree;
        std::vector<float> avant ((size_t) n), apres ((size_t) n), mesures;
        for (int debut = 0; debut < n; debut += cas.bloc)
        {
            const int nb = std::min (cas.bloc, n - debut);
            float* canaux[2] = { sortie[0].data() + debut, cas.nbCanaux > 1 ? sortie[1].data() + debut : nullptr };
            r.apprendre = cas.apprendreAuDebut && debut < (int) F;
            m.traiter (canaux, cas.nbCanaux, nb, r, avant.data() + debut, apres.data() + debut);
            mesures.push_back (m.bruitDb.load());
            mesures.push_back (m.reductionDb.load());
        }
        sortie.push_back (avant);
        sortie.push_back (apres);
        sortie.push_back (mesures);
        return sortie;
    };

    const auto base = traiter (false);
    const auto large = traiter (true);
    debruiteur::cible::autoriserAvx2 (true);

    if (! debruiteur::cible::avx2())
        GTEST_SKIP() << "pas d'AVX2 ici : une seule version";

    ASSERT_EQ (base.size(), large.size());
    for (size_t v = 0; v < base.size(); ++v)
    {
        ASSERT_EQ (base[v].size(), large[v].size());
        for (size_t i = 0; i < base[v].size(); ++i)
            ASSERT_EQ (base[v][i], large[v][i]) << "vecteur " << v << ", indice " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Moteur, JeuxDInstructions,
    ::testing::Values (
        CasJeux { "defauts_mono_hop", 1, 384, [] (Reglages&) {}, false },
        CasJeux { "complet_stereo_512", 2, 512, [] (Reglages& r) { r.ronflement = 1; r.harmoniques = 12; r.reduction = 20.0f; }, false },
        CasJeux { "appris_stereo_blocs_impairs", 2, 77, [] (Reglages& r) { r.ronflement = 1; r.sensibilite = 8.0f; r.lissage = 10.0f; }, true },
        CasJeux { "appris_sans_suivi_ecoute_mix", 2, 1000, [] (Reglages& r) { r.adaptatif = false; r.ecoute = true; r.mix = 60.0f; r.sortie = -3.0f; }, true },
        CasJeux { "transparent_mono_1", 1, 1, [] (Reglages& r) { r.reduction = 0.0f; }, false },
        CasJeux { "suivi_rapide_complet_stereo_512", 2, 512, [] (Reglages& r) { r.ronflement = 1; r.harmoniques = 12; r.reduction = 20.0f; }, false, debruiteur::MethodeSuivi::rapide },
        CasJeux { "suivi_rapide_appris_blocs_impairs", 2, 77, [] (Reglages& r) { r.sensibilite = 8.0f; r.lissage = 10.0f; }, true, debruiteur::MethodeSuivi::rapide },
        CasJeux { "recul_complet_stereo_512", 2, 512, [] (Reglages& r) { r.ronflement = 1; r.harmoniques = 12; r.reduction = 20.0f; }, false, debruiteur::MethodeSuivi::minimums, true },
        CasJeux { "recul_suivi_rapide_appris_mono", 1, 77, [] (Reglages& r) { r.sensibilite = 8.0f; r.lissage = 10.0f; }, true, debruiteur::MethodeSuivi::rapide, true }),
    [] (const auto& cas) { return std::string (cas.param.nom); });
