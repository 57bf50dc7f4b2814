#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the knobs' inner sliders: the slider handles the mouse and the
    value, the knob around it draws everything, so this draws nothing. */
class SansDessin : public juce::LookAndFeel_V4
{
public:
    void drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) override {}
};
