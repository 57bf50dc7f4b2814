// The engine's output for a WAV file, as raw 32-bit floats (interleaved,
// little-endian), with one instruction set: built for Linux and for Windows,
// so that scripts/essai-windows.sh compares the two builds on the same input.
//   velourin_sortie_essai ENTREE.wav SORTIE.f32 base|avx2

#include "cli/HoteHorsLigne.h"
#include "engine/Cible.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <cstring>
#include <memory>

int main (int argc, char** argv)
{
    if (argc != 4 || (std::strcmp (argv[3], "base") != 0 && std::strcmp (argv[3], "avx2") != 0))
    {
        std::fprintf (stderr, "usage : velourin_sortie_essai ENTREE.wav SORTIE.f32 base|avx2\n");
        return 2;
    }
    const bool avx2 = std::strcmp (argv[3], "avx2") == 0;
    debruiteur::cible::autoriserAvx2 (avx2);
    if (avx2 && ! debruiteur::cible::avx2())
    {
        std::fprintf (stderr, "velourin_sortie_essai : pas d'AVX2 ici\n");
        return 3;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> lecteur (wav.createReaderFor (new juce::FileInputStream (juce::File (argv[1])), true));
    if (lecteur == nullptr)
    {
        std::fprintf (stderr, "velourin_sortie_essai : %s illisible\n", argv[1]);
        return 1;
    }
    juce::AudioBuffer<float> entree ((int) lecteur->numChannels, (int) lecteur->lengthInSamples);
    lecteur->read (&entree, 0, entree.getNumSamples(), 0, true, true);

    // Every stage at work: the noise tracked and reduced, the hum notches, the
    // mix, the output gain.
    DebruiteurProcessor processeur;
    velourin::HoteHorsLigne hote (processeur);
    hote.preparer (entree.getNumChannels(), lecteur->sampleRate, 512);
    hote.regler ("reduction", 24.0f);
    hote.regler ("ronflement", 1.0f);
    hote.regler ("mix", 90.0f);
    hote.regler ("sortie", 2.0f);
    const auto sortie = hote.traiter (entree, {});

    std::unique_ptr<juce::FileOutputStream> flux (juce::File (argv[2]).createOutputStream());
    if (flux == nullptr || ! flux->setPosition (0) || ! flux->truncate().wasOk())
        return 1;
    for (int i = 0; i < sortie.getNumSamples(); ++i)
        for (int c = 0; c < sortie.getNumChannels(); ++c)
            flux->writeFloat (sortie.getSample (c, i));
    flux->flush();
    return flux->getStatus().wasOk() ? 0 : 1;
}
