// What the measurement thread sends over the link, and the audio path with the link up.

#include "tests/Allocations.h"
#include "tests/Banc.h"
#include "tests/Lien.h"
#include "tests/Signaux.h"
#include "processor/FilMesures.h"

#include <gtest/gtest.h>

using Prise = DebruiteurProcessor::FilMesures::Prise;

TEST (FilMesures, ValeursDuMessage)
{
    struct Cas
    {
        Prise prise;
        double entree, reduction;
    };
    const Cas cas[] = {
        { { 0.5f, 3.0f, 4.0, 1.0, 480 }, -6.0206, 6.0206 },
        { { 1.0f, 0.0f, 1.0, 4.0, 480 }, 0.0, 0.0 },        // more after than before: no reduction
        { { 0.0f, 0.0f, 1.0, 1.0, 480 }, -150.0, 0.0 },     // silence since the previous pass
        { { 1e-9f, 0.0f, 1e-21, 1e-40, 1 }, -150.0, 0.0 },  // too little to measure
        { { 2.0f, 9.0f, 1e-3, 1e-5, 1 }, 6.0206, 20.0 },
    };
    for (const auto& c : cas)
    {
        const auto m = DebruiteurProcessor::FilMesures::mesures (c.prise, -71.5f, nullptr);
        EXPECT_EQ (kestrom::reseau::enJSON (m).upToFirstOccurrenceOf (",", false, false), "{\"type\": \"mesures\"");
        EXPECT_NEAR ((double) m["entree"], c.entree, 1e-3);
        EXPECT_NEAR ((double) m["reduction"], c.reduction, 1e-3);
        EXPECT_NEAR ((double) m["reductionCrete"], c.prise.reductionCrete, 1e-6);
        EXPECT_NEAR ((double) m["bruit"], -71.5, 1e-6);
        EXPECT_FALSE (m.hasProperty ("ecouteChef"));
    }

    // With a recent request its status comes last; a void status is sent as null.
    const juce::var etat;
    const auto m = DebruiteurProcessor::FilMesures::mesures ({ 0.5f, 0.0f, 1.0, 1.0, 1 }, -60.0f, &etat);
    EXPECT_TRUE (kestrom::reseau::enJSON (m).endsWith (", \"ecouteChef\": null}"));
}

// The processor linked, playing noise with hum: "mesures" arrive while it plays
// and stop after it stops; the audio path allocates nothing meanwhile.
TEST (FilMesures, MesuresPendantLaLectureSeulement)
{
    essai::Olvarine o;
    ASSERT_TRUE (o.ouvert);
    essai::Banc b (48000.0, 2, 480);
    b.regler ("reduction", 20.0f);
    auto& p = *b.processeur;
    ASSERT_TRUE (o.attendre ("bonjour").isObject());
    ASSERT_TRUE (essai::pomperJusqua ([&] { return essai::membre (p).estRelie(); }, 1000));

    auto bruit = essai::bruitBlanc (48000 * 30, -30.0, 7);
    for (auto& v : bruit) v = juce::jlimit (-0.5f, 0.5f, v);
    bruit[1000] = 0.5f;  // the loudest sample of all
    juce::AudioBuffer<float> tampon (2, 480);
    juce::MidiBuffer midi;

    // Play in real time (one 10 ms block per 10 ms) until three "mesures" came.
    long allocations = 0;
    int messages = 0, position = 0;
    double entreeMax = -1000.0;
    essai::pomperJusqua ([&] {
        for (int ch = 0; ch < 2; ++ch)
            tampon.copyFrom (ch, 0, bruit.data() + position, 480);
        position = (position + 480) % (48000 * 29);
        {
            essai::CompteurAllocations compteur;
            p.processBlock (tampon, midi);
            allocations += compteur.compte();
        }
        for (auto& m : o.prendre())
            if (m["type"] == "mesures")
            {
                ++messages;
                entreeMax = std::max (entreeMax, (double) m["entree"]);
                EXPECT_GE ((double) m["reduction"], 0.0);
                EXPECT_TRUE (std::isfinite ((double) m["bruit"]));
            }
        juce::Thread::sleep (10);
        return messages >= 3;
    },
                         10000);

    EXPECT_EQ (allocations, 0);
    ASSERT_GE (messages, 3);
    // One of them covers the loudest sample, none sees more.
    EXPECT_NEAR (entreeMax, -6.02, 0.01);

    // Stopped: at most the last second's messages, then none.
    essai::pomper (1400);
    o.prendre();
    essai::pomper (900);
    for (auto& m : o.prendre())
        EXPECT_NE (m["type"].toString(), "mesures");
}
