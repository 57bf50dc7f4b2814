// Hum removal: the notch banks, their harmonics and click-free switching.

#include "tests/MoteurEssai.h"
#include "tests/Signaux.h"

#include <gtest/gtest.h>

using debruiteur::Moteur;
using debruiteur::Reglages;

namespace
{
    constexpr double F = 48000.0;

    Reglages ronflement (int mode, int harmoniques)
    {
        auto r = essai::reglagesTransparents();
        r.ronflement = mode;
        r.harmoniques = harmoniques;
        return r;
    }

    /** How much a sine at f (-20 dBFS) is lowered, in dB, after 3 s of settling. */
    double attenuation (double f, const Reglages& r)
    {
        Moteur m;
        m.preparer (F, 1);
        const int n = (int) (F * 5);
        const auto x = essai::sinus (f, F, n, 0.1);
        const auto y = essai::traiterMono (m, x, r, {}, 1024);
        const auto debut = (size_t) (F * 3);
        return essai::niveauComposanteDb (x, f, F, debut, x.size())
               - essai::niveauComposanteDb (y, f, F, debut, y.size());
    }
}

TEST (Ronflement, HarmoniquesRetireesOuGardees)
{
    struct Cas { int mode, harmoniques; double frequence; bool retiree; };
    const Cas cas[] = {
        { 1, 1, 50.0, true }, { 1, 1, 60.0, false }, { 1, 1, 100.0, false },
        { 1, 3, 50.0, true }, { 1, 3, 100.0, true }, { 1, 3, 150.0, true }, { 1, 3, 200.0, false },
        { 2, 1, 60.0, true }, { 2, 1, 120.0, false }, { 2, 1, 50.0, false },
        { 2, 12, 720.0, true }, { 1, 12, 600.0, true }, { 1, 12, 650.0, false },
        { 0, 12, 50.0, false },
    };
    for (const auto& c : cas)
    {
        const double a = attenuation (c.frequence, ronflement (c.mode, c.harmoniques));
        if (c.retiree)
            EXPECT_GT (a, 40.0) << c.mode << "/" << c.harmoniques << " at " << c.frequence << " Hz";
        else
            EXPECT_NEAR (a, 0.0, 0.1) << c.mode << "/" << c.harmoniques << " at " << c.frequence << " Hz";
    }
}

TEST (Ronflement, PasserDe50A60HzSansClic)
{
    Moteur m;
    m.preparer (F, 1);
    const int n = (int) (F * 6);
    auto x = essai::sinus (50.0, F, n, 0.1);
    essai::ajouter (x, essai::sinus (60.0, F, n, 0.1));

    auto y = x;
    for (int debut = 0; debut < n; debut += 512)
    {
        const auto r = ronflement (debut < (int) F * 2 ? 1 : 2, 6);
        float* canaux[1] = { y.data() + debut };
        m.traiter (canaux, 1, std::min (512, n - debut), r, nullptr, nullptr);
    }

    // The largest step between two samples stays that of the hum itself
    // (2 pi x 60 Hz x 0.2 / 48 kHz ~ 0.0016), not a jump of the notch's output.
    double pasMax = 0.0;
    for (size_t i = 1; i < y.size(); ++i)
        pasMax = std::max (pasMax, (double) std::abs (y[i] - y[i - 1]));
    EXPECT_LT (pasMax, 0.002);

    // Afterwards the 50 Hz bank is out of service with cleared states, and 60 Hz is gone.
    for (int h = 0; h < debruiteur::Ronflement::nbNotches; ++h)
    {
        EXPECT_FALSE (essai::ronflement (m).filtres50[(size_t) h].enService) << h;
        EXPECT_EQ (essai::ronflement (m).poids50[(size_t) h], 0.0);
        for (const auto& e : essai::ronflement (m).etats50[(size_t) h])
            EXPECT_TRUE (e.ic1 == 0.0 && e.ic2 == 0.0);
    }
    EXPECT_FALSE (essai::ronflement (m).enTransition);
    const auto fin = y.size();
    EXPECT_LT (essai::niveauComposanteDb (y, 60.0, F, fin - (size_t) F, fin), -60.0);
    EXPECT_NEAR (essai::niveauComposanteDb (y, 50.0, F, fin - (size_t) F, fin), 20.0 * std::log10 (0.1 / std::sqrt (2.0)), 0.1);
}

TEST (Ronflement, LesNotchesTropHautesNeSontPasConcues)
{
    // At 1500 Hz a notch must stay under 675 Hz: 660 Hz is designed, 720 Hz is not.
    Moteur m;
    m.preparer (1500.0, 1);
    EXPECT_GT (essai::ronflement (m).filtres60[10].g, 0.0);
    EXPECT_EQ (essai::ronflement (m).filtres60[11].g, 0.0);
    essai::traiterMono (m, essai::sinus (60.0, 1500.0, 3000, 0.1), ronflement (2, 12));
    EXPECT_TRUE (essai::ronflement (m).filtres60[10].enService);
    EXPECT_FALSE (essai::ronflement (m).filtres60[11].enService);
}

TEST (Ronflement, AMixZeroLeRonflementDuDirectReste)
{
    Moteur m;
    m.preparer (F, 1);
    auto r = ronflement (1, 4);
    r.mix = 0.0f;
    const auto x = essai::sinus (50.0, F, (int) F * 2, 0.1);
    const auto y = essai::traiterMono (m, x, r, {}, 700);
    const auto N = (size_t) m.getLatence();
    for (size_t i = N; i < x.size(); ++i)
        ASSERT_EQ (y[i], x[i - N]) << i;
}
