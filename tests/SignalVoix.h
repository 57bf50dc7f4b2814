#pragma once

// Deterministic test material for the benchmarks and the quality floors of
// the tests: a synthetic voice whose syllable timing is known exactly, noises
// of three colours and mains hum. Everything derives from essai::Hasard, so
// the figures are the same with any standard library.

#include "tests/Signaux.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace banc
{

    using essai::Hasard;

    /** Mean square of x[debut, fin), 0 for an empty range. */
    inline double moyenneCarree (const std::vector<float>& x, size_t debut, size_t fin)
    {
        fin = std::min (fin, x.size());
        double somme = 0.0;
        for (size_t i = debut; i < fin; ++i)
            somme += (double) x[i] * x[i];
        return fin > debut ? somme / (double) (fin - debut) : 0.0;
    }

    inline double versDb (double puissance) { return 10.0 * std::log10 (std::max (puissance, 1e-30)); }

    //==============================================================================
    enum class Couleur
    {
        blanc,
        rose,
        grave
    };

    /** Noise of unit RMS over its whole length. */
    inline std::vector<float> bruit (Couleur couleur, size_t longueur, double frequence, uint32_t graine)
    {
        Hasard hasard (graine);
        std::vector<float> x (longueur);

        if (couleur == Couleur::blanc)
        {
            for (auto& v : x)
                v = (float) hasard.gaussien();
        }
        else if (couleur == Couleur::rose)
        {
            // Paul Kellet's filter: six one-poles spread over the band sum to
            // -3 dB per octave within 0.05 dB above about 10 Hz.
            double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
            for (auto& v : x)
            {
                const double w = hasard.gaussien();
                b0 = 0.99886 * b0 + w * 0.0555179;
                b1 = 0.99332 * b1 + w * 0.0750759;
                b2 = 0.96900 * b2 + w * 0.1538520;
                b3 = 0.86650 * b3 + w * 0.3104856;
                b4 = 0.55000 * b4 + w * 0.5329522;
                b5 = -0.7616 * b5 - w * 0.0168980;
                v = (float) (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362);
                b6 = w * 0.115926;
            }
        }
        else
        {
            // Brown noise (-6 dB per octave) above a corner, from a leaky
            // integrator, then a one-pole high-pass at the same corner, as
            // every recording chain is AC-coupled: rumble, traffic, air
            // handling, without a drifting DC offset.
            constexpr double coinGraveHz = 20.0;
            const double a = std::exp (-essai::deuxPi * coinGraveHz / frequence);
            double brun = 0.0, passeHaut = 0.0, brunPrecedent = 0.0;
            for (auto& v : x)
            {
                brun = a * brun + hasard.gaussien();
                passeHaut = a * (passeHaut + brun - brunPrecedent);
                brunPrecedent = brun;
                v = (float) passeHaut;
            }
        }

        const double rms = std::sqrt (moyenneCarree (x, 0, x.size()));
        for (auto& v : x)
            v = (float) (v / rms);
        return x;
    }

    /** Mains hum: the fundamental and its harmonics up to nbHarmoniques, each
        at the same amplitude, together at the given RMS level. */
    inline std::vector<float> ronflement (size_t longueur, double frequence, double fondamentale,
                                          int nbHarmoniques, double niveauDb)
    {
        const double amplitude = std::sqrt (2.0 / nbHarmoniques) * std::pow (10.0, niveauDb / 20.0);
        std::vector<float> x (longueur);
        for (size_t n = 0; n < longueur; ++n)
        {
            double s = 0.0;
            for (int h = 1; h <= nbHarmoniques; ++h)
                s += std::sin (essai::deuxPi * h * fondamentale * (double) n / frequence);
            x[n] = (float) (amplitude * s);
        }
        return x;
    }

    //==============================================================================
    /** A voice-like signal: voiced syllables grouped in phrases with pauses
        between them, after a voice-free lead-in. Each syllable is a harmonic
        complex on a gliding fundamental, shaped by the three formants of a
        vowel, under an attack-hold-release envelope. */
    class SignalVoix
    {
    public:
        struct Syllabe
        {
            size_t debut, fin;  // samples, [debut, fin)
        };

        static constexpr double frequence = 48000.0;
        static constexpr double duree = 12.0;          // s
        static constexpr double debutVoix = 1.5;       // s of noise alone first, as a recording's room tone
        static constexpr double niveauVoixDb = -20.0;  // dBFS RMS over the syllables: a well-recorded voice

        explicit SignalVoix (uint32_t graine = 1)
        {
            Hasard hasard (graine);
            echantillons.assign ((size_t) (duree * frequence), 0.0f);

            double t = debutVoix;
            while (true)
            {
                const int nbSyllabes = 3 + (int) (hasard.uniforme() * (syllabesParPhraseMax - 2));
                for (int s = 0; s < nbSyllabes; ++s)
                {
                    const double longueur = hasard.entre (dureeSyllabeMin, dureeSyllabeMax);
                    if (t + longueur > duree - finSansVoix)
                    {
                        normaliser();
                        return;
                    }
                    ajouterSyllabe (t, longueur, hasard);
                    t += longueur + hasard.entre (ecartSyllabesMin, ecartSyllabesMax);
                }
                t += hasard.entre (pauseMin, pauseMax);
            }
        }

        const std::vector<float>& voix() const noexcept { return echantillons; }
        const std::vector<Syllabe>& syllabes() const noexcept { return liste; }

    private:
        // Phrases and syllables.
        static constexpr int syllabesParPhraseMax = 6;    // 3..6 syllables per phrase
        static constexpr double dureeSyllabeMin = 0.15;   // s, a short syllable
        static constexpr double dureeSyllabeMax = 0.40;   // s, a long, stressed one
        static constexpr double ecartSyllabesMin = 0.03;  // s, gaps inside a phrase: consonant closures
        static constexpr double ecartSyllabesMax = 0.09;
        static constexpr double pauseMin = 0.5;  // s, pauses between phrases, where the noise is measured
        static constexpr double pauseMax = 1.0;
        static constexpr double finSansVoix = 0.5;  // s of noise alone at the end

        // Source.
        static constexpr double f0Min = 100.0;  // Hz, range of the fundamental: low male to female voice
        static constexpr double f0Max = 220.0;
        static constexpr double glissementOctaves = 0.25;  // largest glide of f0 over a syllable, each way (3 semitones)
        static constexpr double harmoniqueMaxHz = 8000.0;  // above this the formants leave nothing audible
        static constexpr double accentDb = 4.0;            // syllable levels spread +-4 dB (stress)
        static constexpr double attaque = 0.025;           // s, raised-cosine onset of a syllable
        static constexpr double relachement = 0.06;        // s, and its slower decay
        static constexpr int pasAmplitudes = 48;           // samples between updates of the harmonic amplitudes (1 ms)

        // Vowels: three formants (Hz) of a/e/i/o/u of an adult male voice,
        // with bandwidths (Hz) shared by all vowels.
        // clang-format off
        static constexpr std::array<std::array<double, 3>, 5> formants { {
            { 730, 1090, 2440 }, { 530, 1840, 2480 }, { 270, 2290, 3010 }, { 570, 840, 2410 }, { 300, 870, 2240 } } };
        // clang-format on
        static constexpr std::array<double, 3> largeurs { 90, 110, 170 };

        /** Source amplitude of harmonic h (-6 dB per octave: a glottal -12 dB
            and the lips' +6 dB) times the formants' response at f, each a
            two-pole resonance of unit gain at 0 Hz. */
        static double amplitudeHarmonique (int h, double f, const std::array<double, 3>& voyelle)
        {
            double a = 1.0 / h;
            for (size_t i = 0; i < 3; ++i)
            {
                const double F2 = voyelle[i] * voyelle[i];
                a *= F2 / std::hypot (F2 - f * f, f * largeurs[i]);
            }
            return a;
        }

        void ajouterSyllabe (double debut, double longueur, Hasard& hasard)
        {
            const auto& voyelle = formants[(size_t) (hasard.uniforme() * formants.size())];
            const double f0Debut = hasard.entre (f0Min, f0Max);
            const double f0Fin = std::clamp (f0Debut * std::exp2 (hasard.entre (-glissementOctaves, glissementOctaves)),
                                             f0Min, f0Max);
            const double gain = std::pow (10.0, hasard.entre (-accentDb, accentDb) / 20.0);

            const auto n0 = (size_t) std::lround (debut * frequence);
            const auto nb = (size_t) std::lround (longueur * frequence);
            const int hMax = (int) (harmoniqueMaxHz / f0Min);
            std::vector<double> amplitudes ((size_t) hMax + 1, 0.0);
            double phase = hasard.uniforme();  // of the fundamental, in cycles

            for (size_t i = 0; i < nb; ++i)
            {
                const double u = (double) i / (double) nb;
                const double f0 = f0Debut * std::pow (f0Fin / f0Debut, u);  // glides evenly in pitch

                if (i % pasAmplitudes == 0)
                    for (int h = 1; h <= hMax; ++h)
                        amplitudes[(size_t) h] = h * f0 < harmoniqueMaxHz ? amplitudeHarmonique (h, h * f0, voyelle) : 0.0;

                const double t = (double) i / frequence;
                const double reste = longueur - t;
                const double enveloppe = t < attaque           ? 0.5 - 0.5 * std::cos (essai::deuxPi * 0.5 * t / attaque)
                                         : reste < relachement ? 0.5 - 0.5 * std::cos (essai::deuxPi * 0.5 * reste / relachement)
                                                               : 1.0;

                double s = 0.0;
                for (int h = 1; h <= hMax && amplitudes[(size_t) h] > 0.0; ++h)
                    s += amplitudes[(size_t) h] * std::sin (essai::deuxPi * h * phase);
                echantillons[n0 + i] += (float) (gain * enveloppe * s);

                phase += f0 / frequence;
                phase -= std::floor (phase);
            }

            liste.push_back ({ n0, n0 + nb });
        }

        void normaliser()
        {
            double somme = 0.0, nb = 0.0;
            for (const auto& s : liste)
            {
                somme += moyenneCarree (echantillons, s.debut, s.fin) * (double) (s.fin - s.debut);
                nb += (double) (s.fin - s.debut);
            }
            const double facteur = std::pow (10.0, niveauVoixDb / 20.0) / std::sqrt (somme / nb);
            for (auto& v : echantillons)
                v = (float) (v * facteur);
        }

        std::vector<float> echantillons;
        std::vector<Syllabe> liste;
    };
}
