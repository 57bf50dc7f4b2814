#pragma once

#include "autosetting/PorteSilence.h"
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

/** Reads a recording (any format LectureAudio reads), no further than the
    samples the file really holds (a WAV header claiming more is a truncated
    file: read as far as it goes, with a warning). On failure returns
    nothing and says why in `erreur`. */
std::optional<Enregistrement> lireAudio (const juce::File& fichier, juce::String& erreur);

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
        bool tempsReel = false;                              // each block waits for its time on the wall clock

        /** Samples of the recording's beginning played before its real start,
            output discarded, so the noise tracker and the hum notches are
            settled at the first sample (0: start cold, as a host's first pass). */
        int64_t prechauffage = 0;

        /** With a warm-up and Hum on: the hum measured at the recording's
            start, which the notches take up at sample 0 instead of the
            states the warm-up's end left them in. */
        std::optional<debruiteur::Ronflement::RonflementEntendu> ronflementDebut;

        std::function<bool()> interrompu;  // asked between blocks: stop now
    };

    /** Fills the first `n` samples of the buffer with the input from `debut`. */
    using Lecture = std::function<bool (juce::AudioBuffer<float>&, int64_t debut, int n)>;

    /** Takes the next `n` output samples of the buffer, from `debut` in it. */
    using Ecriture = std::function<bool (const juce::AudioBuffer<float>&, int debut, int n)>;

    enum class Issue
    {
        fini,
        lectureImpossible,
        ecritureImpossible,
        interrompu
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

    /** The same, block by block from a reader to a writer: exactly `longueur`
        samples per channel are written, in order. */
    Issue traiterFlux (int nbCanaux, int64_t longueur, const Lecture& lecture, const Ecriture& ecriture,
                       const Deroulement& deroulement);

    /** The excerpt the Auto button would take while the recording plays: up to
        six seconds of input, fed in blocks of `tailleBloc`, through the
        capture's silence gate (spans of 10.7 ms whose peak is under 0.001
        are skipped), on the processor's one or two channels. */
    juce::AudioBuffer<float> extraitAuto (const juce::AudioBuffer<float>& entree, int tailleBloc) const;

private:
    DebruiteurProcessor& processeur;
};

/** The excerpt the Auto button takes, gathered as the input goes by, with
    the same silence gate: the same excerpt whatever the block size. */
class CaptureAuto
{
public:
    CaptureAuto (int nbCanaux, double frequence);

    /** The next `n` input samples of the block, until six seconds are held. */
    void ajouter (const juce::AudioBuffer<float>& bloc, int n);

    bool pleine() const { return pris >= capture.getNumSamples(); }

    /** What was kept. */
    juce::AudioBuffer<float> extrait() const;

private:
    juce::AudioBuffer<float> capture;
    kestrom::autoreglage::PorteSilence porte;
    int pris = 0;
};

/** How much of the recording's beginning (`debut`: its first three seconds,
    or all of it when shorter) to play before its start: all of it without
    hum; with hum (`frequenceRonflement`), a whole number of its periods, two
    to three seconds, so the junction back to sample 0 keeps the hum in
    phase, ending in the quietest spot so the notches do not ring. */
int64_t longueurPrechauffage (const juce::AudioBuffer<float>& debut, double frequence, double frequenceRonflement);

/** The mains frequency really heard at the beginning of a recording, to a
    few thousandths of a hertz: the hum's phase at `nominale`, compared
    between windows 0.4 s apart, then between the first and the last window
    of the excerpt. `nominale` when there is too little hum or audio. */
double frequenceRonflementMesuree (const juce::AudioBuffer<float>& debut, double frequence, double nominale);

/** The hum at the beginning of a recording (`debut`), at the mains frequency
    measured there: each harmonic's amplitude and phase at sample 0 on each
    of the first two channels, fitted from the first sound on. No hum
    (frequenceHz 0) when there is too little audio. */
debruiteur::Ronflement::RonflementEntendu ronflementAuDebut (const juce::AudioBuffer<float>& debut, double frequence,
                                                             double frequenceRonflement);

}  // namespace velourin
