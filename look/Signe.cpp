#include "look/Signe.h"
#include "look/Texte.h"

#include <cmath>

namespace
{
double arrondir (double valeur, int decimales)
{
    const double echelle = std::pow (10.0, decimales);
    return std::round (valeur * echelle) / echelle;  // std::round: halves away from zero
}
}

juce::String signe (double valeur, int decimales)
{
    if (! std::isfinite (valeur))
        return utf8 (SANS_VALEUR);
    const double r = arrondir (valeur, decimales);
    const juce::String prefixe = r > 0 ? "+" : (r < 0 ? utf8 (SIGNE_MOINS) : juce::String());
    return prefixe + debruiteur::avecVirgule (std::abs (r), decimales);
}
