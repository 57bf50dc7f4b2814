#pragma once

// The ports JUCE's LV2 wrapper numbers, as its helper writes them into the
// bundle's description (dsp.ttl): the audio channels of the processor's
// stereo buses, inputs first, then its atom input and output, latency,
// free-wheeling and enabled. The parameters' control ports come right
// after (scripts/corriger-ttl-lv2.sh writes them there).
//
// JUCE gives no other way to know them: scripts/verifier-ports-lv2.sh reads
// this table and holds it against what JUCE's helper wrote, right after it
// at every build of the LV2 target (the build fails when they differ, before
// any host could meet a moved port) and in CTest.

#include <cstdint>

namespace portsLv2
{
struct Port
{
    const char* symbole;  ///< lv2:symbol, as JUCE writes it
    uint32_t index;       ///< lv2:index
};

/** Every port of JUCE's wrapper, one row each: `{ "symbol", index },`. */
inline constexpr Port JUCE[] = {
    { "audio_in_1", 0 },
    { "audio_in_2", 1 },
    { "audio_out_1", 2 },
    { "audio_out_2", 3 },
    { "in", 4 },
    { "out", 5 },
    { "latency", 6 },
    { "freeWheeling", 7 },
    { "enabled", 8 },
};

constexpr bool memeTexte (const char* a, const char* b)
{
    while (*a != '\0' && *a == *b)
        ++a, ++b;
    return *a == *b;
}

/** The index of JUCE's port of that symbol (fails to compile if none). */
constexpr uint32_t indexDe (const char* symbole)
{
    for (const auto& p : JUCE)
        if (memeTexte (p.symbole, symbole))
            return p.index;
    throw "no such port in JUCE's LV2 wrapper";
}

constexpr uint32_t nombreEntreesAudio = 2;
constexpr uint32_t nombrePortsAudio = 2 * nombreEntreesAudio;
constexpr uint32_t sequenceEntree = indexDe ("in");
constexpr uint32_t sequenceSortie = indexDe ("out");
constexpr uint32_t latence = indexDe ("latency");
constexpr uint32_t roueLibre = indexDe ("freeWheeling");
constexpr uint32_t actif = indexDe ("enabled");
/** The parameters' first control port: after JUCE's last. */
constexpr uint32_t premierParametre = (uint32_t) (sizeof (JUCE) / sizeof (JUCE[0]));

/** What the entry takes for granted beside the table: JUCE's ports in
    the table's order, numbered from 0 without a gap, input channel c at c
    and output channel c at nombreEntreesAudio + c. */
constexpr bool dispositionAttendue()
{
    for (uint32_t i = 0; i < premierParametre; ++i)
        if (JUCE[i].index != i)
            return false;
    return indexDe ("audio_in_1") == 0 && indexDe ("audio_in_2") == 1
           && indexDe ("audio_out_1") == nombreEntreesAudio && indexDe ("audio_out_2") == nombreEntreesAudio + 1;
}
static_assert (dispositionAttendue(), "the entry points index JUCE's ports in this order");
}
