// Hum removal: the notch banks, their harmonics and click-free switching.

#include "tests/Allocations.h"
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
    struct Cas
    {
        int mode, harmoniques;
        double frequenceRonflement;
        bool retiree;
    };
    const Cas cas[] = {
        { 1, 1, 50.0, true },
        { 1, 1, 60.0, false },
        { 1, 1, 100.0, false },
        { 1, 3, 50.0, true },
        { 1, 3, 100.0, true },
        { 1, 3, 150.0, true },
        { 1, 3, 200.0, false },
        { 2, 1, 60.0, true },
        { 2, 1, 120.0, false },
        { 2, 1, 50.0, false },
        { 2, 12, 720.0, true },
        { 1, 12, 600.0, true },
        { 1, 12, 650.0, false },
        { 0, 12, 50.0, false },
    };
    for (const auto& c : cas)
    {
        const double a = attenuation (c.frequenceRonflement, ronflement (c.mode, c.harmoniques));
        if (c.retiree)
            EXPECT_GT (a, 40.0) << c.mode << "/" << c.harmoniques << " at " << c.frequenceRonflement << " Hz";
        else
            EXPECT_NEAR (a, 0.0, 0.1) << c.mode << "/" << c.harmoniques << " at " << c.frequenceRonflement << " Hz";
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
        EXPECT_FALSE (essai::ronflement (m).banque (50)[(size_t) h].enService) << h;
        EXPECT_EQ (essai::ronflement (m).poidsDe (50)[(size_t) h], 0.0);
        for (const auto& e : essai::ronflement (m).etatsDe (50)[(size_t) h])
            EXPECT_TRUE (e.ic1 == 0.0 && e.ic2 == 0.0);
    }
    EXPECT_FALSE (essai::ronflement (m).enFondu());
    const auto fin = y.size();
    EXPECT_LT (essai::niveauComposanteDb (y, 60.0, F, fin - (size_t) F, fin), -60.0);
    EXPECT_NEAR (essai::niveauComposanteDb (y, 50.0, F, fin - (size_t) F, fin), 20.0 * std::log10 (0.1 / std::sqrt (2.0)), 0.1);
}

TEST (Ronflement, LesNotchesTropHautesNeSontPasConcues)
{
    // At 1500 Hz a notch must stay under 675 Hz: 660 Hz is designed, 720 Hz is not.
    Moteur m;
    m.preparer (1500.0, 1);
    EXPECT_GT (essai::ronflement (m).banque (60)[10].g, 0.0);
    EXPECT_EQ (essai::ronflement (m).banque (60)[11].g, 0.0);
    essai::traiterMono (m, essai::sinus (60.0, 1500.0, 3000, 0.1), ronflement (2, 12));
    EXPECT_TRUE (essai::ronflement (m).banque (60)[10].enService);
    EXPECT_FALSE (essai::ronflement (m).banque (60)[11].enService);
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

// A new stream after a warm-up on its own beginning: the notches keep what
// they settled on, but ring nothing into a stream that starts in digital
// silence; at its first sound they take up, rung on through the silence, so
// a hum that goes on in phase is removed at once where notches restarted
// from rest let it through.
TEST (Ronflement, RepartirAChaudSansSonnerDansLeSilence)
{
    struct Cas
    {
        const char* nom;
        int nbCanaux, silence, bloc;  // leading digital silence and block size, samples
        int harmoniquesApres;         // Harmonics from the junction on (a change fades the notches one sample at a time)
        double gainMinDb;             // the warm notches' advantage over cold ones on the hum, first 0.3 s of sound
    };
    const Cas cas[] = {
        { "son tout de suite", 1, 0, 384, 3, 20.0 },
        { "3 ms de silence, blocs de 1", 1, 144, 1, 3, 20.0 },
        { "3 ms de silence, blocs de 77, stereo", 2, 144, 77, 3, 20.0 },
        { "100 ms de silence, blocs de 4096", 1, 4800, 4096, 3, 4.0 },  // 150 Hz rings down fastest
        { "20 ms de silence, harmoniques changees a la jonction", 2, 960, 100, 6, 15.0 },
    };

    const int prechauffage = (int) (2 * F);  // 100 periods of 50 Hz
    const int longueur = (int) (F * 1.5);
    auto x = essai::bruitBlanc (prechauffage + longueur, -60.0, 8);
    for (int h = 1; h <= 3; ++h)
        essai::ajouter (x, essai::sinus (50.0 * h, F, prechauffage + longueur, 0.05 / h));

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        // Output after the junction, warm (repartirAChaud) or cold (remettreAZero).
        const auto jouer = [&] (bool chaud) {
            Moteur m;
            m.preparer (F, c.nbCanaux);
            std::vector<std::vector<float>> canaux ((size_t) c.nbCanaux);
            for (auto& v : canaux)
                v.assign (x.begin(), x.begin() + prechauffage);
            const auto passer = [&] (const Reglages& r) {
                const int n = (int) canaux[0].size();
                for (int debut = 0; debut < n; debut += c.bloc)
                {
                    float* p[2] = { canaux[0].data() + debut, c.nbCanaux > 1 ? canaux[1].data() + debut : nullptr };
                    m.traiter (p, c.nbCanaux, std::min (c.bloc, n - debut), r, nullptr, nullptr);
                }
            };
            passer (ronflement (1, 3));

            // The stream: the same signal from the warm-up's start, its beginning silenced.
            for (auto& v : canaux)
            {
                v.assign (x.begin(), x.begin() + longueur);
                std::fill (v.begin(), v.begin() + c.silence, 0.0f);
            }

            // The junction and what follows run on the audio thread: no allocation.
            essai::CompteurAllocations compteur;
            if (chaud)
                m.repartirAChaud();
            else
                m.remettreAZero();
            passer (ronflement (1, c.harmoniquesApres));
            EXPECT_EQ (compteur.compte(), 0);
            return canaux;
        };

        const auto chaud = jouer (true);
        const auto froid = jouer (false);
        for (const auto& y : chaud)
            for (int i = 0; i < c.silence; ++i)
                ASSERT_EQ (y[(size_t) i], 0.0f) << "sample " << i;

        const auto N = (size_t) debruiteur::Decoupage::pour (F).tailleFenetre;
        const auto debut = N + (size_t) c.silence, fin = debut + (size_t) (0.3 * F);
        for (int canal = 0; canal < c.nbCanaux; ++canal)
            for (const double f : { 50.0, 100.0, 150.0 })
            {
                const double residuChaud = essai::niveauComposanteDb (chaud[(size_t) canal], f, F, debut, fin);
                const double residuFroid = essai::niveauComposanteDb (froid[(size_t) canal], f, F, debut, fin);
                EXPECT_GT (residuFroid - residuChaud, c.gainMinDb) << canal << ", " << f << " Hz: " << residuChaud << " / " << residuFroid;
            }
    }
}

// Told the hum at the new stream's start, the notches take up the steady
// state of the whole cascade on it, whatever rang in them before (a loud
// voice-like tone here): a stream of that hum alone comes out silent from
// its first sound on, both banks, on each channel, after a leading silence
// too, and without allocating.
TEST (Ronflement, RepartirAChaudSurLeRonflementEntendu)
{
    struct Cas
    {
        const char* nom;
        int nbCanaux, silence, bloc, mode, harmoniques;
        double secteur;  // Hz, the hum's fundamental (off the notches' own when drifting)
    };
    const Cas cas[] = {
        { "50 Hz, 6 harmoniques, blocs de 512", 1, 0, 512, 1, 6, 50.0 },
        { "60 Hz, 12 harmoniques, stereo, blocs de 1", 2, 0, 1, 2, 12, 60.0 },
        { "20 ms de silence, blocs de 77, stereo", 2, 960, 77, 1, 3, 50.0 },
        { "100 ms de silence, blocs de 4096", 1, 4800, 4096, 2, 6, 60.0 },
        { "secteur a 50,03 Hz", 1, 300, 256, 1, 6, 50.03 },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        const int longueur = (int) (0.5 * F);
        debruiteur::Ronflement::RonflementEntendu entendu;
        entendu.frequenceHz = c.secteur;
        entendu.nbHarmoniques = 12;
        std::vector<std::vector<float>> ronfle ((size_t) c.nbCanaux, std::vector<float> ((size_t) longueur, 0.0f));
        for (int h = 1; h <= 12; ++h)
            for (int canal = 0; canal < c.nbCanaux; ++canal)
            {
                const auto a = std::polar (0.05 / h, 0.7 * h + 2.0 * canal);
                entendu.amplitudes[(size_t) h - 1][(size_t) canal] = a;
                for (int i = c.silence; i < longueur; ++i)
                    ronfle[(size_t) canal][(size_t) i] += (float) std::real (a * std::polar (1.0, 2.0 * M_PI * h * c.secteur * i / F));
            }

        Moteur m;
        m.preparer (F, c.nbCanaux);
        const auto passer = [&] (std::vector<std::vector<float>>& canaux) {
            const int n = (int) canaux[0].size();
            for (int debut = 0; debut < n; debut += c.bloc)
            {
                float* p[2] = { canaux[0].data() + debut, c.nbCanaux > 1 ? canaux[1].data() + debut : nullptr };
                m.traiter (p, c.nbCanaux, std::min (c.bloc, n - debut), ronflement (c.mode, c.harmoniques), nullptr, nullptr);
            }
        };
        // What came before: a tone gliding over the lines, loud to the end.
        std::vector<std::vector<float>> avant ((size_t) c.nbCanaux);
        for (auto& v : avant)
            v = essai::voix (
                F, (int) F, 0.5, [] (double) { return true; }, false);
        passer (avant);

        auto y = ronfle;
        essai::CompteurAllocations compteur;
        m.repartirAChaud (entendu);
        passer (y);
        EXPECT_EQ (compteur.compte(), 0);

        // The output is the notches' N samples later: at the drifted mains
        // the notches' own depth there (about 23 dB), otherwise nothing left
        // from the first sound on.
        const auto N = (size_t) debruiteur::Decoupage::pour (F).tailleFenetre;
        // Over two periods, where the harmonics left in do not reach the measure.
        const auto debut = N + (size_t) c.silence, fin = debut + (size_t) std::lround (2.0 * F / c.secteur);
        for (int canal = 0; canal < c.nbCanaux; ++canal)
            for (int h = 1; h <= c.harmoniques; ++h)
            {
                const double f = h * c.secteur;
                const double baisse = essai::niveauComposanteDb (ronfle[(size_t) canal], f, F, debut - N, fin - N)
                                      - essai::niveauComposanteDb (y[(size_t) canal], f, F, debut, fin);
                EXPECT_GT (baisse, c.secteur == 50.03 ? 20.0 : 80.0) << canal << ", " << f << " Hz";
            }
    }
}
