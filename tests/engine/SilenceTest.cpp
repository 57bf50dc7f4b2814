// Digital silence between two stretches of the same noise: the noise in use
// holds through it, whatever the tracker, the hum notches, the rate and the
// block size, and the Reduction applies again at once after it.

#include "tests/Allocations.h"
#include "tests/MoteurEssai.h"
#include "tests/Signaux.h"

#include <gtest/gtest.h>

#include <algorithm>

using debruiteur::MethodeSuivi;
using debruiteur::Moteur;
using debruiteur::Reglages;

namespace
{
    /** Noise at -50 dBFS, a gap of digital silence, the same noise again. */
    struct Trou
    {
        MethodeSuivi suivi;
        int ronflement;  // 0 off, 1 = 50 Hz, 2 = 60 Hz (six harmonics)
        double trou;     // s of digital silence
        double frequence;
        int bloc;
    };

    constexpr double avantTrou = 4.0, apresTrou = 2.0;  // s of noise on either side
    constexpr double bruitDb = -50.0;
}

class SilenceNumerique : public ::testing::TestWithParam<Trou>
{};

TEST_P (SilenceNumerique, LeBruitUtiliseTientEtLaReductionRevientAussitot)
{
    const auto c = GetParam();
    const double F = c.frequence;
    const auto debutTrou = (size_t) std::lround (avantTrou * F);
    const auto finTrou = debutTrou + (size_t) std::lround (c.trou * F);
    const auto fin = finTrou + (size_t) std::lround (apresTrou * F);

    auto x = essai::bruitBlanc ((int) fin, bruitDb, 17);
    std::fill (x.begin() + (std::ptrdiff_t) debutTrou, x.begin() + (std::ptrdiff_t) finTrou, 0.0f);

    Moteur m;
    m.choisirSuivi (c.suivi);
    m.preparer (F, 1);
    const auto N = (size_t) m.getLatence();

    Reglages r;
    r.adaptatif = true;
    r.reduction = 12.0f;
    r.ronflement = c.ronflement;
    r.harmoniques = 6;

    // The noise level in use after each block, with the sample it was read at.
    std::vector<std::pair<size_t, float>> niveaux;
    auto y = x;
    for (size_t debut = 0; debut < fin; debut += (size_t) c.bloc)
    {
        const int n = (int) std::min<size_t> ((size_t) c.bloc, fin - debut);
        float* canaux[1] = { y.data() + debut };
        if (debut == debutTrou - debutTrou % (size_t) c.bloc)
        {
            // The gap runs on the audio thread: no allocation there.
            essai::CompteurAllocations compteur;
            m.traiter (canaux, 1, n, r, nullptr, nullptr);
            EXPECT_EQ (compteur.compte(), 0);
        }
        else
        {
            m.traiter (canaux, 1, n, r, nullptr, nullptr);
        }
        niveaux.emplace_back (debut + (size_t) n, m.bruitDb.load());
    }

    const auto niveauA = [&] (size_t echantillon) {
        const auto it = std::lower_bound (niveaux.begin(), niveaux.end(), echantillon,
                                          [] (const auto& v, size_t e) { return v.first < e; });
        return (double) (it == niveaux.end() ? niveaux.back() : *it).second;
    };
    // The level over the second before the gap (the fast tracker wavers by a dB or so).
    double reference = 0.0, plusBasAvant = 1000.0;
    int nbAvant = 0;
    for (const auto& [echantillon, niveau] : niveaux)
        if (echantillon + (size_t) F > debutTrou && echantillon <= debutTrou)
        {
            reference += niveau;
            plusBasAvant = std::min (plusBasAvant, (double) niveau);
            ++nbAvant;
        }
    reference /= std::max (1, nbAvant);
    ASSERT_NEAR (reference, bruitDb, 2.5);  // the tracker has the noise before the gap

    // Held through the gap and the second after it, as steady as before it.
    double plusBas = reference;
    for (const auto& [echantillon, niveau] : niveaux)
        if (echantillon > debutTrou && echantillon <= finTrou + (size_t) F)
            plusBas = std::min (plusBas, (double) niveau);
    EXPECT_GT (plusBas, reference - 2.0) << "noise in use during and after the gap; before it, down to " << plusBasAvant;
    EXPECT_NEAR (niveauA (finTrou + (size_t) F), reference, 1.5);

    // The output (N samples late) as much below the input one second after
    // the gap as just before it.
    const auto baisse = [&] (size_t de, size_t a) { return essai::niveauDb (x, de, a) - essai::niveauDb (y, de + N, a + N); };
    const auto demi = (size_t) (F / 2);
    const double avant = baisse (debutTrou - demi - N, debutTrou - N);
    EXPECT_NEAR (avant, 12.0, 1.0);
    EXPECT_NEAR (baisse (finTrou + (size_t) F, finTrou + (size_t) F + demi), avant, 1.0);
}

// Every tracker with Hum off, 50 and 60 Hz, gaps of 0.1 to 10 s, every usual
// rate and block sizes from 1 to 4096, each row a different mix of them.
INSTANTIATE_TEST_SUITE_P (
    TrackersRonflementsTrousFrequencesBlocs, SilenceNumerique,
    ::testing::Values (Trou { MethodeSuivi::minimums, 0, 3.0, 48000.0, 512 },
                       Trou { MethodeSuivi::minimums, 1, 3.0, 48000.0, 512 },
                       Trou { MethodeSuivi::minimums, 2, 3.0, 44100.0, 441 },
                       Trou { MethodeSuivi::minimums, 1, 0.1, 8000.0, 4096 },
                       Trou { MethodeSuivi::minimums, 2, 10.0, 8000.0, 64 },
                       Trou { MethodeSuivi::minimums, 1, 1.0, 192000.0, 1 },
                       Trou { MethodeSuivi::minimums, 1, 0.5, 176400.0, 4096 },
                       Trou { MethodeSuivi::minimums, 2, 0.3, 22050.0, 3 },
                       Trou { MethodeSuivi::rapide, 0, 10.0, 16000.0, 4096 },
                       Trou { MethodeSuivi::rapide, 1, 3.0, 48000.0, 256 },
                       Trou { MethodeSuivi::rapide, 2, 0.1, 96000.0, 1 },
                       Trou { MethodeSuivi::rapide, 1, 10.0, 22050.0, 100 },
                       Trou { MethodeSuivi::rapide, 2, 3.0, 32000.0, 7 },
                       Trou { MethodeSuivi::rapide, 1, 1.0, 88200.0, 1024 }),
    [] (const ::testing::TestParamInfo<Trou>& i) {
        const auto& p = i.param;
        return std::string (p.suivi == MethodeSuivi::rapide ? "rapide" : "minimums") + "_"
               + (p.ronflement == 0 ? "sansRonflement" : (p.ronflement == 1 ? "50Hz" : "60Hz")) + "_trou"
               + std::to_string ((int) std::lround (p.trou * 1000)) + "ms_" + std::to_string ((int) p.frequence) + "Hz_bloc"
               + std::to_string (p.bloc);
    });
