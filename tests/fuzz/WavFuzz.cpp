// A WAV file as `velourin` reads it: the command line's own streaming reader
// (velourin::LectureWav), given the fuzzer's bytes as a file, read to the end
// in blocks as the command line does.

#include "cli/FichiersWav.h"

#include <cstdint>
#include <cstdlib>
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

    velourin::LectureWav lecture;
    juce::String erreur;
    if (! lecture.ouvrir (f, erreur))
    {
        if (erreur.isEmpty())
            std::abort();  // a refusal always says why
        return 0;
    }

    // What the reader promises fits in what was given: a header never sizes the reading.
    if (lecture.nbCanaux < 1 || lecture.nbCanaux > 2 || lecture.longueur < 0
        || (juce::uint64) lecture.longueur * (juce::uint64) lecture.nbCanaux > taille)
        std::abort();

    constexpr int bloc = 4096;
    juce::AudioBuffer<float> tampon (lecture.nbCanaux, bloc);
    for (juce::int64 debut = 0; debut < lecture.longueur + bloc; debut += bloc)
        lecture.lire (tampon, debut, bloc);
    return 0;
}
