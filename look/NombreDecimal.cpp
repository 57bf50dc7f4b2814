#include "look/NombreDecimal.h"

#include <charconv>
#include <cmath>

bool nombreDecimal (const juce::String& texte, double& valeur)
{
    const auto t = texte.trim();
    auto p = t.getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;

    int chiffres = 0;
    while (juce::CharacterFunctions::isDigit (*p))
    {
        ++p;
        ++chiffres;
    }
    if (*p == '.')
    {
        ++p;
        while (juce::CharacterFunctions::isDigit (*p))
        {
            ++p;
            ++chiffres;
        }
    }
    if (chiffres == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (! juce::CharacterFunctions::isDigit (*p))
            return false;
        while (juce::CharacterFunctions::isDigit (*p))
            ++p;
    }
    if (! p.isEmpty())
        return false;

    // The text is now plain ASCII; the conversion takes no '+' and reports a
    // value beyond double's range instead of rounding it to infinity or 0.
    const char* debut = t.toRawUTF8();
    const char* fin = debut + t.getNumBytesAsUTF8();
    if (*debut == '+')
        ++debut;
    double v = 0.0;
    const auto [arret, erreur] = std::from_chars (debut, fin, v);
    if (erreur != std::errc() || arret != fin || ! std::isfinite (v))
        return false;
    valeur = v;
    return true;
}
