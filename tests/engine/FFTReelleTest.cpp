#include "engine/FFTReelle.h"

#include "engine/Cible.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

using debruiteur::FFTReelle;

namespace
{
    std::vector<float> signalAleatoire (int taille, unsigned graine)
    {
        std::mt19937 gen (graine);
        std::uniform_real_distribution<float> u (-1.0f, 1.0f);
        std::vector<float> x ((size_t) taille);
        for (auto& v : x)
            v = u (gen);
        return x;
    }

    std::vector<std::complex<double>> dftDirecte (const std::vector<float>& x)
    {
        const auto M = x.size();
        std::vector<std::complex<double>> X (M / 2 + 1);
        for (size_t k = 0; k < X.size(); ++k)
            for (size_t n = 0; n < M; ++n)
            {
                const double angle = -2.0 * M_PI * (double) ((k * n) % M) / (double) M;
                X[k] += (double) x[n] * std::complex<double> (std::cos (angle), std::sin (angle));
            }
        return X;
    }
}

class FFTReelleTailles : public ::testing::TestWithParam<int>
{};

TEST_P (FFTReelleTailles, AvantEgaleLaDFTDirecte)
{
    const int M = GetParam();
    const auto x = signalAleatoire (M, (unsigned) M);
    const auto attendu = dftDirecte (x);

    FFTReelle fft (M);
    ASSERT_EQ (fft.getNbCases(), M / 2 + 1);
    std::vector<std::complex<float>> X ((size_t) fft.getNbCases());
    fft.avant (x.data(), X.data());

    // Single-precision error grows like sqrt(M) * log2(M) against a spectrum of size ~sqrt(M).
    const double tolerance = 2e-6 * M * std::log2 ((double) M);
    for (size_t k = 0; k < X.size(); ++k)
    {
        EXPECT_NEAR (X[k].real(), attendu[k].real(), tolerance) << "bin " << k;
        EXPECT_NEAR (X[k].imag(), attendu[k].imag(), tolerance) << "bin " << k;
    }
    EXPECT_EQ (X[0].imag(), 0.0f);
    EXPECT_EQ (X[(size_t) M / 2].imag(), 0.0f);
}

TEST_P (FFTReelleTailles, ArriereRendLeSignal)
{
    const int M = GetParam();
    const auto x = signalAleatoire (M, 7u + (unsigned) M);

    FFTReelle fft (M);
    std::vector<std::complex<float>> X ((size_t) fft.getNbCases());
    std::vector<float> y ((size_t) M, 99.0f);
    fft.avant (x.data(), X.data());
    fft.arriere (X.data(), y.data());

    for (int n = 0; n < M; ++n)
        EXPECT_NEAR (y[(size_t) n], x[(size_t) n], 2e-6 * std::log2 ((double) M)) << "sample " << n;
}

TEST_P (FFTReelleTailles, ArriereDUnSpectreConnu)
{
    // A lone bin k (with its mirror) is the cosine 2 cos(2 pi k n / M) / M.
    const int M = GetParam();
    const int k = M / 8 + 1;
    FFTReelle fft (M);
    std::vector<std::complex<float>> X ((size_t) fft.getNbCases());
    X[(size_t) k] = { (float) M / 2.0f, 0.0f };
    std::vector<float> y ((size_t) M);
    fft.arriere (X.data(), y.data());

    for (int n = 0; n < M; ++n)
        EXPECT_NEAR (y[(size_t) n], std::cos (2.0 * M_PI * k * n / M), 1e-5) << "sample " << n;
}

// 16 and 32 straddle the size from which the first and last passes read and
// write the signal directly; odd and even powers of four end differently.
INSTANTIATE_TEST_SUITE_P (Tailles, FFTReelleTailles, ::testing::Values (4, 8, 16, 32, 64, 128, 512, 1024, 2048, 4096, 8192));

TEST (FFTReelle, GrandesTaillesContreLaDFTSurQuelquesCases)
{
    // The engine's transform at 384 to 768 kHz: the full direct DFT would be
    // too slow, so a spread of bins is checked, and the round trip in full.
    for (const int M : { 16384, 32768 })
    {
        const auto x = signalAleatoire (M, 3u + (unsigned) M);
        FFTReelle fft (M);
        std::vector<std::complex<float>> X ((size_t) fft.getNbCases());
        fft.avant (x.data(), X.data());

        const double tolerance = 2e-6 * M * std::log2 ((double) M);
        for (const int k : { 0, 1, 2, 3, 5, 1000, M / 4 - 1, M / 4, M / 3, M / 2 - 1, M / 2 })
        {
            std::complex<double> attendu;
            for (int n = 0; n < M; ++n)
            {
                const double angle = -2.0 * M_PI * (double) (((long long) k * n) % M) / (double) M;
                attendu += (double) x[(size_t) n] * std::complex<double> (std::cos (angle), std::sin (angle));
            }
            EXPECT_NEAR (X[(size_t) k].real(), attendu.real(), tolerance) << "M " << M << ", bin " << k;
            EXPECT_NEAR (X[(size_t) k].imag(), attendu.imag(), tolerance) << "M " << M << ", bin " << k;
        }

        std::vector<float> y ((size_t) M);
        fft.arriere (X.data(), y.data());
        double ecart = 0.0;
        for (int n = 0; n < M; ++n)
            ecart = std::max (ecart, (double) std::abs (y[(size_t) n] - x[(size_t) n]));
        EXPECT_LT (ecart, 2e-6 * std::log2 ((double) M)) << "M " << M;
    }
}

TEST (FFTReelle, LesVersionsDeBaseEtAvx2DonnentLesMemesBits)
{
    // The AVX2 version does the same operations on each value in the same
    // order, only more values at once (and no FMA), so its results are the
    // baseline's bit for bit. Sizes cover the scalar passes, the widths at
    // which each pass switches from four to eight values, both endings and a
    // large transform. Without AVX2 both runs are the baseline.
    struct Resultats
    {
        std::vector<std::complex<float>> spectre;
        std::vector<float> signal;
    };
    const auto calculer = [] (int M, const std::vector<float>& x, bool avx2) {
        debruiteur::cible::autoriserAvx2 (avx2);
        FFTReelle fft (M);
        Resultats r { std::vector<std::complex<float>> ((size_t) fft.getNbCases()), std::vector<float> ((size_t) M) };
        fft.avant (x.data(), r.spectre.data());
        fft.arriere (r.spectre.data(), r.signal.data());
        return r;
    };

    for (const int M : { 4, 8, 16, 32, 64, 128, 256, 512, 2048, 4096, 32768 })
    {
        const auto x = signalAleatoire (M, 11u + (unsigned) M);
        const auto base = calculer (M, x, false);
        const auto large = calculer (M, x, true);
        EXPECT_EQ (std::memcmp (base.spectre.data(), large.spectre.data(), base.spectre.size() * sizeof (base.spectre[0])), 0)
            << "spectrum, M " << M;
        EXPECT_EQ (std::memcmp (base.signal.data(), large.signal.data(), base.signal.size() * sizeof (float)), 0)
            << "signal, M " << M;
    }
    debruiteur::cible::autoriserAvx2 (true);
}
