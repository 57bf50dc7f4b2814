#pragma once

namespace juce
{
class AudioProcessor;
}

/** The processor made last on this thread by the plug-in's factory, taken
    once (nullptr afterwards): the LV2 entry points (processor/EntreeLv2.cpp)
    process the audio themselves, beside JUCE's wrapper that made it. */
juce::AudioProcessor* prendreProcesseurCree() noexcept;
