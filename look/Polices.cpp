/*
 * Builds plain or bold fonts; chasse keeps the height within 0.1 to 10000, police passes it on
 * unchanged.
 */
#include "look/Polices.h"

juce::Font police (float hauteur, bool gras)
{
    return juce::Font (hauteur, gras ? juce::Font::bold : juce::Font::plain);
}

juce::Font chasse (float hauteur, bool gras)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), gras ? "Bold" : "Regular",
                       juce::jlimit (0.1f, 10000.0f, hauteur));
}
