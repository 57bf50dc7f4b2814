// A WAV file as `velourin` reads it: JUCE's WAV reader behind the command
// line's checks (channel count, rate, samples the file really holds), then
// the samples read. Mirrors velourin::lireWav (cli/HoteHorsLigne.cpp) on a
// stream in memory, without the processor it is linked with.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
    constexpr double frequenceMin = 8000.0, frequenceMax = 768000.0;

    juce::int64 debutDonnees (juce::InputStream& flux)
    {
        char entete[12];
        if (flux.read (entete, 12) != 12)
            return -1;

        const auto taille = flux.getTotalLength();
        for (juce::int64 position = 12; position + 8 <= taille;)
        {
            char id[4];
            if (! flux.setPosition (position) || flux.read (id, 4) != 4)
                return -1;
            const auto longueur = (juce::int64) (juce::uint32) flux.readInt();
            if (std::memcmp (id, "data", 4) == 0)
                return position + 8;
            position += 8 + longueur + (longueur & 1);
        }
        return -1;
    }

    /** The samples of a WAV in memory, or an empty buffer when the command line refuses it. */
    juce::AudioBuffer<float> lireWavMemoire (const void* donnees, size_t taille)
    {
        auto flux = std::make_unique<juce::MemoryInputStream> (donnees, taille, false);
        const auto debut = debutDonnees (*flux);
        const auto octetsPresents = flux->getTotalLength() - std::max<juce::int64> (0, debut);
        flux->setPosition (0);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> lecteur (wav.createReaderFor (flux.release(), true));
        if (lecteur == nullptr || lecteur->numChannels < 1 || lecteur->numChannels > 2)
            return {};
        if (! (lecteur->sampleRate >= frequenceMin && lecteur->sampleRate <= frequenceMax))
            return {};

        const auto octetsParTrame = (juce::int64) lecteur->numChannels * std::max (1, ((int) lecteur->bitsPerSample + 7) / 8);
        const auto longueur = std::min (lecteur->lengthInSamples, octetsPresents / octetsParTrame);
        if (longueur > std::numeric_limits<int>::max() / 2)
            return {};

        juce::AudioBuffer<float> audio ((int) lecteur->numChannels, (int) std::max<juce::int64> (0, longueur));
        audio.clear();
        if (audio.getNumSamples() > 0
            && ! lecteur->read (&audio, 0, audio.getNumSamples(), 0, true, audio.getNumChannels() > 1))
            return {};
        return audio;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* donnees, size_t taille)
{
    const auto audio = lireWavMemoire (donnees, taille);

    // What was kept fits in what was given: a header never sizes the buffer.
    if ((size_t) audio.getNumSamples() * (size_t) audio.getNumChannels() > taille)
        std::abort();
    return 0;
}
