// The output stage: Mix, Output, Listen, ramps, meters and odd settings.

#include "tests/MoteurEssai.h"
#include "tests/Signaux.h"

#include <gtest/gtest.h>

using debruiteur::Moteur;
using debruiteur::Reglages;

namespace
{
    constexpr double F = 48000.0;
    constexpr float nanF = std::numeric_limits<float>::quiet_NaN();

    /** Output over delayed input, sample by sample, for a steady setting. */
    void verifierGain (const Reglages& r, double gain, const char* quoi)
    {
        Moteur m;
        m.preparer (F, 1);
        const auto x = essai::bruitBlanc ((int) F, -30.0);
        const auto y = essai::traiterMono (m, x, r, {}, 512);
        const auto N = (size_t) m.getLatence();
        for (size_t i = N; i < x.size(); i += 97)
            ASSERT_NEAR (y[i], x[i - N] * gain, 1e-6) << quoi << " sample " << i;
    }
}

TEST (Sortie, MixZeroEtGainDeSortie)
{
    struct Cas
    {
        float mix, sortie, reduction;
        double gain;
        const char* quoi;
    };
    const Cas cas[] = {
        { 0.0f, 6.0f, 24.0f, 1.9952623149688795, "mix 0, +6 dB" },
        { 0.0f, 20.0f, 12.0f, 3.9810717055349722, "mix 0, +20 dB clamped to +12" },
        { 0.0f, nanF, 12.0f, 1.0, "mix 0, NaN output" },
        { 100.0f, -12.0f, 0.0f, 0.25118864315095796, "reduction 0, -12 dB" },
        { 100.0f, -40.0f, 0.0f, 0.25118864315095796, "reduction 0, -40 dB clamped" },
        { -5.0f, 0.0f, 12.0f, 1.0, "mix below 0 clamped" },
    };
    for (const auto& c : cas)
    {
        Reglages r;
        r.mix = c.mix;
        r.sortie = c.sortie;
        r.reduction = c.reduction;
        verifierGain (r, c.gain, c.quoi);
    }
}

TEST (Sortie, EcouteSansRienDActifEstLeSilence)
{
    Moteur m;
    m.preparer (F, 1);
    auto r = essai::reglagesTransparents();
    r.ecoute = true;
    const auto y = essai::traiterMono (m, essai::bruitBlanc ((int) F, -20.0), r);
    for (auto v : y)
        ASSERT_EQ (v, 0.0f);
}

TEST (Sortie, EcouteRendCeQuiEstRetire)
{
    // Listen: dry minus processed; adding it to the processed output gives the dry signal back.
    const auto x = essai::bruitBlanc ((int) (F * 4), -40.0);
    Moteur a, b;
    a.preparer (F, 1);
    b.preparer (F, 1);
    Reglages r;
    r.ronflement = 1;
    const auto traite = essai::traiterMono (a, x, r);
    r.ecoute = true;
    const auto retire = essai::traiterMono (b, x, r);
    const auto N = (size_t) a.getLatence();
    for (size_t i = N; i < x.size(); i += 31)
        ASSERT_NEAR (traite[i] + retire[i], x[i - N], 1e-6) << i;
    EXPECT_LT (essai::niveauDb (retire, (size_t) F * 3, x.size()), -40.0 + 0.5);
}

TEST (Sortie, RampesDesChangements)
{
    Moteur m;
    m.preparer (F, 1);
    auto r = essai::reglagesTransparents();
    essai::traiterMono (m, essai::bruitBlanc (4800, -30.0), r);

    // Listen ramps in over 5 ms, Reduction's processed path over 10 ms.
    r.ecoute = true;
    r.reduction = 12.0f;
    essai::traiterMono (m, essai::bruitBlanc (240, -30.0), r, {}, 240);
    EXPECT_NEAR (essai::sortie (m).ecoute(), 1.0 - std::exp (-1.0), 0.01);
    EXPECT_NEAR (essai::sortie (m).actif(), 1.0 - std::exp (-0.5), 0.01);
    essai::traiterMono (m, essai::bruitBlanc (9600, -30.0), r, {}, 4800);
    EXPECT_EQ (essai::sortie (m).ecoute(), 1.0);
    EXPECT_EQ (essai::sortie (m).actif(), 1.0);
    EXPECT_FALSE (essai::Inspection::rampeEnCours (m));

    // After a reset the next call jumps to its targets.
    m.remettreAZero();
    r.ecoute = false;
    essai::traiterMono (m, std::vector<float> (16, 0.0f), r, {}, 16);
    EXPECT_EQ (essai::sortie (m).ecoute(), 0.0);
}

TEST (Sortie, AvantEtApres)
{
    const auto x = essai::bruitBlanc ((int) (F * 4), -40.0, 8);

    // Nothing active: "after" is "before", the delayed dry signal.
    Moteur m;
    m.preparer (F, 1);
    std::vector<float> avant, apres;
    essai::traiterMono (m, x, essai::reglagesTransparents(), {}, 1024, &avant, &apres);
    EXPECT_EQ (avant, apres);
    EXPECT_EQ (avant[(size_t) m.getLatence() + 5], x[5]);

    // Denoising: "after" is the denoised signal ahead of Mix and Output.
    Moteur d;
    d.preparer (F, 1);
    Reglages r;
    r.mix = 0.0f;
    r.sortie = -12.0f;
    const auto y = essai::traiterMono (d, x, r, {}, 1024, &avant, &apres);
    EXPECT_NEAR (essai::niveauDb (avant, (size_t) F * 3, x.size()), -40.0, 0.3);
    EXPECT_NEAR (essai::niveauDb (apres, (size_t) F * 3, x.size()), -52.0, 1.0);
    EXPECT_NEAR (essai::niveauDb (y, (size_t) F * 3, x.size()), -52.0, 0.3);

    // Stereo: the means of the two channels.
    Moteur s;
    s.preparer (F, 2);
    std::vector<float> g (4096, 0.5f), dr (4096, -0.25f), av (4096), ap (4096);
    float* canaux[2] = { g.data(), dr.data() };
    s.traiter (canaux, 2, 4096, essai::reglagesTransparents(), av.data(), ap.data());
    EXPECT_EQ (av[4000], 0.125f);
    EXPECT_EQ (ap[4000], 0.125f);
}

TEST (Sortie, ReglagesNonFinisPrennentLeursDefauts)
{
    const auto x = essai::bruitBlanc ((int) (F * 3), -40.0, 4);
    Moteur a, b;
    a.preparer (F, 1);
    b.preparer (F, 1);

    Reglages defauts;
    Reglages nonFinis;
    nonFinis.reduction = nanF;
    nonFinis.sensibilite = std::numeric_limits<float>::infinity();
    nonFinis.lissage = nanF;
    nonFinis.mix = nanF;
    nonFinis.sortie = -std::numeric_limits<float>::infinity();
    nonFinis.ronflement = 7;  // unknown mode: off

    EXPECT_EQ (essai::traiterMono (a, x, defauts), essai::traiterMono (b, x, nonFinis));
}

TEST (Sortie, Mesures)
{
    Moteur m;
    m.preparer (F, 2);
    essai::traiterMono (m, std::vector<float> ((size_t) F, 0.0f), Reglages {});
    EXPECT_EQ (m.reductionDb.load(), 0.0f);
    EXPECT_EQ (m.bruitDb.load(), -150.0f);

    // Published every fourth frame, in density units.
    Moteur p;
    p.preparer (F, 1);
    int publications = 0;
    bool vu = false;
    essai::traiterMono (p, essai::bruitBlanc ((int) F * 3, -50.0), Reglages {}, [&] (size_t) {
        Moteur::SpectresBruit s;
        p.copierSpectres (s);
        vu = vu || s.publies;
        publications += essai::Inspection::comptePublication (p) == 0 ? 1 : 0;
    });
    EXPECT_TRUE (vu);
    const auto& d = p.getDecoupage();
    EXPECT_EQ (publications, (int) (F * 3) / d.pas / 4);
    Moteur::SpectresBruit s;
    p.copierSpectres (s);
    EXPECT_TRUE (s.suiviPret);
    const double unite = d.energieFenetre * d.frequence;
    EXPECT_NEAR (s.utilise[300], essai::Inspection::bruitCourant (p)[300] / unite, 1e-6 * s.utilise[300]);
}
