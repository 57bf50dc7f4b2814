#pragma once

#include "cli/FichierSortie.h"
#include "cli/FichiersWav.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace velourin
{

/** The cleaned recording written in the format its output's name asks for:
    WAV (.wav, and any name the writer does not know, standard output
    included) by the command line's own writer; FLAC, AIFF, Ogg Vorbis,
    Opus and MP3 through libsndfile, into the same FichierSortie (put in
    place at the end, nothing left on failure). */
class EcritureAudio
{
public:
    enum class Genre
    {
        wav,
        flac,
        aiff,
        ogg,
        opus,
        mp3
    };

    EcritureAudio();
    ~EcritureAudio();
    EcritureAudio (const EcritureAudio&) = delete;
    EcritureAudio& operator= (const EcritureAudio&) = delete;

    /** The format `nom` asks for, by its extension. */
    static Genre genreDe (const juce::String& nom);

    /** True for a format that keeps every sample (WAV, FLAC, AIFF): --bits applies. */
    static bool sansPerte (Genre g) { return g == Genre::wav || g == Genre::flac || g == Genre::aiff; }

    /** The format's name as the user reads it ("FLAC", "Ogg Vorbis"...). */
    static const char* nomDe (Genre g);

    /** Checks, before any work, that the format of `nom` takes this audio:
        the rate, the channels and `bits` (0: not asked, the format's own
        choice). On refusal says why in `erreur`. */
    static bool accepte (const juce::String& nom, double frequence, int nbCanaux, int bits, juce::String& erreur);

    /** Opens the output for `longueur` frames; `bits` as for accepte. */
    bool ouvrir (const juce::String& nom, double frequence, int nbCanaux, int bits, juce::int64 longueur, juce::String& erreur);

    /** Appends `n` frames of `source` from `debut`. */
    bool ecrire (const juce::AudioBuffer<float>& source, int debut, int n);

    /** Ends the file: the temporary one takes the output's name. */
    bool terminer (juce::String& erreur);

    /** Removes what was started, the output untouched. */
    void abandonner();

    /** The output as the user should read it. */
    juce::String nomAffiche() const { return genre == Genre::wav ? wav.nomAffiche() : fichier.nomAffiche(); }

private:
    EcritureWav wav;
    FichierSortie fichier;
    SNDFILE* son = nullptr;  // the formats other than WAV
    Genre genre = Genre::wav;
    int nbCanaux = 1, bits = 24;
    juce::int64 attendues = 0, ecrites = 0;
    std::vector<float> flottants;
    std::vector<int> entiers;

    struct Flux;
    std::unique_ptr<Flux> flux;

    void fermer();
};

}  // namespace velourin
