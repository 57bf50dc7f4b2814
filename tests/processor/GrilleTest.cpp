// The frame grid on the host's timeline: a render of a range gives the same
// bits whatever the host ran before it, and the command line, which gives no
// position, is left as it was.

#include "tests/Allocations.h"
#include "tests/Banc.h"
#include "tests/Signaux.h"

#include <gtest/gtest.h>

namespace
{
    /** A host's transport: the position of the next block and whether it plays. */
    struct TeteFactice : juce::AudioPlayHead
    {
        int64_t position = 0;
        bool joue = false;
        bool donnee = true;  ///< false: this block comes without a position

        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! donnee)
                return {};
            PositionInfo info;
            info.setTimeInSamples (position);
            info.setIsPlaying (joue);
            return info;
        }
    };

    /** A voice-like test track: noise, a tone that comes and goes, and hum. */
    std::vector<float> piste (int longueur, unsigned graine)
    {
        auto x = essai::bruitBlanc (longueur, -45.0, graine);
        auto voix = essai::sinus (310.0, 48000.0, longueur, 0.2);
        for (int i = 0; i < longueur; ++i)
            if ((i / 12000) % 3 == 1)
                x[(size_t) i] += voix[(size_t) i];
        essai::ajouter (x, essai::sinus (50.0, 48000.0, longueur, 0.01));
        return x;
    }

    void reglerCommeUnRendu (essai::Banc& b)
    {
        b.regler ("reduction", 18.0f);
        b.regler ("ronflement", 1.0f);
        b.regler ("harmoniques", 4.0f);
        b.regler ("mix", 90.0f);
        b.regler ("sortie", -2.0f);
    }

    struct Rendu
    {
        int tailleBloc;
        int blocsAvant;           ///< the host's pre-roll, blocks of silence before the range
        bool joueAvant;           ///< the transport plays during the pre-roll (else it stands at the range's start)
        int64_t debut = 0;        ///< the range's start on the timeline
        bool tenueAZero = false;  ///< positions before 0 told as 0 (JUCE's VST3 wrapper)
    };

    /** A host's render of `entree` placed at `r.debut` on its timeline, after
        its pre-roll; returns the output, the latency taken off. Stereo, the
        same track on both channels. */
    std::vector<float> rendre (const std::vector<float>& entree, const Rendu& r)
    {
        essai::Banc b (48000.0, 2, r.tailleBloc);
        reglerCommeUnRendu (b);
        TeteFactice tete;
        b.processeur->setPlayHead (&tete);
        const int N = b.processeur->getLatencySamples();

        std::vector<std::vector<float>> avant (2, std::vector<float> ((size_t) (r.blocsAvant * r.tailleBloc), 0.0f));
        tete.joue = r.joueAvant;
        juce::MidiBuffer midi;
        for (int k = 0; k < r.blocsAvant; ++k)
        {
            tete.position = r.joueAvant ? r.debut - (int64_t) (r.blocsAvant - k) * r.tailleBloc : r.debut;
            if (r.tenueAZero)
                tete.position = std::max<int64_t> (0, tete.position);
            float* canaux[2] = { avant[0].data() + k * r.tailleBloc, avant[1].data() + k * r.tailleBloc };
            juce::AudioBuffer<float> tampon (canaux, 2, r.tailleBloc);
            b.processeur->processBlock (tampon, midi);
        }

        std::vector<std::vector<float>> canaux (2, entree);
        for (auto& c : canaux)
            c.resize (entree.size() + (size_t) N, 0.0f);
        tete.joue = true;
        for (size_t debut = 0; debut < canaux[0].size(); debut += (size_t) r.tailleBloc)
        {
            const int n = (int) std::min<size_t> ((size_t) r.tailleBloc, canaux[0].size() - debut);
            tete.position = r.debut + (int64_t) debut;
            float* p[2] = { canaux[0].data() + debut, canaux[1].data() + debut };
            juce::AudioBuffer<float> tampon (p, 2, n);
            b.processeur->processBlock (tampon, midi);
        }
        return { canaux[0].begin() + N, canaux[0].end() };
    }

    /** The command line's processing of the same track (no position given). */
    std::vector<float> ligneDeCommande (const std::vector<float>& entree, int tailleBloc)
    {
        essai::Banc b (48000.0, 2, tailleBloc);
        reglerCommeUnRendu (b);
        juce::AudioBuffer<float> x (2, (int) entree.size());
        for (int c = 0; c < 2; ++c)
            x.copyFrom (c, 0, entree.data(), (int) entree.size());
        velourin::HoteHorsLigne::Deroulement d;
        d.tailleBloc = tailleBloc;
        const auto y = b.hote.traiter (x, d);
        return { y.getReadPointer (0), y.getReadPointer (0) + y.getNumSamples() };
    }

    int premiereDifference (const std::vector<float>& a, const std::vector<float>& b)
    {
        for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
            if (a[i] != b[i])
                return (int) i;
        return a.size() == b.size() ? -1 : (int) std::min (a.size(), b.size());
    }
}

TEST (Grille, UnRenduNeDependPasDuPrerouleDeLHote)
{
    const auto entree = piste (48000 * 3, 21);
    const auto reference = ligneDeCommande (entree, 512);

    // clang-format off
    const Rendu rendus[] {
        { 512, 0, true }, { 512, 1, true }, { 512, 3, true }, { 512, 7, true }, { 512, 40, true },
        { 1024, 1, true }, { 1024, 5, true }, { 2048, 2, true }, { 333, 11, true }, { 64, 100, true },
        { 1024, 3, false }, { 256, 9, false }, { 512, 5, true, 0, true }, { 333, 4, true, 0, true },
        // A range further on the timeline, at and off the hop's multiples.
        { 512, 4, true, 384 * 1000 }, { 1024, 2, true, 48000 * 7 + 128 }, { 480, 6, false, 1234567 },
    };
    // clang-format on
    for (const auto& r : rendus)
    {
        SCOPED_TRACE (testing::Message() << "block " << r.tailleBloc << ", " << r.blocsAvant << " blocks of pre-roll"
                                         << (r.joueAvant ? " playing" : " stopped") << (r.tenueAZero ? " held at 0" : "")
                                         << ", range at " << r.debut);
        const auto sortie = rendre (entree, r);
        const auto attendue = r.debut % 384 == 0 ? reference : rendre (entree, { 512, 0, true, r.debut });
        EXPECT_EQ (premiereDifference (sortie, attendue), -1);
    }
}

TEST (Grille, CaleeApresUnePreparationOuUneRemiseAuDepartEtAuSaut)
{
    // One host's story, block by block: the position given (-1: none, -2:
    // a reset), the transport, the block's length, and whether the grid is
    // placed there.
    struct Etape
    {
        int64_t position;
        bool joue;
        int n;
        bool calee;
        const char* quoi;
    };
    // clang-format off
    const Etape etapes[] {
        { -1, false, 512, false, "no position: the count goes on from the preparation" },
        { 1000, false, 512, true, "the first position after the preparation" },
        { 1000, false, 512, false, "a transport that stands" },
        { 4000, false, 512, false, "a locate while stopped waits for the start" },
        { 4000, true, 512, true, "the transport starts" },
        { 4512, true, 512, false, "playback goes on" },
        { -1, true, 512, false, "an LV2 block without news" },
        { 5536, true, 512, false, "the position the count expects" },
        { 6300, true, 512, false, "ahead, at 1.5 times the pace" },
        { 6556, true, 512, false, "behind, at half the pace" },
        { 7068, true, 512, false, "the pace again" },
        { 2000, true, 512, true, "a jump back (a loop's return)" },
        { 3024, true, 512, true, "a jump ahead, twice the block" },
        { 3024, true, 512, true, "a position that stands while playing (a pre-roll held at 0)" },
        { 3024, true, 256, true, "and again" },
        { 3280, true, 256, false, "then goes on" },
        { 9000, false, 512, false, "the transport stops" },
        { 9000, true, 512, true, "and starts again from where it stood" },
        { 9500, false, 512, false, "stopped again" },
        { -1, true, 512, false, "no news: the transport is told with a position only" },
        { 9700, true, 512, true, "the start, told with the next position" },
        { -2, false, 0, false, "reset" },
        { -1, true, 512, false, "no news after the reset" },
        { 10212, true, 512, true, "the first position after a reset, playing on" },
        { -2, false, 0, false, "reset" },
        { 12000, false, 512, true, "the first position after a reset, stopped" },
    };
    // clang-format on
    CalageGrille calage;
    for (const auto& e : etapes)
    {
        SCOPED_TRACE (e.quoi);
        if (e.position == -2)
        {
            calage.rearmer();
            continue;
        }
        const auto position = e.position >= 0 ? std::optional<int64_t> (e.position) : std::nullopt;
        const auto calee = calage.bloc (position, e.joue, e.n);
        EXPECT_EQ (calee.has_value(), e.calee);
        if (calee.has_value())
        {
            EXPECT_EQ (*calee, e.position);
        }
    }
}

TEST (Grille, LeCalageNAlloueRien)
{
    essai::Banc b (48000.0, 2, 512);
    reglerCommeUnRendu (b);
    TeteFactice tete;
    b.processeur->setPlayHead (&tete);
    auto& p = *b.processeur;

    const auto x = piste (48000 * 2, 5);
    juce::AudioBuffer<float> tampon (2, 512);
    juce::MidiBuffer midi;
    long allocations = 0;
    int64_t position = -4096;
    for (int k = 0; k + 512 <= (int) x.size(); k += 512)
    {
        for (int c = 0; c < 2; ++c)
            tampon.copyFrom (c, 0, x.data() + k, 512);
        // Stopped and started again, jumps, blocks without news, a reset.
        tete.joue = (k / 8192) % 2 == 1;
        tete.donnee = k % 3072 != 1024;
        tete.position = k % 4096 == 0 ? position + 777 : position;
        if (k == 512 * 90)
            p.reset();

        essai::CompteurAllocations compteur;
        if (k % 10240 == 0)
            p.processBlockBypassed (tampon, midi);
        else
            p.processBlock (tampon, midi);
        allocations += compteur.compte();
        position = tete.position + 512;
    }
    EXPECT_EQ (allocations, 0);
}
