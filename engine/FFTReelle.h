#pragma once

#include <complex>
#include <cstdint>
#include <vector>

namespace debruiteur
{

/** Real-input FFT of a power-of-two size M, unnormalised forward
    (X[k] = sum x[n] e^{-2 pi i k n / M}) and exactly inverse backward.

    The M real samples are read as M/2 complex values, transformed with an
    in-place radix-2 decimation in time, then split into the M/2 + 1 bins of
    the real spectrum. All arithmetic is single precision; the tables are
    computed in double. */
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

    int getTaille() const noexcept { return taille; }
    int getNbCases() const noexcept { return moitie + 1; }

private:
    template <bool conjuguer>
    void papillons() noexcept;

    int32_t taille = 0;
    int32_t moitie = 0;
    std::vector<int32_t> inversion;
    std::vector<Complexe> rotations;
    std::vector<Complexe> rotationsReelles;

    // The butterflies work on split real and imaginary parts, with each
    // stage's rotations laid out contiguously (copied from `rotations`, so
    // the arithmetic is unchanged): the inner loops then vectorise.
    std::vector<float> travailRe, travailIm;
    std::vector<float> etagesRe, etagesIm;
};

} // namespace debruiteur
