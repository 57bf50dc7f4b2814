// Our real FFT against FFTW, forward then inverse at the engine's size at
// 48 kHz. Both run in the same process so their ratio (printed by main.cpp)
// does not depend on the machine's speed of the day.

#include "bench/NomsBancs.h"
#include "engine/FFTReelle.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
    constexpr int tailleFft = 2048;
    constexpr int nbCases = tailleFft / 2 + 1;
    constexpr float ecartTolere = 1e-4f;  // round trip in single precision of values within +-1

    std::vector<float> trameTest()
    {
        std::mt19937 gen (2048);
        std::vector<float> x (tailleFft);
        for (auto& v : x)
            v = (float) ((double) gen() / 4294967296.0 * 2.0 - 1.0);
        return x;
    }

    /** A benchmark is only worth its figure if the transform it timed is right. */
    void verifierAllerRetour (benchmark::State& state, const float* origine, const float* retour, float echelle)
    {
        float ecart = 0.0f;
        for (int n = 0; n < tailleFft; ++n)
            ecart = std::max (ecart, std::abs (retour[n] * echelle - origine[n]));
        if (! (ecart < ecartTolere))
            state.SkipWithError ("l'aller-retour ne rend pas le signal");
    }

    void fftReelle (benchmark::State& state)
    {
        const auto entree = trameTest();
        std::vector<debruiteur::FFTReelle::Complexe> spectre (nbCases);
        std::vector<float> sortie (tailleFft);
        debruiteur::FFTReelle fft (tailleFft);

        for (auto _ : state)
        {
            fft.avant (entree.data(), spectre.data());
            fft.arriere (spectre.data(), sortie.data());
            benchmark::DoNotOptimize (sortie.data());
            benchmark::ClobberMemory();
        }

        verifierAllerRetour (state, entree.data(), sortie.data(), 1.0f);
    }

    void fftw (benchmark::State& state)
    {
        // FFTW's own allocator, so its SIMD paths get the alignment they want.
        auto* temps = fftwf_alloc_real (tailleFft);
        auto* spectre = fftwf_alloc_complex (nbCases);
        auto* sortie = fftwf_alloc_real (tailleFft);

        // Planned before the input is written: FFTW_MEASURE overwrites the arrays.
        auto* planAvant = fftwf_plan_dft_r2c_1d (tailleFft, temps, spectre, FFTW_MEASURE);
        auto* planArriere = fftwf_plan_dft_c2r_1d (tailleFft, spectre, sortie, FFTW_MEASURE);

        const auto entree = trameTest();
        std::copy (entree.begin(), entree.end(), temps);

        // c2r may destroy its input, which is harmless here: every iteration
        // computes the spectrum afresh. FFTW does not scale the inverse (ours
        // does, by 1/(M/2) in one pass); that pass is left out of FFTW's time.
        for (auto _ : state)
        {
            fftwf_execute (planAvant);
            fftwf_execute (planArriere);
            benchmark::DoNotOptimize (sortie);
            benchmark::ClobberMemory();
        }

        verifierAllerRetour (state, entree.data(), sortie, 1.0f / (float) tailleFft);

        fftwf_destroy_plan (planAvant);
        fftwf_destroy_plan (planArriere);
        fftwf_free (temps);
        fftwf_free (spectre);
        fftwf_free (sortie);
    }
}

BENCHMARK (fftReelle)->Name (banc::nomFftVelourin);
BENCHMARK (fftw)->Name (banc::nomFftFftw);
