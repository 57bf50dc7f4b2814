#pragma once

#include "engine/Cible.h"
#include "engine/Decoupage.h"
#include "engine/SommeCases.h"

#include <cstddef>

namespace debruiteur
{

/** What the noise trackers take for silence and do not follow: a frame whose
    mean square per sample is under -100 dBFS. Digital silence (a stopped
    transport), and the floor a live input rests at when nothing plays (a
    converter's -100 to -120 dBFS). Followed, that floor would leave the
    estimate far down when the track plays again: the minimum-statistics
    tracker then holds it there for the 5 s of its minima and climbs at
    3 dB/s, 20 s and more before a track's noise is removed, and an Auto run
    meanwhile would take the floor for the track's noise.

    Silence is a property of the input as it arrives, before the hum notches:
    after sound, their ring goes on for seconds (a quality of 60) and would
    make frames of digital silence look like a falling noise. */
constexpr double puissanceSilence = 1e-10;

/** The total power of bins 1 to K - 2 (engine powers) under which a frame is silence. */
inline double seuilSilence (const Decoupage& d) noexcept
{
    return (double) d.nbCases * d.energieFenetre * puissanceSilence;
}

/** A frame's power spectrum (K engine powers) is silence. */
DEBRUITEUR_EN_LIGNE bool trameSilencieuse (const double* puissance, const Decoupage& d) noexcept
{
    return sommeCasesInterieures (puissance, (size_t) d.nbCases) < seuilSilence (d);
}

/** The total power of bins 1 to K - 2 of the frame the engine would
    transform from a ring of N samples (oldest at `debut`): each sample times
    the window, rounded to float as the frame is, zero-padded to M. Found in
    time rather than through a transform: the M bins' powers sum to M times
    the frame's energy (Parseval), bins k and M - k are equal, and the two
    left out are bin 0 (the frame's sum) and bin M/2 (its alternating sum).

    The scan stops early, returning a smaller value still at least `assez`,
    once the frame's power is known to reach `assez`: the two bins left out
    hold at most N times the energy (Cauchy-Schwarz on the even and the odd
    samples), so the power is at least (M - N) / 2 times the energy summed so
    far (M >= 1.25 N). A frame with sound is decided in a few samples. */
DEBRUITEUR_EN_LIGNE double puissanceInterieure (const float* anneau, int debut, const float* fenetre, const Decoupage& d,
                                                double assez) noexcept
{
    const int N = d.tailleFenetre;
    const double minorant = 0.5 * (double) (d.tailleFft - N);  // power per unit of energy, at least
    double energie = 0.0, somme = 0.0, alternee = 0.0;
    const auto ajouter = [&] (int n, float x) noexcept {
        const auto t = (double) (x * fenetre[n]);
        energie += t * t;
        somme += t;
        alternee += (n % 2 == 0) ? t : -t;
    };
    constexpr int pas = 64;          // samples between two looks at the bound
    const int premiers = N - debut;  // from `debut` to the end of the ring, then its start
    for (int n = 0; n < N; ++n)
    {
        ajouter (n, n < premiers ? anneau[debut + n] : anneau[n - premiers]);
        if (n % pas == pas - 1 && minorant * energie >= assez)
            return minorant * energie;
    }
    return 0.5 * ((double) d.tailleFft * energie - somme * somme - alternee * alternee);
}

}  // namespace debruiteur
