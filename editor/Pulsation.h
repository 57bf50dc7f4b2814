#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace pulsation
{
    /** 0..1, one period in about 1.05 s: the beat of a running action. */
    inline float maintenant()
    {
        const double t = juce::Time::getMillisecondCounterHiRes() / 1000.0;
        return (float) (0.5 + 0.5 * std::sin (6.0 * t));
    }

    /** An alpha byte from 0..1, clamped. */
    inline juce::uint8 alpha (float a)
    {
        return a <= 0.0f ? 0 : (a >= 1.0f ? 255 : (juce::uint8) juce::roundToInt (a * 255.0f));
    }
}
