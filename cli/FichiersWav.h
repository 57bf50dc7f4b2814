#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "cli/FichierSortie.h"

#include <limits>
#include <memory>
#include <vector>

namespace velourin
{

/** A WAV file read block by block, never further than the samples the file
    really holds (a header claiming more is a truncated file: read as far as
    it goes, with a warning). Integer PCM of 8 to 32 bits in their containers
    (12 bits in 16, 20 in 24...), 32 and 64-bit float, RIFF or RF64. */
class LectureWav
{
public:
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
    std::unique_ptr<juce::AudioFormatReader> lecteur;  // the framework's reader, for the formats it knows
    std::unique_ptr<juce::FileInputStream> flux;       // else our own, on the raw data
    juce::int64 debutDonnees = 0;
    int octetsParEchantillon = 0, octetsParTrame = 0;
    bool flottant = false;
    std::vector<char> octets;
};

/** A sample as a full-scale 32-bit integer, as the framework's writer makes
    it; a narrower format keeps its top bits. */
inline juce::int32 pleineEchelle (float v)
{
    const double x = v;
    return x <= -1.0  ? std::numeric_limits<juce::int32>::min()
           : x >= 1.0 ? std::numeric_limits<juce::int32>::max()
                      : juce::roundToInt (std::numeric_limits<juce::int32>::max() * x);
}

/** A WAV written to an output (FichierSortie: a file put in place at the
    end, or a pipe, a device or standard output written as it is). The
    header is written first, the length being known, so nothing needs to
    seek back; past 4 GiB of data it is RF64. */
class EcritureWav
{
public:
    bool ouvrir (const juce::String& nom, double frequence, int nbCanaux, int bits, juce::int64 longueur, juce::String& erreur);

    /** Appends `n` frames of `source` from `debut`. */
    bool ecrire (const juce::AudioBuffer<float>& source, int debut, int n);

    /** Ends the file: the temporary one takes the output's name. */
    bool terminer (juce::String& erreur);

    /** Removes what was started (the temporary file), the output untouched. */
    void abandonner() { fichier.abandonner(); }

    /** The output as the user should read it. */
    juce::String nomAffiche() const { return fichier.nomAffiche(); }

    /** The WAV header for `longueur` frames: RIFF, or RF64 when the data passes 4 GiB. */
    static juce::MemoryBlock entete (double frequence, int nbCanaux, int bits, juce::int64 longueur);

private:
    FichierSortie fichier;
    int bits = 32, nbCanaux = 1;
    juce::int64 attendues = 0, ecrites = 0;
    std::vector<char> tampon;  // converted samples not yet written, up to tailleTampon

    // A write per 64 KB rather than per block: the system calls cost more than the conversion.
    static constexpr size_t tailleTampon = 1 << 16;

    bool vider();
};

}  // namespace velourin
