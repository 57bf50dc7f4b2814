#pragma once

#include <juce_graphics/juce_graphics.h>

/** The default sans-serif face. */
juce::Font police (float hauteur, bool gras);

/** The default monospaced face, for numbers that change while read (knob values). */
juce::Font chasse (float hauteur, bool gras);

/** Labels in capitals (titles, tags) are spaced out. */
inline juce::Font espacee (juce::Font f) { return f.withExtraKerningFactor (0.16f); }
