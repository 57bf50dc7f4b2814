// The processor's output does not depend on how the host slices the audio,
// and a setting changed while the audio runs reaches its new value without
// a click.

#include "tests/Banc.h"
#include "tests/Signaux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double F = 48000.0;

    /** A voice-like tone over room noise and 50 Hz hum, stereo. */
    std::vector<std::vector<float>> enregistrement (int longueur)
    {
        std::vector<std::vector<float>> canaux;
        for (int c = 0; c < 2; ++c)
        {
            auto x = essai::bruitBlanc (longueur, -40.0, 20u + (unsigned) c);
            essai::ajouter (x, essai::sinus (440.0 + 110.0 * c, F, longueur, 0.2));
            essai::ajouter (x, essai::sinus (50.0, F, longueur, 0.03));
            essai::ajouter (x, essai::sinus (100.0, F, longueur, 0.02));
            canaux.push_back (std::move (x));
        }
        return canaux;
    }

    using Reglage = std::pair<const char*, float>;

    /** Runs the recording with `avant` set, switching to `apres` at sample t0 (0: never). */
    std::vector<float> jouer (const std::vector<float>& x, const std::vector<Reglage>& communs,
                              Reglage avant, Reglage apres, int t0)
    {
        essai::Banc b (F, 1);
        for (const auto& [id, v] : communs)
            b.regler (id, v);
        b.regler (avant.first, avant.second);

        std::vector<std::vector<float>> canaux { x };
        const int bloc = 480;
        const int longueur = (int) x.size();
        juce::MidiBuffer midi;
        for (int debut = 0; debut < longueur; debut += bloc)
        {
            if (t0 > 0 && debut == t0)
                b.regler (apres.first, apres.second);
            float* p = canaux[0].data() + debut;
            juce::AudioBuffer<float> tampon (&p, 1, std::min (bloc, longueur - debut));
            b.processeur->processBlock (tampon, midi);
        }
        return canaux[0];
    }

    double plusGrandPas (const std::vector<float>& y, size_t debut, size_t fin)
    {
        double m = 0.0;
        for (size_t i = std::max<size_t> (1, debut); i < fin; ++i)
            m = std::max (m, (double) std::abs (y[i] - y[i - 1]));
        return m;
    }
}

TEST (Changements, LaTailleDesBlocsNeChangeRien)
{
    // Denoising and hum removal on: the frames fall on the same samples
    // whatever the blocks, so the output is the same to the bit.
    const int longueur = (int) (F * 2);
    const auto entree = enregistrement (longueur);

    std::vector<std::vector<float>> reference;
    for (const int bloc : { 512, 1, 64, 4097 })
    {
        essai::Banc b (F, 2, 512);
        b.regler ("ronflement", 1.0f);
        b.regler ("harmoniques", 4.0f);
        b.regler ("reduction", 18.0f);
        auto canaux = entree;
        b.traiter (canaux, bloc);

        if (reference.empty())
            reference = canaux;
        else
            for (size_t c = 0; c < canaux.size(); ++c)
                ASSERT_EQ (canaux[c], reference[c]) << "block " << bloc << ", channel " << c;
    }
}

TEST (Changements, UnReglageChangeEnCoursDeLectureSansClic)
{
    // Each setting switched halfway through a steady recording. The output
    // must follow the run with the old setting up to the switch, end on the
    // run with the new one, and never step further between two samples than
    // either run does plus what the ramp itself moves.
    struct Cas
    {
        const char* nom;
        std::vector<Reglage> communs;
        Reglage avant, apres;
        double rattrapage;  // s after the switch by which the new setting is reached
        double ecartFinal;  // largest difference from the new setting's run after that
    };

    const Cas cas[] = {
        { "Mix", {}, { "mix", 100.0f }, { "mix", 30.0f }, 0.1, 1e-5 },
        { "Output", {}, { "sortie", 0.0f }, { "sortie", -9.0f }, 0.1, 1e-5 },
        { "Listen", {}, { "ecoute", 0.0f }, { "ecoute", 1.0f }, 0.1, 1e-5 },
        { "Reduction", {}, { "reduction", 12.0f }, { "reduction", 30.0f }, 1.0, 2e-3 },
        { "Adaptive", {}, { "adaptatif", 0.0f }, { "adaptatif", 1.0f }, 1.0, 2e-3 },
    };

    const int longueur = (int) (F * 4);
    const int t0 = (int) (F * 2.5);
    const auto x = enregistrement (longueur)[0];

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        const auto avant = jouer (x, c.communs, c.avant, c.avant, 0);
        auto communsApres = c.communs;
        communsApres.push_back (c.avant);
        const auto apres = jouer (x, communsApres, c.apres, c.apres, 0);
        const auto change = jouer (x, c.communs, c.avant, c.apres, t0);

        // Up to the switch: the old setting, exactly.
        for (int i = 0; i < t0; ++i)
            ASSERT_EQ (change[(size_t) i], avant[(size_t) i]) << i;

        // No click: within 0.2 s of the switch no step is larger than the
        // larger of the two steady runs' steps, plus 10 %.
        const auto zone = (size_t) t0, finZone = (size_t) (t0 + F * 0.2);
        const double pasMax = std::max (plusGrandPas (avant, zone, finZone), plusGrandPas (apres, zone, finZone));
        EXPECT_LE (plusGrandPas (change, zone, finZone), 1.1 * pasMax);

        // The new setting reached.
        double ecart = 0.0;
        for (auto i = (size_t) (t0 + c.rattrapage * F); i < (size_t) longueur; ++i)
            ecart = std::max (ecart, (double) std::abs (change[i] - apres[i]));
        EXPECT_LT (ecart, c.ecartFinal);
    }
}
