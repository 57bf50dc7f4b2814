#pragma once

#include "cli/FichiersWav.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace velourin
{

/** A recording read block by block, whatever its format: WAV (RIFF, RF64)
    by the command line's own reader, which says how far a truncated file
    goes and reads a WAV streamed with its sizes left unknown (libsndfile
    reads neither: it gives what is there without a word, and nothing of
    the second); AIFF, W64, CAF, FLAC, Ogg Vorbis, Opus and MP3 through
    libsndfile. A container it cannot read (MP4/M4A, Matroska, AVI...) is
    refused by name, with the way to convert it. */
class LectureAudio
{
public:
    LectureAudio() = default;
    ~LectureAudio();
    LectureAudio (const LectureAudio&) = delete;
    LectureAudio& operator= (const LectureAudio&) = delete;

    /** Opens and checks the file; on failure says why in `erreur`. */
    bool ouvrir (const juce::File& fichier, juce::String& erreur);

    /** Reads `n` frames from `debut` into the first `n` samples of `dest`
        (one channel per file channel); past the end, silence. */
    bool lire (juce::AudioBuffer<float>& dest, juce::int64 debut, int n);

    double frequence = 0.0;
    int nbCanaux = 0;
    juce::int64 longueur = 0;    ///< frames present
    juce::String avertissement;  ///< what the user should know of a file read in part

private:
    LectureWav wav;
    SNDFILE* son = nullptr;  // the other formats, through libsndfile
    juce::int64 position = 0;
    std::vector<float> entrelace;

    bool ouvrirAutre (const juce::File& fichier, juce::String& erreur);
};

}  // namespace velourin
