#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A control that lights up under the mouse: `survole` follows the pointer,
    and every change repaints. */
class Survolable : public juce::Component, public juce::SettableTooltipClient
{
public:
    void mouseEnter (const juce::MouseEvent&) override
    {
        survole = true;
        repaint();
    }

    void mouseExit (const juce::MouseEvent&) override
    {
        survole = false;
        repaint();
    }

protected:
    bool survole = false;  ///< the pointer is over the control
};
