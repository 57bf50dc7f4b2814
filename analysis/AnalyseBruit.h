#pragma once

#include "engine/Moteur.h"
#include "engine/Profil.h"
#include "engine/Reglages.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace debruiteur
{

struct Trames;

/** The excerpt through the hum notches alone (Reduction 0) with its level
    frames, as the analysis made them on the way; Auto's check compares the
    processed excerpt against the same thing, so it takes them from here
    instead of running an engine over the excerpt again. */
struct ExtraitSansRonflement
{
    int32_t ronflement = 0, harmoniques = 0;  ///< the notches' settings
    double frequence = 0.0;                   ///< sample rate
    int32_t nbEchantillonsSource = 0;         ///< length of the excerpt it comes from
    int32_t nbCanauxSource = 0;               ///< channels of that excerpt
    juce::AudioBuffer<float> audio;           ///< latency-compensated, nbEchantillonsSource - latency long
    std::shared_ptr<const Trames> trames;     ///< decouper() of all of `audio` at ordreNiveaux()
};

/** What the analysis of an excerpt found. */
struct AnalyseBruit
{
    int32_t ronflement = 0;                                       ///< hum found: 0 none, 1 = 50 Hz, 2 = 60 Hz
    int32_t harmoniques = 0;                                      ///< highest harmonic detected (>= 1 with hum)
    double frequenceRonflement = 0.0;                             ///< estimated mains frequency, Hz
    double niveauRonflement = rienMesureDb;                       ///< strongest detected harmonic, dB RMS
    double niveauBruit = rienMesureDb;                            ///< background noise, dB (mean square, 20 Hz..20 kHz)
    double niveauVoix = rienMesureDb;                             ///< the loud part of the excerpt, same scale
    bool silences = false;                                        ///< real pauses: >= 0.2 s, voice >= 15 dB above them
    int32_t origineProfil = 0;                                    ///< 0 the pauses, 1 the live estimate, 2 estimated without pauses
    double variabilite = 0.0;                                     ///< spread of the noise over the pauses, dB
    Profil profil;                                                ///< the noise found
    std::shared_ptr<const ExtraitSansRonflement> sansRonflement;  ///< kept for Auto's check; null from a hand-made analysis

    enum Origine : int32_t
    {
        depuisSilences = 0,
        depuisSuivi = 1,
        estimeSansSilence = 2
    };
};

/** Short-time power spectra and band powers of an excerpt. */
struct Trames
{
    int32_t taille = 0;                        ///< frame length, a power of two
    double energieFenetre = 0.0;               ///< sum of the squared Hann window
    double frequence = 0.0;                    ///< sample rate
    std::vector<std::vector<float>> spectres;  ///< |X(k)|^2, taille/2 + 1 bins per frame
    std::vector<double> puissances;            ///< mean-square power in 20 Hz..20 kHz per frame
};

/** Fewer level frames than this and nothing is measured. */
inline constexpr int tramesMinimum = 8;

/** A band power in dB, puissanceNulleDb for nothing measurable. */
double niveauTrameDb (double puissance);

/** Where the voice starts in a framing: 6 dB under the 90th percentile of
    its band powers (-306 when that percentile is nothing). */
double seuilVoixDb (const Trames& trames);

/** Cuts the first `longueur` samples into Hann frames of 2^ordre with 50 % overlap. */
Trames decouper (const juce::AudioBuffer<float>& extrait, int longueur, int ordre, double sampleRate);

/** The framing order used for levels: about 43 ms (2048 samples at 44.1 and 48 kHz). */
int ordreNiveaux (double sampleRate);

/** Runs a prepared engine over the excerpt twice (the first pass lets the
    tracker converge) and returns the second pass, latency-compensated. */
juce::AudioBuffer<float> deuxPassages (Moteur& moteur, const juce::AudioBuffer<float>& extrait,
                                       const Reglages& reglages, int nbCanaux);

/** Analyses an excerpt: hum, noise and voice levels, pauses, noise profile.
    `bruitSuivi` is the live engine's estimate when it is ready, else null. */
AnalyseBruit analyser (const juce::AudioBuffer<float>& extrait, double sampleRate, const Profil* bruitSuivi);

}  // namespace debruiteur
