#pragma once

#include "processor/DebruiteurProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <optional>
#include <utility>

namespace velourin
{

/** A recording in memory. */
struct Enregistrement
{
    juce::AudioBuffer<float> audio;
    double frequence = 0.0;
    juce::String avertissement;  ///< what the user should know of a file read in part
};

/** Reads a WAV file, no further than the samples the file really holds (a
    header claiming more is a truncated file: read as far as it goes, with
    a warning). On failure returns nothing and says why in `erreur`. */
std::optional<Enregistrement> lireWav (const juce::File& fichier, juce::String& erreur);

/** Writes a WAV file: 16 or 24-bit integer, or 32-bit float. */
bool ecrireWav (const juce::File& fichier, const Enregistrement& enregistrement, int bits, juce::String& erreur);

/** Drives a DebruiteurProcessor as a host does, over a whole recording. */
class HoteHorsLigne
{
public:
    struct Deroulement
    {
        int tailleBloc = 512;
        bool garderLatence = false;
        bool contourner = false;
        std::optional<std::pair<double, double>> apprendre;  // seconds
        std::function<void (double)> progression;            // fraction done, 0..1
        bool tempsReel = false;   // each block waits for its time on the wall clock
    };

    explicit HoteHorsLigne (DebruiteurProcessor& p) : processeur (p) {}

    /** Sets the bus layout (mono or stereo) and prepares for the rate and block size. */
    bool preparer (int nbCanaux, double frequence, int tailleBloc);

    /** Sets a parameter's plain value as one host gesture. */
    bool regler (const juce::String& id, float valeur);

    /** Processes the recording. Unless told to keep it, the reported latency is
        compensated: the first samples out are dropped and as many samples of
        silence are fed at the end, so the output lines up with the input. */
    juce::AudioBuffer<float> traiter (const juce::AudioBuffer<float>& entree, const Deroulement& deroulement);

    /** The excerpt the Auto button would take while the recording plays: up to
        six seconds of input, block by block, skipping blocks whose peak is
        under 0.001, on the processor's one or two channels. */
    juce::AudioBuffer<float> extraitAuto (const juce::AudioBuffer<float>& entree, int tailleBloc) const;

private:
    DebruiteurProcessor& processeur;
};

} // namespace velourin
