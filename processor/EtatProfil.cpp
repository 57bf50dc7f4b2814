#include "processor/EtatProfil.h"

#include "look/NombreDecimal.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace etatProfil
{

namespace
{
    constexpr size_t octetsMinimum = 8;  // two densities

    /** A number attribute, as a value or as the text a saved state holds; 0 when it is neither. */
    double nombreDe (const juce::var& v)
    {
        if (v.isDouble() || v.isInt() || v.isInt64())
            return (double) v;
        double x = 0.0;
        if (v.isString() && nombreDecimal (v.toString(), x))
            return x;
        return 0.0;
    }
}

juce::ValueTree versArbre (const debruiteur::Profil& profil)
{
    if (! profil.estValide())
        return {};

    juce::MemoryBlock octets (profil.dsp.data(), profil.dsp.size() * sizeof (float));

    juce::ValueTree arbre (balise);
    arbre.setProperty (attributPas, profil.pasHz, nullptr);
    arbre.setProperty (attributSecondes, (double) profil.secondes, nullptr);
    arbre.setProperty (attributDsp, octets.toBase64Encoding(), nullptr);
    return arbre;
}

debruiteur::Profil depuisArbre (const juce::ValueTree& arbre)
{
    debruiteur::Profil profil;

    // The text is "<byte count>.<characters>". The decoder sizes its buffer
    // from the count before reading a character, so a count that the
    // characters cannot hold (6 bits each) is refused here, negative or huge.
    const auto texte = arbre.getProperty (attributDsp).toString();
    const auto compte = texte.upToFirstOccurrenceOf (".", false, false);
    const auto caracteres = texte.length() - compte.length() - 1;
    if (! texte.containsChar ('.') || compte.isEmpty() || compte.length() > 10 || ! compte.containsOnly ("0123456789")
        || compte.getLargeIntValue() > (juce::int64) caracteres * 6 / 8)
        return profil;

    juce::MemoryBlock octets;
    if (! octets.fromBase64Encoding (texte) || octets.getSize() < octetsMinimum)
        return profil;

    profil.pasHz = nombreDe (arbre.getProperty (attributPas));
    const double secondes = nombreDe (arbre.getProperty (attributSecondes));
    profil.secondes = std::abs (secondes) <= (double) std::numeric_limits<float>::max() ? (float) secondes : 0.0f;

    if (! std::isfinite (profil.pasHz))
        profil.pasHz = 0.0;

    profil.dsp.resize (octets.getSize() / sizeof (float));
    std::memcpy (profil.dsp.data(), octets.getData(), profil.dsp.size() * sizeof (float));

    for (auto& v : profil.dsp)
        if (! std::isfinite (v) || v < 0.0f)
            v = 0.0f;

    return profil;
}

}  // namespace etatProfil
