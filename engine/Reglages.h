#pragma once

#include <cstdint>

namespace debruiteur
{

/** The engine's settings for one call of Moteur::traiter, built from the
    parameters on the audio thread for every block. Defaults equal the
    parameter defaults. */
struct Reglages
{
    float reduction = 12.0f;     ///< dB, largest attenuation of the noise
    float sensibilite = 5.0f;    ///< 0..10, how high the noise estimate is set
    float lissage = 50.0f;       ///< percent, smoothing of the gains over time
    int32_t ronflement = 0;      ///< hum mode: 0 off, 1 = 50 Hz, 2 = 60 Hz
    int32_t harmoniques = 6;     ///< hum notches per mains frequency, fundamental included
    bool adaptatif = true;       ///< track the noise floor continuously
    bool apprendre = false;      ///< capture the noise profile while true
    bool ecoute = false;         ///< output what is removed
    float mix = 100.0f;          ///< percent of processed signal
    float sortie = 0.0f;         ///< dB, output gain
};

} // namespace debruiteur
