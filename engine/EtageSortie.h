#pragma once

#include "engine/Reglages.h"

namespace debruiteur
{

/** The output stage: blends the dry signal d (delayed by the latency) with
    the processed one, then applies Listen, Mix and Output, each behind a
    one-pole ramp so that no change clicks. Processing thread only. */
class EtageSortie
{
public:
    /** Restarts the ramps for the rate: they jump to their targets at the next call. */
    void remettreAZero (double frequence) noexcept;

    /** The targets of Mix, Output and Listen for one call; `actif` is 1 when anything processes. */
    void cibler (const Reglages& reglages, bool actif) noexcept;

    /** Every value jumps to its target (the first call after a restart). */
    void sauter() noexcept;

    /** One sample of every ramp. */
    void avancer() noexcept;

    /** Some value has not reached its target. */
    bool inacheve() const noexcept;

    /** The processed signal: w when active, d when not, cross-faded in between. */
    double traite (double d, double w) const noexcept { return d + (w - d) * actifCourant; }

    /** One output sample from the dry d and the processed R. */
    double sortie (double d, double R) const noexcept
    {
        const double S = (d + (R - d) * mixCourant) * sortieCourante;
        return ecouteCourante <= 0.0 ? S : S + ecouteCourante * ((d - R) - S);
    }

    /** The per-sample factor of a cross-fade three ramps long (the hum weights). */
    double coefficientLent() const noexcept { return coefPoids; }

    //==============================================================================
    double mixCourant = 1.0;      ///< share of processed signal, 0..1
    double sortieCourante = 1.0;  ///< output gain, linear
    double ecouteCourante = 0.0;  ///< Listen's share, 0..1 (1: only what is removed)
    double actifCourant = 0.0;    ///< how much of the processed signal replaces the dry one, 0..1
    double mixCible = 1.0, sortieCible = 1.0, ecouteCible = 0.0, actifCible = 0.0;  ///< their targets

    double dureeRampe = 0.005;    ///< s, the Mix, Output and Listen ramps' time constant
    double coefRampe = 1.0;       ///< their per-sample factor
    double coefActif = 1.0;       ///< the activity ramp's per-sample factor (twice as long)
    double coefPoids = 1.0;       ///< three ramps long, for the hum weights
    double sortieDbCible = 0.0;   ///< Output in dB that sortieCible was computed for
};

} // namespace debruiteur
