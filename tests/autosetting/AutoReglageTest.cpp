// The automatic-setting controller (kestrom::autoreglage::Auto): capture rules,
// the 6 s / 25 s / 2 s limits driven by sample counts and an injected clock,
// the worker, application as host gestures, undo, clamping and failures; then
// the processor's own controllers: allocation-free capture and destruction
// while listening or computing.

#include "tests/Allocations.h"
#include "tests/Banc.h"
#include "tests/MoteurEssai.h"
#include "tests/Signaux.h"
#include "look/Texte.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

using kestrom::autoreglage::Auto;
using kestrom::autoreglage::Resultat;

namespace
{
    // What the user reads when Auto cannot start or finds nothing, as the controller shows it.
    const char* const messagePasPret = "Auto : le plugin n'est pas encore prêt : relance la lecture.";
    const char* const messageRienEntendu =
        "Auto : je n'ai rien entendu : lance la lecture d'un passage où ta piste joue, puis clique sur Auto.";
    const char* const messageCalculEchoue = "Auto : le calcul a échoué.";

    /** A block of nbCanaux channels; channel c holds valeur(c, i). */
    template <typename Valeur>
    juce::AudioBuffer<float> bloc (int nbCanaux, int n, Valeur valeur)
    {
        juce::AudioBuffer<float> b (nbCanaux, n);
        for (int c = 0; c < nbCanaux; ++c)
            for (int i = 0; i < n; ++i)
                b.setSample (c, i, valeur (c, i));
        return b;
    }

    juce::AudioBuffer<float> constant (int nbCanaux, int n, float v)
    {
        return bloc (nbCanaux, n, [v] (int, int) { return v; });
    }

    /** A controller on a real parameter set, with a clock the test moves and a
        compute function that records what it was given. */
    struct Essai
    {
        DebruiteurProcessor processeur;
        Auto a;
        double maintenantMs = 1000.0;

        std::mutex m;
        juce::AudioBuffer<float> recu;
        double frequenceRecue = 0.0;
        int appels = 0;
        Resultat aRendre;

        Essai()
        {
            a.horloge = [this] { return maintenantMs; };
            a.fonctionCalcul = [this] (const juce::AudioBuffer<float>& e, double f) {
                const std::lock_guard<std::mutex> g (m);
                recu.makeCopyOf (e);
                frequenceRecue = f;
                ++appels;
                return aRendre;
            };
        }

        void cliquer() { a.cliquer (essai::parametres (processeur)); }
        void avancer (double secondes) { maintenantMs += secondes * 1000.0; }

        /** A run at 1 kHz up to the worker: a click, six seconds of steady
            sound that fill the capture, and the tick that hands them over. */
        void lancerCalcul()
        {
            a.preparer (1000.0, 1);
            cliquer();
            a.ecouter (constant (1, 6000, 0.2f));
            a.timerCallback();
        }

        /** Ticks until the worker's result is picked up. */
        void attendreCalcul()
        {
            for (int i = 0; i < 20000 && a.etat() == Auto::Etat::calcul; ++i)
            {
                a.timerCallback();
                if (a.etat() == Auto::Etat::calcul)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            ASSERT_NE (a.etat(), Auto::Etat::calcul);
        }

        float valeur (const char* id)
        {
            auto* p = processeur.parametre (id);
            return p->convertFrom0to1 (p->getValue());
        }

        void regler (const char* id, float v)
        {
            auto* p = processeur.parametre (id);
            p->setValueNotifyingHost (p->convertTo0to1 (v));
        }
    };

    /** Counts the host gestures and changes of each parameter index. */
    struct Gestes : juce::AudioProcessorListener
    {
        std::map<int, int> debuts, fins, changements;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float) override { ++changements[i]; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { ++debuts[i]; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { ++fins[i]; }
    };

    int indexDe (const char* id)
    {
        for (size_t i = 0; i < IDS.size(); ++i)
            if (juce::String (IDS[i]) == id)
                return (int) i;
        return -1;
    }

    /** Aborts the whole run when `travail` does not return in time: a hang
        detector for destructions that must return, not a timing measurement. */
    template <typename Travail>
    void sansBlocage (const char* quoi, Travail travail)
    {
        std::mutex m;
        std::condition_variable cv;
        bool fini = false;
        std::thread garde ([&] {
            std::unique_lock<std::mutex> verrou (m);
            if (! cv.wait_for (verrou, std::chrono::seconds (120), [&] { return fini; }))
            {
                std::fprintf (stderr, "blocage : %s\n", quoi);
                std::abort();
            }
        });
        travail();
        {
            const std::lock_guard<std::mutex> verrou (m);
            fini = true;
        }
        cv.notify_one();
        garde.join();
    }
}

//==============================================================================
TEST (AutoReglage, UnControleurNeufEstAuRepos)
{
    Auto a;
    EXPECT_EQ (a.etat(), Auto::Etat::repos);
    EXPECT_EQ (a.capacite(), 0);
    EXPECT_EQ (a.progression(), 0.0f);
    EXPECT_TRUE (a.message().isEmpty());
}

TEST (AutoReglage, CapaciteDeSixSecondes)
{
    for (const auto& [frequence, attendue] : { std::pair { 48000.0, 288000 }, std::pair { 44100.0, 264600 },
                                               std::pair { 96000.0, 576000 }, std::pair { 8000.0, 48000 } })
    {
        Auto a;
        a.preparer (frequence, 2);
        EXPECT_EQ (a.capacite(), attendue) << frequence;
    }
}

TEST (AutoReglage, ClicAvantPreparationOuSansCalcul)
{
    {
        Essai e;
        e.cliquer();
        EXPECT_EQ (e.a.etat(), Auto::Etat::echec);
        EXPECT_EQ (e.a.message(), utf8 (messagePasPret));
    }
    {
        Essai e;
        e.a.fonctionCalcul = nullptr;
        e.a.preparer (48000.0, 2);
        e.cliquer();
        EXPECT_EQ (e.a.etat(), Auto::Etat::echec);
        EXPECT_EQ (e.a.message(), utf8 (messagePasPret));
        // Once ready, a click from echec listens again with an empty text.
        e.a.fonctionCalcul = [] (const juce::AudioBuffer<float>&, double) { return Resultat {}; };
        e.cliquer();
        EXPECT_EQ (e.a.etat(), Auto::Etat::ecoute);
        EXPECT_TRUE (e.a.message().isEmpty());
        e.cliquer();
    }
}

//==============================================================================
// Capture rules, as a table: cases differ only by their data. The controller
// runs at 48 kHz, where the silence gate judges spans of 512 samples counted
// from the click; it hears 400 spans' worth of input in host blocks of the
// case's size, then the listen is ended at 25 s. What it keeps is the same
// whatever the block size.
TEST (AutoReglage, ReglesDeCapture)
{
    constexpr int T = 512, n = 400 * T;
    struct Cas
    {
        const char* nom;
        int canauxEntree, canauxCapture, bloc;
        std::function<float (int, int)> echantillon;  // input channel, sample
        bool efface;                                  // every block is flagged as cleared
        int pris;                                     // samples captured
        std::function<float (int, int)> attendu;      // capture channel, captured sample
    };

    const auto plat = [] (float v) { return [v] (int, int) { return v; }; };
    // A sine of 200 Hz at 0.0015: under 0.001 near each zero crossing.
    const auto faible = [] (int, int i) { return 0.0015f * std::sin (2.0f * juce::MathConstants<float>::pi * 200.0f * (float) i / 48000.0f); };
    // One span in two (the odd ones) at 0.5, the others at 0.0005.
    const auto alterne = [] (int, int i) { return (i / T) % 2 == 1 ? 0.5f : 0.0005f; };

    const std::vector<Cas> cas {
        { "crete 0.001 prise", 1, 1, 300, plat (0.001f), false, n, plat (0.001f) },
        { "crete -0.001 prise", 1, 1, 300, plat (-0.001f), false, n, plat (-0.001f) },
        { "crete 0.00099 sautee", 1, 1, 300, plat (0.00099f), false, 0, {} },
        { "blocs marques effaces sautes", 1, 1, 300, plat (0.5f), true, 0, {} },
        { "un seul echantillon a 0.001 par troncon, le troncon entier est pris", 1, 1, 300,
          [] (int, int i) { return i % T == 150 ? 0.001f : 0.0f; }, false, n,
          [] (int, int i) { return i % T == 150 ? 0.001f : 0.0f; } },
        { "un echantillon non fini compte pour du silence", 1, 1, 300,
          [] (int, int i) { return i == 3 * T + 7 ? std::numeric_limits<float>::quiet_NaN() : i == 5 * T ? std::numeric_limits<float>::infinity()
                                                                                                         : 0.1f; },
          false, n, [] (int, int i) { return i == 3 * T + 7 || i == 5 * T ? 0.0f : 0.1f; } },
        { "rien que des echantillons non finis : rien", 1, 1, 300, plat (std::numeric_limits<float>::quiet_NaN()), false, 0, {} },
        { "mono dans une capture stereo : les deux canaux", 1, 2, 300,
          [] (int, int i) { return 0.01f * (float) (i % 7 + 1); }, false, n,
          [] (int, int i) { return 0.01f * (float) (i % 7 + 1); } },
        { "quatre canaux : seuls 0 et 1 sont pris", 4, 2, 300,
          [] (int c, int i) { return 0.1f * (float) (c + 1) + 1e-7f * (float) i; }, false, n,
          [] (int c, int i) { return 0.1f * (float) (c + 1) + 1e-7f * (float) i; } },
        { "quatre canaux, le bruit seulement sur le quatrieme : la crete compte", 4, 2, 300,
          [] (int c, int) { return c == 3 ? 0.5f : 0.0005f; }, false, n, plat (0.0005f) },
        { "stereo dans une capture mono : le canal 0", 2, 1, 300,
          [] (int c, int) { return c == 0 ? 0.25f : -0.75f; }, false, n, plat (0.25f) },
        // The same sound in blocks of every size: the same excerpt.
        { "son faible en blocs de 1 : rien n'est perdu aux passages par zero", 1, 1, 1, faible, false, n, faible },
        { "son faible en blocs de 7", 1, 1, 7, faible, false, n, faible },
        { "son faible en blocs de 4096", 1, 1, 4096, faible, false, n, faible },
        { "un troncon sur deux silencieux, blocs de 1", 1, 1, 1, alterne, false, n / 2, [] (int, int) { return 0.5f; } },
        { "un troncon sur deux silencieux, blocs de 700", 1, 1, 700, alterne, false, n / 2, [] (int, int) { return 0.5f; } },
        { "un troncon sur deux silencieux, un seul bloc", 1, 1, n, alterne, false, n / 2, [] (int, int) { return 0.5f; } },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Essai e;
        e.a.preparer (48000.0, c.canauxCapture);
        e.cliquer();
        ASSERT_EQ (e.a.etat(), Auto::Etat::ecoute);

        const auto entree = bloc (c.canauxEntree, n, c.echantillon);
        for (int debut = 0; debut < n; debut += c.bloc)
        {
            const int nb = std::min (c.bloc, n - debut);
            juce::AudioBuffer<float> b (c.canauxEntree, nb);
            for (int ch = 0; ch < c.canauxEntree; ++ch)
                b.copyFrom (ch, 0, entree, ch, debut, nb);
            if (c.efface)
                b.clear();  // flagged as cleared
            e.a.ecouter (b);
        }
        EXPECT_EQ (e.a.nombreCaptures(), c.pris);

        e.avancer (24.95);
        e.a.timerCallback();
        EXPECT_EQ (e.a.etat(), Auto::Etat::ecoute);
        e.avancer (0.05);
        e.a.timerCallback();

        if (c.pris == 0)
        {
            EXPECT_EQ (e.a.etat(), Auto::Etat::echec);
            EXPECT_EQ (e.appels, 0);
            continue;
        }

        ASSERT_EQ (e.a.etat(), Auto::Etat::calcul);
        e.attendreCalcul();
        EXPECT_EQ (e.a.etat(), Auto::Etat::applique);
        const std::lock_guard<std::mutex> g (e.m);
        ASSERT_EQ (e.appels, 1);
        EXPECT_EQ (e.frequenceRecue, 48000.0);
        ASSERT_EQ (e.recu.getNumChannels(), c.canauxCapture);
        ASSERT_EQ (e.recu.getNumSamples(), c.pris);
        bool pareil = true;
        for (int ch = 0; ch < c.canauxCapture; ++ch)
            for (int i = 0; i < c.pris; ++i)
                pareil = pareil && e.recu.getSample (ch, i) == c.attendu (ch, i);
        EXPECT_TRUE (pareil);
    }
}

TEST (AutoReglage, ArretDesQueLaCaptureEstPleine)
{
    Essai e;
    e.a.preparer (48000.0, 2);
    e.cliquer();

    // 287 blocks of 1000 and one of 2000: the last gives only its first 1000.
    auto b = bloc (1, 1000, [] (int, int i) { return 0.1f * std::sin (0.01f * (float) i); });
    for (int k = 0; k < 287; ++k)
        e.a.ecouter (b);
    EXPECT_EQ (e.a.nombreCaptures(), 287000);
    e.a.timerCallback();
    EXPECT_EQ (e.a.etat(), Auto::Etat::ecoute);

    auto grand = bloc (1, 2000, [] (int, int i) { return 0.2f + 1e-5f * (float) i; });
    e.a.ecouter (grand);
    EXPECT_EQ (e.a.nombreCaptures(), 288000);
    EXPECT_EQ (e.a.progression(), 1.0f);
    e.a.ecouter (grand);  // no room left
    EXPECT_EQ (e.a.nombreCaptures(), 288000);

    // Full: the next tick computes, without waiting for the 25 s.
    e.a.timerCallback();
    ASSERT_EQ (e.a.etat(), Auto::Etat::calcul);
    e.attendreCalcul();
    const std::lock_guard<std::mutex> g (e.m);
    ASSERT_EQ (e.recu.getNumSamples(), 288000);
    EXPECT_EQ (e.recu.getSample (1, 287999), grand.getSample (0, 999));
    EXPECT_EQ (e.recu.getSample (0, 287000), grand.getSample (0, 0));
}

// The 25 s and 2 s limits: what was heard in 25 s decides, at 48 kHz the
// threshold is 96000 samples.
TEST (AutoReglage, LimitesDeVingtCinqEtDeuxSecondes)
{
    struct Cas
    {
        const char* nom;
        int entendus, pris;
        bool calcule;
    };

    // Captured by whole spans of 512 samples: the span where the sound
    // stops is taken whole.
    for (const auto& c : { Cas { "3 s de son puis le silence", 144000, 282 * 512, true },
                           Cas { "exactement 2 s", 96000, 188 * 512, true },
                           Cas { "un troncon de moins que 2 s", 187 * 512, 187 * 512, false },
                           Cas { "1,9 s", 91200, 179 * 512, false },
                           Cas { "rien", 0, 0, false } })
    {
        SCOPED_TRACE (c.nom);
        Essai e;
        e.a.preparer (48000.0, 1);
        e.cliquer();

        const auto son = bloc (1, 1000, [] (int, int i) { return 0.3f * std::sin (0.05f * (float) i); });
        const auto silence = constant (1, 1000, 0.0f);
        int restants = c.entendus;
        for (int k = 0; k < 1000; ++k)  // 1000 blocks: about 21 s of playback
        {
            if (restants >= 1000)
            {
                e.a.ecouter (son);
                restants -= 1000;
            }
            else if (restants > 0)
            {
                const auto fin = bloc (1, restants, [] (int, int i) { return 0.3f * std::sin (0.05f * (float) i); });
                e.a.ecouter (fin);
                restants = 0;
            }
            else
            {
                e.a.ecouter (silence);
            }
            if (k % 50 == 0)
            {
                e.avancer (1.0);
                e.a.timerCallback();  // not yet 25 s: keeps listening
                ASSERT_EQ (e.a.etat(), Auto::Etat::ecoute);
            }
        }
        EXPECT_EQ (e.a.nombreCaptures(), c.pris);

        e.maintenantMs = 1000.0 + 24999.0;
        e.a.timerCallback();
        EXPECT_EQ (e.a.etat(), Auto::Etat::ecoute);
        e.maintenantMs = 1000.0 + 25000.0;
        e.a.timerCallback();

        // Sound after the end of the listen is not taken.
        e.a.ecouter (son);
        EXPECT_EQ (e.a.nombreCaptures(), c.pris);

        if (c.calcule)
        {
            ASSERT_EQ (e.a.etat(), Auto::Etat::calcul);
            e.attendreCalcul();
            const std::lock_guard<std::mutex> g (e.m);
            EXPECT_EQ (e.recu.getNumSamples(), c.pris);
        }
        else
        {
            EXPECT_EQ (e.a.etat(), Auto::Etat::echec);
            EXPECT_EQ (e.a.message(), utf8 (messageRienEntendu));
            EXPECT_EQ (e.appels, 0);
        }
    }
}

TEST (AutoReglage, DeuxiemeClicPendantLEcoute)
{
    Essai e;
    e.a.preparer (48000.0, 2);
    e.cliquer();
    e.a.ecouter (constant (2, 48000 * 3, 0.1f));
    e.cliquer();
    EXPECT_EQ (e.a.etat(), Auto::Etat::repos);
    EXPECT_EQ (e.a.message(), utf8 (u8"Auto arrêté."));

    // Nothing is captured nor computed any more.
    e.a.ecouter (constant (2, 1000, 0.1f));
    EXPECT_EQ (e.a.nombreCaptures(), 48000 * 3);
    e.avancer (30.0);
    e.a.timerCallback();
    EXPECT_EQ (e.a.etat(), Auto::Etat::repos);
    EXPECT_EQ (e.appels, 0);

    // The next click listens again from zero.
    e.cliquer();
    EXPECT_EQ (e.a.etat(), Auto::Etat::ecoute);
    EXPECT_EQ (e.a.nombreCaptures(), 0);
    EXPECT_TRUE (e.a.message().isEmpty());
    e.cliquer();
}

TEST (AutoReglage, ClicPendantLeCalculNeChangeRien)
{
    Essai e;
    std::mutex m;
    std::condition_variable cv;
    bool commence = false, libere = false;
    e.a.fonctionCalcul = [&] (const juce::AudioBuffer<float>&, double) {
        std::unique_lock<std::mutex> verrou (m);
        commence = true;
        cv.notify_all();
        cv.wait (verrou, [&] { return libere; });
        Resultat r;
        r.message = "fini";
        return r;
    };
    e.lancerCalcul();
    ASSERT_EQ (e.a.etat(), Auto::Etat::calcul);
    {
        std::unique_lock<std::mutex> verrou (m);
        cv.wait (verrou, [&] { return commence; });
    }

    e.cliquer();
    e.a.timerCallback();
    EXPECT_EQ (e.a.etat(), Auto::Etat::calcul);
    EXPECT_TRUE (e.a.message().isEmpty());

    {
        const std::lock_guard<std::mutex> verrou (m);
        libere = true;
    }
    cv.notify_all();
    e.attendreCalcul();
    EXPECT_EQ (e.a.etat(), Auto::Etat::applique);
    EXPECT_EQ (e.a.message(), "fini");
}

//==============================================================================
TEST (AutoReglage, ApplicationPuisRetourExactAuxValeursDAvant)
{
    Essai e;
    e.regler ("reduction", 10.0f);
    e.regler ("lissage", 20.0f);
    e.regler ("sortie", 3.0f);
    e.regler ("sensibilite", 7.0f);
    e.regler ("ronflement", 0.0f);

    e.aRendre.reglages = { { "reduction", 30.0 }, { "inconnu", 5.0 }, { "lissage", 80.0 }, { "sortie", 50.0 }, { "ronflement", 2.0 } };
    e.aRendre.message = utf8 (u8"Bruit de fond −60 dB : réduction 30 dB.");

    Gestes gestes;
    e.processeur.addListener (&gestes);

    e.lancerCalcul();
    e.attendreCalcul();

    ASSERT_EQ (e.a.etat(), Auto::Etat::applique);
    EXPECT_EQ (e.a.message(), e.aRendre.message);
    EXPECT_FLOAT_EQ (e.valeur ("reduction"), 30.0f);
    EXPECT_FLOAT_EQ (e.valeur ("lissage"), 80.0f);
    EXPECT_FLOAT_EQ (e.valeur ("sortie"), 12.0f);  // 50 clamped to the range end
    EXPECT_FLOAT_EQ (e.valeur ("ronflement"), 2.0f);
    EXPECT_FLOAT_EQ (e.valeur ("sensibilite"), 7.0f);

    // One gesture per parameter named, in the set; the unknown one is skipped.
    for (const char* id : { "reduction", "lissage", "sortie", "ronflement" })
    {
        EXPECT_EQ (gestes.debuts[indexDe (id)], 1) << id;
        EXPECT_EQ (gestes.fins[indexDe (id)], 1) << id;
    }
    EXPECT_EQ (gestes.debuts.size(), 4u);

    // The user moves a named parameter and another one; undo puts back exactly
    // the named ones, with a gesture each.
    e.regler ("reduction", 25.0f);
    e.regler ("sensibilite", 2.0f);
    gestes.debuts.clear();
    gestes.fins.clear();

    e.cliquer();
    EXPECT_EQ (e.a.etat(), Auto::Etat::repos);
    EXPECT_EQ (e.a.message(), utf8 (u8"Réglages d'avant l'Auto remis."));
    EXPECT_FLOAT_EQ (e.valeur ("reduction"), 10.0f);
    EXPECT_FLOAT_EQ (e.valeur ("lissage"), 20.0f);
    EXPECT_FLOAT_EQ (e.valeur ("sortie"), 3.0f);
    EXPECT_FLOAT_EQ (e.valeur ("ronflement"), 0.0f);
    EXPECT_FLOAT_EQ (e.valeur ("sensibilite"), 2.0f);
    EXPECT_EQ (gestes.debuts.size(), 4u);
    EXPECT_EQ (gestes.debuts[indexDe ("reduction")], 1);

    // A further click starts a new listen; nothing is restored twice.
    e.regler ("reduction", 5.0f);
    e.cliquer();
    EXPECT_EQ (e.a.etat(), Auto::Etat::ecoute);
    EXPECT_FLOAT_EQ (e.valeur ("reduction"), 5.0f);
    e.cliquer();

    e.processeur.removeListener (&gestes);
}

TEST (AutoReglage, ValeursBorneesAuxDeuxBoutsEtValeursNonFiniesIgnorees)
{
    Essai e;
    // clang-format off
    e.aRendre.reglages = { { "reduction", -5.0 }, { "harmoniques", 40.0 }, { "mix", 1e9 },
                           { "sensibilite", std::numeric_limits<double>::quiet_NaN() },
                           { "sortie", -std::numeric_limits<double>::infinity() } };
    // clang-format on
    e.regler ("sortie", 4.0f);
    e.lancerCalcul();
    e.attendreCalcul();
    ASSERT_EQ (e.a.etat(), Auto::Etat::applique);
    EXPECT_FLOAT_EQ (e.valeur ("reduction"), 0.0f);
    EXPECT_FLOAT_EQ (e.valeur ("harmoniques"), 12.0f);
    EXPECT_FLOAT_EQ (e.valeur ("mix"), 100.0f);
    EXPECT_FLOAT_EQ (e.valeur ("sensibilite"), 5.0f);
    EXPECT_FLOAT_EQ (e.valeur ("sortie"), 4.0f);
    for (auto* p : e.processeur.getParameters())
        EXPECT_TRUE (std::isfinite (p->getValue()));

    e.cliquer();
    EXPECT_FLOAT_EQ (e.valeur ("reduction"), 12.0f);
    EXPECT_FLOAT_EQ (e.valeur ("harmoniques"), 6.0f);
    EXPECT_FLOAT_EQ (e.valeur ("sortie"), 4.0f);
}

TEST (AutoReglage, EchecsDuCalcul)
{
    struct Cas
    {
        const char* nom;
        std::function<Resultat()> calcul;
        const char* texte;
    };

    const std::vector<Cas> cas {
        { "erreur rendue", [] { Resultat r; r.reglages = { { "reduction", 30.0 } }; r.erreur = utf8 (u8"le bruit est trop faible pour être mesuré"); return r; },
          u8"Auto : le bruit est trop faible pour être mesuré." },
        { "exception", []() -> Resultat { throw std::runtime_error ("x"); }, messageCalculEchoue },
        { "autre exception", []() -> Resultat { throw 3; }, messageCalculEchoue },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Essai e;
        e.regler ("reduction", 7.0f);
        e.a.fonctionCalcul = [&c] (const juce::AudioBuffer<float>&, double) { return c.calcul(); };
        e.lancerCalcul();
        e.attendreCalcul();
        EXPECT_EQ (e.a.etat(), Auto::Etat::echec);
        EXPECT_EQ (e.a.message(), utf8 (c.texte));
        EXPECT_FLOAT_EQ (e.valeur ("reduction"), 7.0f);

        // No undo values are kept from a failed attempt: the next click listens.
        e.cliquer();
        EXPECT_EQ (e.a.etat(), Auto::Etat::ecoute);
        EXPECT_FLOAT_EQ (e.valeur ("reduction"), 7.0f);
        e.cliquer();
    }
}

//==============================================================================
TEST (AutoReglage, PreparationPendantUneEcoute)
{
    // Within 0.5 Hz and the same channel count: the listen goes on.
    for (const double nouvelle : { 48000.0, 48000.5, 47999.5 })
    {
        Essai e;
        e.a.preparer (48000.0, 2);
        e.cliquer();
        e.a.ecouter (constant (2, 48000, 0.1f));
        e.a.preparer (nouvelle, 2);
        EXPECT_EQ (e.a.etat(), Auto::Etat::ecoute) << nouvelle;
        EXPECT_EQ (e.a.nombreCaptures(), 48000) << nouvelle;
        e.a.ecouter (constant (2, 48000, 0.1f));
        EXPECT_EQ (e.a.nombreCaptures(), 96000) << nouvelle;
        e.cliquer();
    }

    // Another rate, or another channel count: capture stops and restarts from
    // zero, the state stays; the listen then ends at 25 s with nothing heard.
    for (const auto& [frequence, canaux] : { std::pair { 48001.0, 2 }, std::pair { 44100.0, 2 }, std::pair { 48000.0, 1 } })
    {
        SCOPED_TRACE (frequence);
        SCOPED_TRACE (canaux);
        Essai e;
        e.a.preparer (48000.0, 2);
        e.cliquer();
        e.a.ecouter (constant (2, 48000 * 5, 0.1f));
        e.a.preparer (frequence, canaux);
        EXPECT_EQ (e.a.etat(), Auto::Etat::ecoute);
        EXPECT_EQ (e.a.nombreCaptures(), 0);
        e.a.ecouter (constant (2, 48000, 0.1f));
        EXPECT_EQ (e.a.nombreCaptures(), 0);
        e.a.timerCallback();
        EXPECT_EQ (e.a.etat(), Auto::Etat::ecoute);
        e.avancer (25.0);
        e.a.timerCallback();
        EXPECT_EQ (e.a.etat(), Auto::Etat::echec);
        EXPECT_EQ (e.a.message(), utf8 (messageRienEntendu));

        // A new click listens at the new size.
        e.cliquer();
        e.a.ecouter (constant (2, 1000, 0.1f));
        EXPECT_EQ (e.a.nombreCaptures(), 1000);
        e.cliquer();
    }
}

TEST (AutoReglage, UnNouveauCalculApresLePrecedent)
{
    // Two full cycles: the second worker starts after the first is joined, and
    // its copy has the second capture's length.
    Essai e;
    e.a.preparer (1000.0, 1);
    for (const int n : { 6000, 2500 })
    {
        e.cliquer();
        ASSERT_EQ (e.a.etat(), Auto::Etat::ecoute);
        e.a.ecouter (constant (1, n, 0.2f));
        e.avancer (25.0);
        e.a.timerCallback();
        e.attendreCalcul();
        EXPECT_EQ (e.a.etat(), Auto::Etat::applique);
        const std::lock_guard<std::mutex> g (e.m);
        EXPECT_EQ (e.recu.getNumSamples(), n);
        e.cliquer();  // back to repos
    }
    EXPECT_EQ (e.appels, 2);
}

//==============================================================================
// The processor's two controllers.
TEST (AutoReglageProcesseur, PrepareesEtNourriesParLesDeuxChemins)
{
    essai::Banc b (44100.0, 1, 512);
    auto& p = *b.processeur;
    EXPECT_EQ (essai::reglageAuto (p).capacite(), 264600);
    EXPECT_EQ (essai::ecouteChef (p).controleur.capacite(), 264600);

    p.cliquerAuto();
    essai::ecouteChef (p).recevoir (juce::JSON::parse (R"({"type": "ecoute-chef", "n": 1})"), essai::parametres (p));
    ASSERT_EQ (p.controleurAuto().etat(), Auto::Etat::ecoute);
    ASSERT_EQ (essai::ecouteChef (p).controleur.etat(), Auto::Etat::ecoute);

    std::vector<std::vector<float>> x { essai::bruitBlanc (4096, -20.0, 3) };
    b.traiter (x, 512);
    EXPECT_EQ (essai::reglageAuto (p).nombreCaptures(), 4096);
    EXPECT_EQ (essai::ecouteChef (p).controleur.nombreCaptures(), 4096);

    std::vector<std::vector<float>> y { essai::bruitBlanc (1000, -20.0, 4) };
    b.traiter (y, 500, true);
    EXPECT_EQ (essai::reglageAuto (p).nombreCaptures(), 5096);
    EXPECT_EQ (essai::ecouteChef (p).controleur.nombreCaptures(), 5096);

    // A new prepare at another rate resizes both captures.
    b.hote.preparer (1, 48000.0, 512);
    EXPECT_EQ (essai::reglageAuto (p).capacite(), 288000);
    EXPECT_EQ (essai::ecouteChef (p).controleur.capacite(), 288000);
    EXPECT_EQ (essai::reglageAuto (p).nombreCaptures(), 0);
}

TEST (AutoReglageProcesseur, SansAllocationAvecLesDeuxControleursALEcoute)
{
    essai::Banc b (48000.0, 2, 512);
    auto& p = *b.processeur;
    p.cliquerAuto();
    essai::ecouteChef (p).recevoir (juce::JSON::parse (R"({"type": "ecoute-chef", "n": 7})"), essai::parametres (p));

    const auto bruit = essai::bruitBlanc (48000, -30.0, 9);
    juce::AudioBuffer<float> tampon (2, 512);
    juce::MidiBuffer midi;
    long allocations = 0;

    for (int k = 0; k < 700; ++k)  // about 7.5 s: both captures fill up on the way
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                tampon.setSample (c, i, bruit[(size_t) ((k * 512 + i) % 48000)] * (c == 0 ? 1.0f : -1.0f));

        essai::CompteurAllocations compteur;
        if (k % 5 == 4)
            p.processBlockBypassed (tampon, midi);
        else
            p.processBlock (tampon, midi);
        allocations += compteur.compte();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (essai::reglageAuto (p).nombreCaptures(), 288000);
    EXPECT_EQ (essai::ecouteChef (p).controleur.nombreCaptures(), 288000);
    p.cliquerAuto();
}

TEST (AutoReglageProcesseur, LeBoutonAutoDeBoutEnBout)
{
    // The processor's real computation: a noisy voice with hum, heard through
    // processBlock, computed on the worker, applied, then undone.
    constexpr double F = 48000.0;
    const auto x = essai::voixBruiteeAvecRonflement (F, (int) (7 * F));

    essai::Banc b (F, 1, 512);
    auto& p = *b.processeur;
    b.regler ("ronflement", 0.0f);
    b.regler ("reduction", 3.0f);
    p.cliquerAuto();

    std::vector<std::vector<float>> c { x };
    b.traiter (c, 512);
    EXPECT_EQ (essai::reglageAuto (p).nombreCaptures(), 288000);

    essai::reglageAuto (p).timerCallback();
    ASSERT_EQ (p.controleurAuto().etat(), Auto::Etat::calcul);
    for (int i = 0; i < 60000 && p.controleurAuto().etat() == Auto::Etat::calcul; ++i)
    {
        essai::reglageAuto (p).timerCallback();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    ASSERT_EQ (p.controleurAuto().etat(), Auto::Etat::applique) << p.controleurAuto().message();
    EXPECT_TRUE (p.controleurAuto().message().startsWith ("Bruit de fond")) << p.controleurAuto().message();
    auto* ronflement = p.parametre ("ronflement");
    EXPECT_EQ (ronflement->convertFrom0to1 (ronflement->getValue()), 1.0f);                  // 50 Hz found
    EXPECT_NE (essai::requetes (essai::moteur (p)) & essai::Inspection::requeteAmorce, 0u);  // primed with the noise found

    p.cliquerAuto();
    EXPECT_EQ (ronflement->convertFrom0to1 (ronflement->getValue()), 0.0f);
    auto* reduction = p.parametre ("reduction");
    EXPECT_FLOAT_EQ (reduction->convertFrom0to1 (reduction->getValue()), 3.0f);
}

TEST (AutoReglageProcesseur, DestructionPendantLEcouteEtPendantLeCalcul)
{
    // Both controllers listening, or both computing (on 2.5 s of sound, the
    // 25 s limit reached on a test clock): the destructor stops the timers and
    // waits for the workers, and returns.
    for (const bool pendantLeCalcul : { false, true })
    {
        SCOPED_TRACE (pendantLeCalcul ? "pendant le calcul" : "pendant l'ecoute");
        auto b = std::make_unique<essai::Banc> (48000.0, 2, 512);
        auto& p = *b->processeur;
        double maintenantMs = 0.0;
        essai::reglageAuto (p).horloge = [&] { return maintenantMs; };
        essai::ecouteChef (p).controleur.horloge = [&] { return maintenantMs; };
        p.cliquerAuto();
        essai::ecouteChef (p).recevoir (juce::JSON::parse (R"({"type": "ecoute-chef", "n": 2})"), essai::parametres (p));

        // Half a second through the processor, then the captures straight from
        // the audio thread's entry point.
        std::vector<std::vector<float>> x { essai::bruitBlanc (24000, -30.0, 5), essai::bruitBlanc (24000, -30.0, 6) };
        juce::AudioBuffer<float> bloc (2, 24000);
        for (int c = 0; c < 2; ++c)
            bloc.copyFrom (c, 0, x[(size_t) c].data(), 24000);  // the input, before the processor writes over it
        b->traiter (x, 512);
        for (int k = 0; k < 4; ++k)
        {
            essai::reglageAuto (p).ecouter (bloc);
            essai::ecouteChef (p).controleur.ecouter (bloc);
        }
        EXPECT_EQ (essai::reglageAuto (p).nombreCaptures(), 120000);

        if (pendantLeCalcul)
        {
            maintenantMs = 25000.0;
            essai::reglageAuto (p).timerCallback();
            essai::ecouteChef (p).controleur.timerCallback();
            ASSERT_EQ (p.controleurAuto().etat(), Auto::Etat::calcul);
            ASSERT_EQ (essai::ecouteChef (p).controleur.etat(), Auto::Etat::calcul);
        }
        else
        {
            ASSERT_EQ (p.controleurAuto().etat(), Auto::Etat::ecoute);
            ASSERT_EQ (essai::ecouteChef (p).controleur.etat(), Auto::Etat::ecoute);
        }

        sansBlocage ("destruction du processeur", [&] { b.reset(); });
    }
}
