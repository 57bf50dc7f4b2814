#pragma once

#include "engine/TableParametres.h"

#include <cmath>
#include <cstdint>

namespace debruiteur
{

/** The engine's settings for one call of Moteur::traiter, built from the
    parameters on the audio thread for every block. Defaults are the
    parameter table's. */
struct Reglages
{
    float reduction = defautDe (iReduction);                  ///< dB, largest attenuation of the noise
    float sensibilite = defautDe (iSensibilite);              ///< how high the noise estimate is set
    float lissage = defautDe (iLissage);                      ///< percent, smoothing of the gains over time
    int32_t ronflement = (int32_t) defautDe (iRonflement);    ///< hum mode, a ChoixRonflement; any other value is off
    int32_t harmoniques = (int32_t) defautDe (iHarmoniques);  ///< hum notches per mains frequency, fundamental included
    bool adaptatif = defautDe (iAdaptatif) > 0.5f;            ///< track the noise floor continuously
    bool apprendre = defautDe (iApprendre) > 0.5f;            ///< capture the noise profile while true
    bool ecoute = defautDe (iEcoute) > 0.5f;                  ///< output what is removed
    float mix = defautDe (iMix);                              ///< percent of processed signal
    float sortie = defautDe (iSortie);                        ///< dB, output gain
};

/** A decimal setting as the engine reads it: its default when the host
    sent a value that is not finite, otherwise clamped to its range. */
inline double lireReglage (float valeur, IndexParametre i) noexcept
{
    const double v = std::isfinite (valeur) ? (double) valeur : (double) defautDe (i);
    const double bas = minimumDe (i), haut = maximumDe (i);
    return v < bas ? bas : (v > haut ? haut : v);
}

}  // namespace debruiteur
