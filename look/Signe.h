#pragma once

#include <juce_core/juce_core.h>

/** A number as the user reads it: rounded half away from zero, "+" or "−"
    (U+2212) in front unless it rounds to zero, a comma as decimal separator.
    signe (1.25, 1) is "+1,3"; signe (-0.04, 1) is "0,0". */
juce::String signe (double valeur, int decimales);
