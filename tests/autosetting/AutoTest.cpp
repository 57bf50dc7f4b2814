// Auto from the processor's side: the excerpt it listens to, the computation
// and the priming of the live engine; and the end-to-end results a user hears.

#include "tests/Banc.h"
#include "tests/MoteurEssai.h"
#include "tests/Signaux.h"
#include "look/Texte.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
    constexpr double F = 48000.0;

    bool parle (double t) { return (t >= 1.5 && t < 3.0) || (t >= 4.0 && t < 5.5) || (t >= 6.5 && t < 8.0); }

    juce::AudioBuffer<float> tampon (const std::vector<float>& x)
    {
        juce::AudioBuffer<float> b (1, (int) x.size());
        b.copyFrom (0, 0, x.data(), (int) x.size());
        return b;
    }

    std::vector<float> canal (const juce::AudioBuffer<float>& b, int c = 0)
    {
        return std::vector<float> (b.getReadPointer (c), b.getReadPointer (c) + b.getNumSamples());
    }

    /** Level (dB) of x over the samples where `selection` is true. */
    template <typename Selection>
    double niveauSur (const std::vector<float>& x, Selection selection)
    {
        double somme = 0.0;
        size_t n = 0;
        for (size_t i = 0; i < x.size(); ++i)
            if (selection (i))
            {
                somme += (double) x[i] * x[i];
                ++n;
            }
        return 10.0 * std::log10 (somme / (double) std::max<size_t> (1, n) + 1e-30);
    }
}

TEST (Auto, LExtraitSauteLeSilenceEtSArreteASixSecondes)
{
    essai::Banc b (F, 2, 512);
    const int n = (int) (10 * F);
    auto x = essai::bruitBlanc (n, -30.0);
    for (int i = 0; i < (int) F; ++i)
        x[(size_t) i] *= 1e-3f;  // the first second is under the 0.001 peak

    const auto e = b.hote.extraitAuto (tampon (x), 512);
    ASSERT_EQ (e.getNumChannels(), 2);  // a mono file fills both channels of a stereo capture
    EXPECT_EQ (e.getNumSamples(), (int) (6 * F));
    // It starts with the first block that reaches 0.001: the one holding sample 48000.
    const int premier = (int) F / 512 * 512;
    EXPECT_EQ (e.getSample (0, 0), x[(size_t) premier]);
    EXPECT_EQ (e.getSample (0, 6000), x[(size_t) premier + 6000]);
    EXPECT_EQ (e.getSample (1, 100), e.getSample (0, 100));

    const auto court = b.hote.extraitAuto (tampon (std::vector<float> ((size_t) F, 0.0005f)), 512);
    EXPECT_EQ (court.getNumSamples(), 0);
}

TEST (Auto, LeCalculProposeEtAmorceLeMoteur)
{
    essai::Banc b (F, 1, 512);
    const int n = (int) (9 * F);
    auto x = essai::voix (F, n, 0.3, parle);
    essai::ajouter (x, essai::bruitBlanc (n, -50.0));
    for (int h = 1; h <= 3; ++h)
        essai::ajouter (x, essai::sinus (50.0 * h, F, n, 0.03 / h));

    const auto extrait = b.hote.extraitAuto (tampon (x), 512);
    const auto a = b.processeur->proposer (extrait, F, DebruiteurProcessor::reductionMaxAuto).analyse;
    EXPECT_EQ (essai::requetes (essai::moteur (*b.processeur)), 0u);  // the analysis alone primes nothing
    const auto r = b.processeur->controleurAuto().calculer (extrait, F);
    ASSERT_TRUE (r.reussi()) << r.erreur;
    EXPECT_EQ (a.ronflement, 1);
    EXPECT_TRUE (a.silences);
    EXPECT_TRUE (r.message.startsWith ("Bruit de fond"));
    EXPECT_TRUE (r.message.contains (utf8 (u8"ronflement 50 Hz trouvé")));
    EXPECT_EQ (essai::requetes (essai::moteur (*b.processeur)), essai::Inspection::requeteAmorce);

    // An excerpt of digital silence: an error, and the engine is left alone.
    essai::Banc s (F, 1, 512);
    const auto e = s.processeur->controleurAuto().calculer (tampon (std::vector<float> ((size_t) (3 * F), 0.0f)), F);
    EXPECT_FALSE (e.reussi());
    EXPECT_TRUE (e.reglages.empty());
    EXPECT_EQ (essai::requetes (essai::moteur (*s.processeur)), 0u);
}

TEST (Resultats, ApprendreLeBruitPuisLeRetirerSansToucherLaVoix)
{
    // A noise-only start taught with Learn, Adaptive off: the pauses drop by
    // the Reduction and the voice keeps its level.
    const int n = (int) (9 * F);
    const auto voix = essai::voix (F, n, 0.3, parle);
    const auto bruit = essai::bruitBlanc (n, -45.0, 4);
    auto x = voix;
    essai::ajouter (x, bruit);

    for (const float reduction : { 12.0f, 20.0f })
    {
        essai::Banc b (F, 1, 512);
        b.regler ("adaptatif", 0.0f);
        b.regler ("reduction", reduction);
        velourin::HoteHorsLigne::Deroulement d;
        d.apprendre = std::make_pair (0.0, 1.5);
        const auto y = canal (b.hote.traiter (tampon (x), d));

        const auto enPause = [&] (size_t i) { const double t = (double) i / F; return t > 2.0 && ! parle (t) && ! parle (t - 0.1) && ! parle (t + 0.1); };
        const auto voise = [&] (size_t i) { return std::abs (voix[i]) > 0.05f; };
        EXPECT_NEAR (niveauSur (x, enPause) - niveauSur (y, enPause), reduction, 2.0) << reduction;
        EXPECT_GT (niveauSur (y, voise) - niveauSur (x, voise), -1.0) << reduction;
    }
}

TEST (Resultats, RonflementEtSesHarmoniquesRetires)
{
    const int n = (int) (6 * F);
    std::vector<float> x ((size_t) n, 0.0f);
    for (int h = 1; h <= 4; ++h)
        essai::ajouter (x, essai::sinus (50.0 * h, F, n, 0.05));

    essai::Banc b (F, 1, 512);
    b.regler ("ronflement", 1.0f);
    b.regler ("harmoniques", 4.0f);
    b.regler ("reduction", 0.0f);
    const auto y = canal (b.hote.traiter (tampon (x), {}));
    for (int h = 1; h <= 4; ++h)
    {
        const double baisse = essai::niveauComposanteDb (x, 50.0 * h, F, (size_t) (3 * F), (size_t) n)
                              - essai::niveauComposanteDb (y, 50.0 * h, F, (size_t) (3 * F), (size_t) n);
        EXPECT_GT (baisse, 40.0) << h;
    }
}

// A live input that idles at a sound card's floor (-107 dBFS, not digital
// silence) before the track plays: what the tracker made of that floor must
// not outlive it. Once the noise plays it is taken down by the Reduction
// within seconds, and an Auto clicked in the quiet, after a Learn with
// Adaptive off, reports the track's noise, not the card's floor.
TEST (Resultats, LePlancherDeLaCarteNEstPasPrisPourLeBruit)
{
    const auto plancher = [] (double secondes) { return essai::bruitBlanc ((int) (secondes * F), -107.0, 31); };

    for (const auto methode : { debruiteur::MethodeSuivi::minimums, debruiteur::MethodeSuivi::rapide })
    {
        SCOPED_TRACE ((int) methode);
        const auto banc = [methode] {
            auto b = std::make_unique<essai::Banc> (F, 1, 512);
            b->processeur->choisirSuivi (methode);
            b->hote.preparer (1, F, 512);
            return b;
        };
        {
            // 3 s of the card's floor, then white noise at -50 dBFS.
            auto b = banc();
            auto x = plancher (3.0);
            const auto bruit = essai::bruitBlanc ((int) (20 * F), -50.0, 32);
            x.insert (x.end(), bruit.begin(), bruit.end());
            const auto y = canal (b->hote.traiter (tampon (x), {}));
            const auto apres = [&] (double t) { return (size_t) ((3.0 + t) * F); };
            EXPECT_NEAR (essai::moteur (*b->processeur).bruitDb.load(), -50.0, 3.0);
            EXPECT_NEAR (essai::niveauDb (x, apres (4.0), apres (20.0)) - essai::niveauDb (y, apres (4.0), apres (20.0)), 12.0, 1.0);
        }
        {
            // Learn on the noise with Adaptive off, 10 s of the card's floor,
            // then the Auto clicked and the track played.
            auto b = banc();
            auto& p = *b->processeur;
            b->regler ("adaptatif", 0.0f);
            std::vector<std::vector<float>> c { essai::bruitBlanc ((int) (2 * F), -45.0, 33) };
            b->regler ("apprendre", 1.0f);
            b->traiter (c, 512);
            b->regler ("apprendre", 0.0f);
            c = { plancher (10.0) };
            b->traiter (c, 512);

            p.cliquerAuto();
            auto piste = essai::voix (F, (int) (7 * F), 0.3, parle);
            essai::ajouter (piste, essai::bruitBlanc ((int) (7 * F), -45.0, 34));
            c = { piste };
            b->traiter (c, 512);
            essai::reglageAuto (p).timerCallback();
            ASSERT_EQ (p.controleurAuto().etat(), kestrom::autoreglage::Auto::Etat::calcul);
            for (int i = 0; i < 60000 && p.controleurAuto().etat() == kestrom::autoreglage::Auto::Etat::calcul; ++i)
            {
                essai::reglageAuto (p).timerCallback();
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            // White noise at -45 dBFS holds -45.8 dB in 20 Hz - 20 kHz.
            const auto message = p.controleurAuto().message();
            EXPECT_TRUE (message.startsWith (utf8 (u8"Bruit de fond \u221246 dB"))) << message;
            EXPECT_FALSE (message.contains ("Reduction 6 dB")) << message;
        }
    }
}
