#pragma once

#include "engine/Decoupage.h"
#include "engine/Niveaux.h"

#include <vector>

namespace debruiteur
{

/** A noise profile: power spectral density per transform bin, from 0 Hz up.

    A bin's value is an engine frame power divided by (sample rate x window
    energy), so a profile means the same level whatever the rate and the
    transform size that produced it. */
struct Profil
{
    double pasHz = 0.0;      ///< spacing of the bins, Hz
    std::vector<float> dsp;  ///< density per bin
    float secondes = 0.0f;   ///< seconds of audio it was learned from; 0 when estimated

    bool estValide() const noexcept { return pasHz > 0.0 && dsp.size() >= 2; }
};

/** A spectrum of engine powers (K values of the framing) as a profile. */
Profil profilDe (const std::vector<double>& puissances, const Decoupage& decoupage);

/** Brings a profile to another bin spacing and count by linear interpolation
    in dB; the last value is held above the source's range. An invalid source
    (or spacing <= 0) gives all zeros. */
Profil reechantillonner (const Profil& source, double pasHz, int nbCases);

/** Mean-square noise power of a profile over 20..20000 Hz, dB full scale;
    rienMesureDb for an invalid profile or nothing measurable. */
double niveauProfilDb (const Profil& profil);

}  // namespace debruiteur
