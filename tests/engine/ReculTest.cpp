// Hindsight (engine/Recul.h): the frames wait for the next seconds of the
// input before their gains; the output leaves later by exactly that wait,
// and otherwise carries the same signal path.

#include "tests/Allocations.h"
#include "tests/MesureQualite.h"
#include "tests/MoteurEssai.h"
#include "tests/Signaux.h"

#include <gtest/gtest.h>

using debruiteur::Moteur;
using debruiteur::Reglages;

namespace
{
    constexpr double F = 48000.0;

    /** Stereo, block by block, with the engine's mono before/after signals appended. */
    std::vector<std::vector<float>> traiterStereo (Moteur& m, std::vector<std::vector<float>> x, const Reglages& r, int bloc)
    {
        const int n = (int) x[0].size();
        std::vector<float> avant ((size_t) n), apres ((size_t) n);
        for (int debut = 0; debut < n; debut += bloc)
        {
            const int nb = std::min (bloc, n - debut);
            float* canaux[2] = { x[0].data() + debut, x[1].data() + debut };
            m.traiter (canaux, 2, nb, r, avant.data() + debut, apres.data() + debut);
        }
        x.push_back (avant);
        x.push_back (apres);
        return x;
    }
}

// Wherever every gain is 1, the stage only delays: the hum notches, the
// dry signal, Mix, Listen and the output's level meet the same samples as
// without hindsight, the wait later, to the bit. A dry signal that does not
// wait as long as the frames, or a frame resynthesised at the wrong place,
// shows here.
TEST (Recul, SansReductionLaSortieEstCelleDuCausalRetardeeDeLAttente)
{
    struct Cas
    {
        const char* nom;
        int bloc;
        void (*regler) (Reglages&);
    };
    const Cas cas[] = {
        { "transparent", 512, [] (Reglages& r) { r.reduction = 0.0f; } },
        { "ronflement_mix_sortie", 77, [] (Reglages& r) { r.reduction = 0.0f; r.ronflement = 1; r.harmoniques = 8; r.mix = 60.0f; r.sortie = -4.0f; } },
        { "ecoute", 1000, [] (Reglages& r) { r.reduction = 0.0f; r.ronflement = 2; r.ecoute = true; } },
    };

    const int n = (int) (5.0 * F);
    std::vector<std::vector<float>> entree { essai::voixBruiteeAvecRonflement (F, n), essai::bruitBlanc (n, -30.0, 9u) };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Reglages r;
        c.regler (r);

        Moteur causal;
        causal.preparer (F, 2);
        Moteur avecRecul;
        avecRecul.choisirRecul (true);
        avecRecul.preparer (F, 2);
        ASSERT_TRUE (avecRecul.getRecul());

        const int attente = avecRecul.getRetardRecul();
        ASSERT_GT (attente, 0);
        EXPECT_EQ (attente % essai::decoupage (avecRecul).pas, 0);  // the frame grid stays on the hop
        EXPECT_EQ (avecRecul.getLatence(), causal.getLatence() + attente);

        const auto a = traiterStereo (causal, entree, r, c.bloc);
        const auto b = traiterStereo (avecRecul, entree, r, c.bloc);
        for (size_t v = 0; v < a.size(); ++v)
        {
            for (int i = 0; i < attente; ++i)
                ASSERT_EQ (b[v][(size_t) i], 0.0f) << "vecteur " << v << ", indice " << i;
            for (int i = attente; i < n; ++i)
                ASSERT_EQ (b[v][(size_t) i], a[v][(size_t) (i - attente)]) << "vecteur " << v << ", indice " << i;
        }
    }
}

// The choice is made at the preparation, as the tracker's: the engine the
// plug-in prepares never waits, and one prepared again without it is the
// causal engine once more.
TEST (Recul, ChoisiALaPreparation)
{
    Moteur m;
    EXPECT_FALSE (m.getRecul());
    EXPECT_EQ (m.getLatence(), essai::decoupage (m).tailleFenetre);

    m.choisirRecul (true);
    EXPECT_FALSE (m.getRecul());
    m.preparer (F, 2);
    EXPECT_TRUE (m.getRecul());
    const int latence = m.getLatence();

    m.preparer (44100.0, 2);  // another rate: the wait is the same time, in that rate's hops
    EXPECT_TRUE (m.getRecul());
    EXPECT_NEAR ((double) m.getRetardRecul() / 44100.0, (double) (latence - 1536) / F, 0.05);

    m.choisirRecul (false);
    m.preparer (44100.0, 2);
    EXPECT_FALSE (m.getRecul());
    EXPECT_EQ (m.getRetardRecul(), 0);
    EXPECT_EQ (m.getLatence(), essai::decoupage (m).tailleFenetre);
}

// The look-ahead lives in rings sized at the preparation: processing
// allocates nothing, with either tracker, whatever the block size.
TEST (Recul, TraiterNAllouePas)
{
    for (const auto suivi : { debruiteur::MethodeSuivi::minimums, debruiteur::MethodeSuivi::rapide })
        for (const int bloc : { 1, 384, 4096 })
        {
            Moteur m;
            m.choisirSuivi (suivi);
            m.choisirRecul (true);
            m.preparer (F, 2);
            const int n = (int) (6.0 * F);  // past the wait, several backward runs
            std::vector<std::vector<float>> x { essai::voixBruiteeAvecRonflement (F, n), essai::bruitBlanc (n, -40.0, 3u) };
            Reglages r;
            r.ronflement = 1;

            essai::CompteurAllocations compteur;
            for (int debut = 0; debut < n; debut += bloc)
            {
                const int nb = std::min (bloc, n - debut);
                float* canaux[2] = { x[0].data() + debut, x[1].data() + debut };
                m.traiter (canaux, 2, nb, r, nullptr, nullptr);
            }
            m.repartirAChaud();
            m.remettreAZero();
            EXPECT_EQ (compteur.compte(), 0) << (int) suivi << " " << bloc;
        }
}

// What hindsight is for, on the quality benchmark's voice: more of the
// noise taken out for as much voice, and the syllables' onsets kept.
TEST (Recul, MieuxQueLeCausalSurLaVoix)
{
    using namespace qualite;
    const Cas cas[] = {
        { "rose/10dB", banc::Couleur::rose, 10.0, false },
        { "bouffees/rose/10dB", banc::Couleur::rose, 10.0, false, Variation::bouffees },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        const auto entree = entreeDe (c);
        Reglage causal { "defauts", {} }, avecRecul { "defauts", {} };
        avecRecul.recul = true;
        const auto a = traiter (c, causal, entree), b = traiter (c, avecRecul, entree);
        ASSERT_TRUE (a.has_value() && b.has_value());
        const auto fa = mesurer (c, entree, *a), fb = mesurer (c, entree, *b);

        EXPECT_GT (fb.gainRsb, fa.gainRsb);
        EXPECT_LT (fb.attaque, fa.attaque);
        EXPECT_LE (fb.musical, fa.musical + 0.02);
        EXPECT_GT (fb.voix, fa.voix - 0.2);
    }
}

// Under a deep floor, a bin whose noise the tracker under-estimates flickers
// alone above the rest; the causal rule's slow decision holds it at the
// floor. The frames ahead must not open it (isolated peaks in the pauses:
// musical noise), while the voice still gains.
TEST (Recul, PasPlusMusicalQueLeCausalSousUnPlancherProfond)
{
    using namespace qualite;
    const Cas cas[] = {
        { "blanc/10dB", banc::Couleur::blanc, 10.0, false },
        { "rose/10dB", banc::Couleur::rose, 10.0, false },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        const auto entree = entreeDe (c);
        Reglage causal { "reduction24", { { "reduction", 24.0f } } }, avecRecul = causal;
        avecRecul.recul = true;
        const auto a = traiter (c, causal, entree), b = traiter (c, avecRecul, entree);
        ASSERT_TRUE (a.has_value() && b.has_value());
        const auto fa = mesurer (c, entree, *a), fb = mesurer (c, entree, *b);

        EXPECT_LE (fb.musical, fa.musical + 0.005);
        EXPECT_GT (fb.gainRsb, fa.gainRsb + 0.3);
    }
}
