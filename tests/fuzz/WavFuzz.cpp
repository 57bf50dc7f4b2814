// A recording as `velourin` reads it: its streaming reader (velourin::LectureAudio:
// WAV by the command line's own reader, the other formats through libsndfile),
// given the fuzzer's bytes as a file, read to the end in blocks as the command
// line does.

#include "cli/LectureAudio.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{
    const juce::File& fichierEssai()
    {
        static const juce::File f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                        .getChildFile ("velourin-fuzz-wav-" + juce::String ((int) getpid()) + ".wav");
        return f;
    }
}

// libFuzzer's entry point, declared as no header declares it.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* donnees, size_t taille);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* donnees, size_t taille)
{
    const auto& f = fichierEssai();
    if (! f.replaceWithData (donnees, taille))
        std::abort();

    velourin::LectureAudio lecture;
    juce::String erreur;
    if (! lecture.ouvrir (f, erreur))
    {
        if (erreur.isEmpty())
            std::abort();  // a refusal always says why
        return 0;
    }

    // What the WAV reader promises fits in what was given: a header never
    // sizes the reading. A compressed format may hold far more frames than
    // bytes (a FLAC of silence): read in part, as the memory never depends
    // on the length.
    const bool wav = taille >= 4 && (std::memcmp (donnees, "RIFF", 4) == 0 || std::memcmp (donnees, "RF64", 4) == 0);
    if (lecture.nbCanaux < 1 || lecture.nbCanaux > 2 || lecture.longueur < 0
        || (wav && (juce::uint64) lecture.longueur * (juce::uint64) lecture.nbCanaux > taille))
        std::abort();

    constexpr int bloc = 4096;
    juce::AudioBuffer<float> tampon (lecture.nbCanaux, bloc);
    const auto fin = std::min<juce::int64> (lecture.longueur + bloc, wav ? lecture.longueur + bloc : 1 << 22);
    for (juce::int64 debut = 0; debut < fin; debut += bloc)
        lecture.lire (tampon, debut, bloc);
    return 0;
}
