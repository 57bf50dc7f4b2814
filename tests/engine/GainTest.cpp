// The spectral gain rule: floor, decision-directed smoothing, onset and release.

#include "tests/MoteurEssai.h"
#include "tests/Signaux.h"

#include <gtest/gtest.h>

using debruiteur::Moteur;
using debruiteur::Reglages;

namespace
{
    constexpr double F = 48000.0;
    double enDb (double g) { return 20.0 * std::log10 (g); }
}

TEST (Gains, FacteurDecisionDirigee)
{
    struct Cas
    {
        double reduction, lissage, alpha;
    };
    const Cas cas[] = {
        { 0, 0.5, 0.9 },
        { 0, 1.0, 0.9 },
        { 6, 0.5, 0.973694 },
        { 12, 0.0, 0.975867 },
        { 12, 0.5, 0.984800 },
        { 12, 1.0, 0.989318 },
        { 24, 0.5, 0.993878 },
        { 40, 0.5, 0.999082 },
    };
    for (const auto& c : cas)
        EXPECT_NEAR (debruiteur::RegleGain::facteurDecision (std::pow (10.0, -c.reduction / 20.0), c.lissage), c.alpha, 2e-6)
            << c.reduction << " dB, " << c.lissage;
}

TEST (Gains, LePlancherFixeLaBaisseDuBruitATouteFrequence)
{
    // Steady white noise: the floor set by Reduction is what the noise loses,
    // at every rate the host may use (time constants in seconds, levels
    // independent of the transform size), and the meters say so.
    struct Cas
    {
        double frequence;
        float reduction;
    };
    const Cas cas[] = { { F, 6.0f }, { F, 12.0f }, { F, 24.0f }, { 8000.0, 12.0f }, { 22050.0, 12.0f }, { 44100.0, 12.0f }, { 96000.0, 12.0f }, { 192000.0, 12.0f } };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (std::to_string ((int) c.frequence) + " Hz, " + std::to_string (c.reduction) + " dB");
        Moteur m;
        m.preparer (c.frequence, 1);
        Reglages r;
        r.reduction = c.reduction;
        const auto x = essai::bruitBlanc ((int) (c.frequence * 7), -50.0);
        const auto y = essai::traiterMono (m, x, r);

        const auto N = (size_t) m.getLatence();
        const auto debut = (size_t) (c.frequence * 6);
        EXPECT_NEAR (essai::niveauDb (x, debut - N, x.size() - N) - essai::niveauDb (y, debut, y.size()), c.reduction, 1.0);
        EXPECT_NEAR (m.reductionDb.load(), -c.reduction, 1.5);
        EXPECT_NEAR (m.bruitDb.load(), -50.0, 1.5);

        std::vector<double> gains (essai::gains (m).gainsAppliques().begin() + 10, essai::gains (m).gainsAppliques().end() - 10);
        std::nth_element (gains.begin(), gains.begin() + (long) gains.size() / 2, gains.end());
        EXPECT_NEAR (enDb (gains[gains.size() / 2]), -c.reduction, 0.5);
    }
}

TEST (Gains, AttaqueImmediateEtRelachementSelonLeLissage)
{
    // A tone about 30 dB over the converged noise in its bin: the gain jumps to ~1 in one frame
    // (no decision-directed lag), then after the tone stops it falls by a fixed
    // number of dB per frame set by Smoothing.
    struct Cas
    {
        float lissage;
        double dbParTrame;
    };
    for (const Cas cas : { Cas { 0.0f, 2.4 }, Cas { 50.0f, 1.44 }, Cas { 100.0f, 0.48 } })
    {
        Moteur m;
        m.preparer (F, 1);
        Reglages r;
        r.reduction = 40.0f;
        r.lissage = cas.lissage;
        essai::traiterMono (m, essai::bruitBlanc ((int) (F * 6), -60.0, 1), r);

        const size_t bin = 128;  // 3 kHz, centred on a bin
        const double f = bin * F / essai::decoupage (m).tailleFft;
        const int trames = 12;
        const int n = trames * essai::decoupage (m).pas;
        auto ton = essai::bruitBlanc (n, -60.0, 2);
        essai::ajouter (ton, essai::sinus (f, F, n, 0.0018));

        EXPECT_LT (enDb (essai::gains (m).gainsAppliques()[bin]), -25.0);
        std::vector<double> attaque;
        essai::traiterMono (m, ton, r, [&] (size_t) { attaque.push_back (essai::gains (m).gainsAppliques()[bin]); });
        // Within one frame of the tone filling the window the gain is about 0.99.
        EXPECT_GT (attaque[4], 0.98);
        EXPECT_GT (attaque.back(), 0.99);

        std::vector<double> relache;
        // Far under the noise, so that every bin's own gain is at the floor and
        // only the release limit holds the fall back.
        essai::traiterMono (m, essai::bruitBlanc (n, -100.0, 3), r, [&] (size_t) { relache.push_back (essai::gains (m).gainsAppliques()[bin]); });
        // Once the tone has left the window, each frame falls by the release limit.
        for (int t = 5; t < 9; ++t)
            EXPECT_NEAR (enDb (relache[(size_t) t]) - enDb (relache[(size_t) t - 1]), -cas.dbParTrame, 0.01)
                << "smoothing " << cas.lissage << " frame " << t;
    }
}

TEST (Gains, SansAdaptatifNiProfilLeMoteurEstTransparent)
{
    Moteur m;
    m.preparer (F, 1);
    Reglages r;
    r.adaptatif = false;
    r.reduction = 40.0f;
    const auto x = essai::bruitBlanc ((int) (F * 3), -40.0);
    const auto y = essai::traiterMono (m, x, r, {}, 1000);
    const auto N = (size_t) m.getLatence();
    for (size_t i = N; i < x.size(); ++i)
        ASSERT_EQ (y[i], x[i - N]) << i;
    // The tracker keeps running underneath.
    EXPECT_FALSE (essai::suivi (m).nonInitialise);
}

TEST (Gains, LaReductionSeDeplaceEnQuaranteMillisecondes)
{
    Moteur m;
    m.preparer (F, 1);
    Reglages r;
    essai::traiterMono (m, essai::bruitBlanc ((int) F, -50.0), r);
    EXPECT_EQ (essai::gains (m).reductionCourante(), 12.0);

    r.reduction = 24.0f;
    std::vector<double> trajectoire;
    essai::traiterMono (m, essai::bruitBlanc ((int) F / 2, -50.0, 2), r, [&] (size_t) { trajectoire.push_back (essai::gains (m).reductionCourante()); });
    EXPECT_NEAR (trajectoire[0], 12.0 + 12.0 * essai::gains (m).coefficientParametres(), 1e-9);
    EXPECT_NEAR (trajectoire[4], 24.0 - 12.0 * std::exp (-1.0), 0.05);  // 5 frames = 40 ms
    EXPECT_EQ (trajectoire.back(), 24.0);
}

TEST (Gains, LaSensibiliteDeplaceLeBruitUtilise)
{
    // Sensitivity 10 sets the noise used 9 dB higher (more removed), 0 sets it 9 dB lower.
    const auto x = essai::bruitBlanc ((int) (F * 7), -50.0);
    std::vector<double> niveaux;
    for (const float s : { 0.0f, 5.0f, 10.0f })
    {
        Moteur m;
        m.preparer (F, 1);
        Reglages r;
        r.reduction = 40.0f;
        r.sensibilite = s;
        const auto y = essai::traiterMono (m, x, r);
        niveaux.push_back (essai::niveauDb (y, (size_t) F * 6, y.size()));
    }
    // At the default the noise already sits on the 40 dB floor; at 0 it stays well above.
    EXPECT_NEAR (niveaux[1], -90.0, 0.5);
    EXPECT_GT (niveaux[0], niveaux[1] + 20.0);
    EXPECT_LE (niveaux[2], niveaux[1] + 0.1);
}
