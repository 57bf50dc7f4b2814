#pragma once

#include <complex>
#include <cstdint>
#include <vector>

namespace debruiteur
{

/** Real-input FFT of a power-of-two size M, unnormalised forward
    (X[k] = sum x[n] e^{-2 pi i k n / M}) and exactly inverse backward.

    The M real samples are read as M/2 complex values, transformed by a
    Stockham autosort FFT (radix-4 passes, one radix-2 pass when log2(M/2) is
    odd, no bit-reversal pass), then split into the M/2 + 1 bins of the real
    spectrum. The complex values are kept as separate real and imaginary
    arrays and the passes work on four values at a time, which the compiler
    maps to SSE2 or NEON, or on eight where AVX2 is there (chosen at each
    call, see Cible.h; both give the same bits). The backward transform is
    the forward one with the real and imaginary arrays exchanged. All
    arithmetic is single precision; the tables are computed in double. */
class FFTReelle
{
public:
    using Complexe = std::complex<float>;

    FFTReelle() = default;
    explicit FFTReelle (int tailleFft) { preparer (tailleFft); }

    /** Builds the tables for size M (a power of two, at least 4). Allocates. */
    void preparer (int tailleFft);

    /** M real samples in, M/2 + 1 bins out. Does not allocate. */
    void avant (const float* signal, Complexe* spectre) noexcept;

    /** M/2 + 1 bins in, M real samples out (scaled so that arriere(avant(x)) = x). */
    void arriere (const Complexe* spectre, float* signal) noexcept;

    int getNbCases() const noexcept { return moitie + 1; }

private:
    int32_t taille = 0;
    int32_t moitie = 0;

    // Per radix-4 pass, the rotations w^p, w^2p, w^3p (p < m) one after the
    // other: re1, im1, re2, im2, re3, im3, each m long.
    std::vector<float> rotationsEtages;
    std::vector<int32_t> debutsEtages;  ///< where each pass's rotations start

    // The real split's rotations e^{-2 pi i k / M}, k = 0..M/2.
    std::vector<float> reelleRe, reelleIm;

    std::vector<float> tampons;  ///< four work arrays of M/2 (re A, im A, re B, im B), from debutTampons
    int32_t debutTampons = 0;    ///< where the arrays start: on a cache line, so wide loads do not straddle two
};

}  // namespace debruiteur
