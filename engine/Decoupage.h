#pragma once

#include <cstdint>

namespace debruiteur
{

/** The engine's framing for one sample rate: a 32 ms square-root Hann window
    with 75 % overlap, transformed with at least 25 % zero padding. */
struct Decoupage
{
    double frequence = 48000.0;     ///< sample rate, Hz
    int32_t tailleFenetre = 1536;   ///< N, window length and latency, samples
    int32_t tailleFft = 2048;       ///< M, transform size, a power of two >= 1.25 N
    int32_t pas = 384;              ///< H = N / 4, hop, samples
    int32_t nbCases = 1025;         ///< K = M / 2 + 1, transform bins
    double energieFenetre = 768.0;  ///< sum of the squared analysis window (about N / 2)
    double dureePas = 0.008;        ///< T = H / rate, hop, seconds

    /** The framing for a rate; a rate that is not finite or under 1 kHz counts as 48 kHz.
        energieFenetre is left for the caller, who builds the window. */
    static Decoupage pour (double frequenceDemandee) noexcept;

    /** Bin spacing, Hz. */
    double pasHz() const noexcept { return frequence / tailleFft; }

    /** An engine power (a frame's |X|^2) as a density, as Profil::dsp holds it. */
    double densiteDe (double puissance) const noexcept { return puissance / (frequence * energieFenetre); }

    /** A density (Profil::dsp) as an engine power. */
    double puissanceDe (float densite) const noexcept { return (double) densite * energieFenetre * frequence; }

    /** The factor from engine powers to densities, for the loops that
        publish a spectrum every few frames: a product per bin instead of a
        quotient (it rounds apart from densiteDe, so each use keeps its own). */
    double versDensite() const noexcept { return 1.0 / (energieFenetre * frequence); }
};

}  // namespace debruiteur
