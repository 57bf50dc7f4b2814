// Cost of the engine, and of the processor around it, at 48 kHz stereo in
// 512-sample blocks, as a real-time factor: seconds of audio processed per
// second of CPU (counter temps_reel; 1 means just keeping up on one core).

#include "bench/NomsBancs.h"
#include "tests/SignalVoix.h"
#include "engine/Moteur.h"
#include "engine/Cible.h"
#include "cli/HoteHorsLigne.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

namespace
{
    constexpr double frequence = 48000.0;
    constexpr int nbCanaux = 2;
    constexpr int tailleBloc = 512;
    constexpr int nbBlocs = 94;  // a second of input, looped: the noise does not repeat within a frame
    constexpr int longueur = nbBlocs * tailleBloc;
    constexpr double rodage = 1.0;           // s processed before timing, past the tracker's warm-up frames
    constexpr double niveauBruitDb = -40.0;  // noise and tone: a plain voice-band signal over a moderate floor
    constexpr double niveauSonDb = -20.0;
    constexpr double frequenceSon = 440.0;

    /** Noise (different on each channel) plus a tone, computed once. */
    const std::array<std::vector<float>, nbCanaux>& entreeTest()
    {
        static const auto canaux = [] {
            std::array<std::vector<float>, nbCanaux> c;
            const double amplitudeSon = std::sqrt (2.0) * std::pow (10.0, niveauSonDb / 20.0);
            const double echelleBruit = std::pow (10.0, niveauBruitDb / 20.0);
            for (int ch = 0; ch < nbCanaux; ++ch)
            {
                c[(size_t) ch] = banc::bruit (banc::Couleur::blanc, longueur, frequence, 11u + (uint32_t) ch);
                for (int n = 0; n < longueur; ++n)
                    c[(size_t) ch][(size_t) n] = (float) (echelleBruit * c[(size_t) ch][(size_t) n]
                                                          + amplitudeSon * std::sin (essai::deuxPi * frequenceSon * n / frequence));
            }
            return c;
        }();
        return canaux;
    }

    void compterTempsReel (benchmark::State& state)
    {
        // A rate counter is divided by the CPU time of the run.
        state.counters["temps_reel"] = benchmark::Counter ((double) state.iterations() * tailleBloc / frequence,
                                                           benchmark::Counter::kIsRate);
    }

    //==============================================================================
    void moteur (benchmark::State& state, debruiteur::Reglages reglages, bool large = true,
                 debruiteur::MethodeSuivi methode = debruiteur::MethodeSuivi::minimums)
    {
        // The AVX2 loops where the processor has them; `large` false forces the baseline.
        debruiteur::cible::autoriserAvx2 (large);

        const auto& entree = entreeTest();
        std::array<std::vector<float>, nbCanaux> bloc;
        for (auto& c : bloc)
            c.resize (tailleBloc);
        float* canaux[nbCanaux] = { bloc[0].data(), bloc[1].data() };

        debruiteur::Moteur m;
        m.choisirSuivi (methode);
        m.preparer (frequence, nbCanaux);

        // The engine works in place, so each block is a fresh copy of the
        // input (two 2 KB copies, small beside a block's processing).
        int numero = 0;
        const auto suivant = [&] {
            for (int ch = 0; ch < nbCanaux; ++ch)
                std::copy_n (entree[(size_t) ch].data() + numero * tailleBloc, tailleBloc, canaux[ch]);
            m.traiter (canaux, nbCanaux, tailleBloc, reglages, nullptr, nullptr);
            numero = (numero + 1) % nbBlocs;
        };

        for (int i = 0; i < (int) (rodage * frequence / tailleBloc); ++i)
            suivant();

        for (auto _ : state)
        {
            suivant();
            benchmark::DoNotOptimize (bloc[0].data());
            benchmark::DoNotOptimize (bloc[1].data());
        }

        compterTempsReel (state);
        debruiteur::cible::autoriserAvx2 (true);
    }

    debruiteur::Reglages transparent()
    {
        debruiteur::Reglages r;
        r.reduction = 0.0f;
        r.ronflement = 0;
        return r;
    }

    debruiteur::Reglages complet()
    {
        debruiteur::Reglages r;  // Adaptive on, Reduction 12
        r.ronflement = 1;
        r.harmoniques = 12;
        return r;
    }

    //==============================================================================
    /** processBlock of a prepared processor, everything on: adds the parameter
        reads, the meters and the sample rings to the engine's cost. */
    void processeur (benchmark::State& state)
    {
        const auto& entree = entreeTest();
        DebruiteurProcessor p;
        velourin::HoteHorsLigne hote (p);
        if (! hote.preparer (nbCanaux, frequence, tailleBloc)
            || ! hote.regler ("ronflement", 1.0f) || ! hote.regler ("harmoniques", 12.0f))
        {
            state.SkipWithError ("processeur non prepare");
            return;
        }

        juce::AudioBuffer<float> tampon (nbCanaux, tailleBloc);
        juce::MidiBuffer midi;
        int numero = 0;
        const auto suivant = [&] {
            for (int ch = 0; ch < nbCanaux; ++ch)
                tampon.copyFrom (ch, 0, entree[(size_t) ch].data() + numero * tailleBloc, tailleBloc);
            p.processBlock (tampon, midi);
            numero = (numero + 1) % nbBlocs;
        };

        for (int i = 0; i < (int) (rodage * frequence / tailleBloc); ++i)
            suivant();

        for (auto _ : state)
        {
            suivant();
            benchmark::DoNotOptimize (tampon.getReadPointer (0));
        }

        compterTempsReel (state);
    }
}

BENCHMARK_CAPTURE (moteur, transparent, transparent())->Name ("Moteur/transparent");
BENCHMARK_CAPTURE (moteur, defauts, debruiteur::Reglages {})->Name (banc::nomMoteurDefauts);
BENCHMARK_CAPTURE (moteur, complet, complet())->Name ("Moteur/complet");
// The same without the AVX2 loops, as on a processor that lacks them.
BENCHMARK_CAPTURE (moteur, defauts_base, debruiteur::Reglages {}, false)->Name ("Moteur/defauts/sse2");
BENCHMARK_CAPTURE (moteur, complet_base, complet(), false)->Name ("Moteur/complet/sse2");
// The fast noise tracker in place of the minimum-statistics one.
BENCHMARK_CAPTURE (moteur, defauts_rapide, debruiteur::Reglages {}, true, debruiteur::MethodeSuivi::rapide)
    ->Name (banc::nomMoteurRapide);
BENCHMARK_CAPTURE (moteur, complet_rapide, complet(), true, debruiteur::MethodeSuivi::rapide)->Name ("Moteur/complet/rapide");
BENCHMARK_CAPTURE (moteur, defauts_base_rapide, debruiteur::Reglages {}, false, debruiteur::MethodeSuivi::rapide)
    ->Name ("Moteur/defauts/sse2/rapide");
BENCHMARK (processeur)->Name (banc::nomProcesseur);
