#pragma once

// Deterministic test signals and level measurements shared by the tests and
// the benchmarks. Randomness comes from std::mt19937's raw output, whose
// sequence the standard fixes (the distributions of <random> are not), so
// every signal is the same with any standard library.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace essai
{
    constexpr double deuxPi = 6.283185307179586476925286766559;

    /** Uniform and Gaussian draws from mt19937's raw output. */
    class Hasard
    {
    public:
        explicit Hasard (uint32_t graine) : generateur (graine) {}

        /** Uniform in (0, 1), never 0, so that a logarithm of it is finite. */
        double uniforme() { return ((double) generateur() + 0.5) / 4294967296.0; }

        double entre (double bas, double haut) { return bas + (haut - bas) * uniforme(); }

        /** Standard normal (Box-Muller). */
        double gaussien()
        {
            if (enReserve)
            {
                enReserve = false;
                return reserve;
            }
            const double rayon = std::sqrt (-2.0 * std::log (uniforme()));
            const double angle = deuxPi * uniforme();
            reserve = rayon * std::sin (angle);
            enReserve = true;
            return rayon * std::cos (angle);
        }

    private:
        std::mt19937 generateur;
        double reserve = 0.0;
        bool enReserve = false;
    };

    inline std::vector<float> sinus (double frequence, double tauxEchantillonnage, int longueur, double amplitude)
    {
        std::vector<float> x ((size_t) longueur);
        for (int n = 0; n < longueur; ++n)
            x[(size_t) n] = (float) (amplitude * std::sin (2.0 * M_PI * frequence * n / tauxEchantillonnage));
        return x;
    }

    /** Gaussian white noise at the given RMS level (dBFS). */
    inline std::vector<float> bruitBlanc (int longueur, double niveauDb, unsigned graine = 1)
    {
        Hasard hasard (graine);
        const double ecartType = std::pow (10.0, niveauDb / 20.0);
        std::vector<float> x ((size_t) longueur);
        for (auto& v : x)
            v = (float) (ecartType * hasard.gaussien());
        return x;
    }

    /** RMS level in dBFS of x[debut, fin). */
    inline double niveauDb (const std::vector<float>& x, size_t debut, size_t fin)
    {
        double somme = 0.0;
        for (size_t i = debut; i < fin && i < x.size(); ++i)
            somme += (double) x[i] * x[i];
        const double moyenne = somme / (double) std::max<size_t> (1, fin - debut);
        return moyenne > 0.0 ? 10.0 * std::log10 (moyenne) : -300.0;
    }

    inline void ajouter (std::vector<float>& x, const std::vector<float>& y)
    {
        for (size_t i = 0; i < x.size() && i < y.size(); ++i)
            x[i] += y[i];
    }

    /** Amplitude (dBFS, as a sine's RMS) of the component at f over x[debut, fin). */
    inline double niveauComposanteDb (const std::vector<float>& x, double f, double taux, size_t debut, size_t fin)
    {
        double re = 0.0, im = 0.0;
        for (size_t n = debut; n < fin; ++n)
        {
            const double a = 2.0 * M_PI * f * (double) n / taux;
            re += x[n] * std::cos (a);
            im -= x[n] * std::sin (a);
        }
        const double amplitude = 2.0 * std::sqrt (re * re + im * im) / (double) (fin - debut);
        return 20.0 * std::log10 (std::max (amplitude / std::sqrt (2.0), 1e-15));
    }
}

namespace essai
{
    /** A voice-like burst train: harmonic complexes with a gliding pitch and a
        smooth envelope, active where `parle(t)` says so. Peak about `amplitude`. */
    template <typename Parle>
    std::vector<float> voix (double taux, int longueur, double amplitude, Parle parle, bool syllabes = true)
    {
        std::vector<float> x ((size_t) longueur, 0.0f);
        double phase = 0.0, enveloppe = 0.0;
        const double attaque = 1.0 - std::exp (-1.0 / (0.01 * taux));

        for (int n = 0; n < longueur; ++n)
        {
            const double t = n / taux;
            const double f0 = 140.0 + 40.0 * std::sin (2.0 * M_PI * 0.7 * t) + 10.0 * std::sin (2.0 * M_PI * 3.1 * t);
            phase += 2.0 * M_PI * f0 / taux;
            // Syllables of ~200 ms within the speaking stretches (or one unbroken stream).
            const bool actif = parle (t) && (! syllabes || std::fmod (t, 0.25) < 0.2);
            enveloppe += attaque * ((actif ? 1.0 : 0.0) - enveloppe);

            double s = 0.0;
            for (int h = 1; h <= 20; ++h)
            {
                const double fh = h * f0;
                if (fh > 0.45 * taux)
                    break;
                // A crude vocal-tract tilt with two formant bumps.
                const double poids = 1.0 / h * (1.0 + 2.0 * std::exp (-std::pow ((fh - 500.0) / 200.0, 2.0)) + 1.5 * std::exp (-std::pow ((fh - 1500.0) / 300.0, 2.0)));
                s += poids * std::sin (h * phase);
            }
            x[(size_t) n] = (float) (amplitude * 0.3 * enveloppe * s);
        }
        return x;
    }

    /** Speech from 1 to 2.5 s, 3.5 to 5 s and 6 to 7 s, over white noise at
        -50 dBFS and a 50 Hz hum with two harmonics, mono: an Auto run's worth
        of material, with pauses to measure the noise in. */
    inline std::vector<float> voixBruiteeAvecRonflement (double taux, int longueur)
    {
        const auto parle = [] (double t) { return (t >= 1.0 && t < 2.5) || (t >= 3.5 && t < 5.0) || (t >= 6.0 && t < 7.0); };
        auto x = voix (taux, longueur, 0.3, parle);
        ajouter (x, bruitBlanc (longueur, -50.0));
        for (int h = 1; h <= 3; ++h)
            ajouter (x, sinus (50.0 * h, taux, longueur, 0.03 / h));
        return x;
    }
}
