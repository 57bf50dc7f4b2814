/*
 * Formats a signed number, taking both sign and digits from the rounded value so that the two
 * agree.
 */
#include "look/Signe.h"

#include <cmath>

namespace
{
    double arrondir (double valeur, int decimales)
    {
        const double echelle = std::pow (10.0, decimales);
        return std::round (valeur * echelle) / echelle;  // std::round: halves away from zero
    }

    juce::String sansSigne (double r, int decimales)
    {
        return juce::String (std::abs (r), decimales).replaceCharacter ('.', ',');
    }
}

juce::String signe (double valeur, int decimales)
{
    if (! std::isfinite (valeur))
        return juce::String::fromUTF8 ("\xe2\x80\x94");
    const double r = arrondir (valeur, decimales);
    // -2.36 at one decimal rounds to -2.4 and gets the minus; a negative zero fails both tests and
    // gets no sign.
    const juce::String prefixe = r > 0 ? "+" : (r < 0 ? juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) : juce::String());
    return prefixe + sansSigne (r, decimales);
}
