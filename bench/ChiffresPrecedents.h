#pragma once

// The figures of the version before the Stockham FFT and the leaner engine
// frame, measured on the 2-core build machine (under load from other builds)
// with this same benchmark. main.cpp prints each measured figure beside its
// previous one, so a run shows at once how far the project moved; the ratio
// is only meaningful on a comparable machine.

#include "bench/NomsBancs.h"

namespace banc
{
    struct ChiffrePrecedent
    {
        const char* nom;         ///< the benchmark's full name as reported
        const char* compteur;    ///< a counter's name, or "" for the CPU time per iteration
        double valeur;           ///< the counter's value, or nanoseconds
        bool plusGrandMeilleur;  ///< a real-time factor (higher is better) rather than a time
    };

    inline constexpr ChiffrePrecedent chiffresPrecedents[] = {
        { nomFftVelourin, "", 18212.6, false },
        { nomFftFftw, "", 2984.5, false },
        { "Moteur/transparent", "temps_reel", 126.2, true },
        { "Moteur/defauts", "temps_reel", 127.4, true },
        { "Moteur/complet", "temps_reel", 73.0, true },
        { nomProcesseur, "temps_reel", 73.3, true },
        { "Auto/analyser+resultatDe/6s-stereo-48k/iterations:3", "", 473.0e6, false },
        { "Auto/analyser/6s-stereo-48k/iterations:3", "", 169.0e6, false },
    };
}
