#pragma once

#include <juce_graphics/juce_graphics.h>

namespace debruiteur
{

/** Draws the logo: the bar icon with its first bar's left edge at ancre.x and
    its vertical centre at ancre.y, then the wordmark to its right, capitals
    hauteurCapitales high. The unnamed float is not used. */
void dessinerLogo (juce::Graphics& g, juce::Point<float> ancre, float hauteurCapitales, juce::Colour marque,
                   float, juce::Colour degradeDebut, juce::Colour degradeFin);

}  // namespace debruiteur
