#pragma once

#include <juce_core/juce_core.h>

/** True for a finite number written as plain decimal text: a sign, digits
    with at most one point, an optional exponent ("12", "-4.5", "1e-3").
    What a number written by the framework looks like, and nothing the
    framework's lenient conversion would turn into 0 ("abc") or read in part
    ("0x10"). Text from outside (a saved state, a peer) goes through here
    rather than through that conversion, which adds up a long exponent in an
    int and overflows. */
bool nombreDecimal (const juce::String& texte, double& valeur);
