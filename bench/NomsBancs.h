#pragma once

// Names of the benchmarks that main.cpp's summary looks up after the run.

namespace banc
{
    inline constexpr const char* nomFftVelourin = "FFT/FFTReelle/2048";
    inline constexpr const char* nomFftFftw = "FFT/FFTW/2048";
    // The engine at its defaults, with each noise tracker.
    inline constexpr const char* nomMoteurDefauts = "Moteur/defauts";
    inline constexpr const char* nomMoteurRapide = "Moteur/defauts/rapide";
    // The processor hosted as the command line hosts it (velourin::HoteHorsLigne), everything on.
    inline constexpr const char* nomProcesseur = "Processeur/complet";
}
