#include "processor/EtatProfil.h"

#include <cmath>
#include <cstring>

namespace etatProfil
{

namespace
{
    constexpr size_t octetsMinimum = 8;  // two densities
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

    profil.pasHz = (double) arbre.getProperty (attributPas, 0.0);
    profil.secondes = (float) (double) arbre.getProperty (attributSecondes, 0.0);

    if (! std::isfinite (profil.pasHz))
        profil.pasHz = 0.0;
    if (! std::isfinite (profil.secondes))
        profil.secondes = 0.0f;

    profil.dsp.resize (octets.getSize() / sizeof (float));
    std::memcpy (profil.dsp.data(), octets.getData(), profil.dsp.size() * sizeof (float));

    for (auto& v : profil.dsp)
        if (! std::isfinite (v) || v < 0.0f)
            v = 0.0f;

    return profil;
}

} // namespace etatProfil
