#pragma once

#include "engine/Decoupage.h"
#include "engine/Reglages.h"

namespace debruiteur
{

/** The output stage: blends the dry signal d (delayed by the latency) with
    the processed one, then applies Listen, Mix and Output, each behind a
    one-pole ramp so that no change clicks. Processing thread only. */
class EtageSortie
{
public:
    static constexpr double dureeRampe = 0.005;  ///< s, the Mix, Output and Listen ramps' time constant

    /** The ramps' coefficients for the framing's rate. */
    void preparer (const Decoupage& decoupage) noexcept;

    /** After a restart of the audio path: the ramps jump to their targets at the next call. */
    void remettreAZero() noexcept { premierBloc = true; }

    /** The targets of Mix, Output and Listen for one call; `actif` is 1 when anything processes. */
    void cibler (const Reglages& reglages, bool actif) noexcept;

    /** One sample of every ramp. */
    void avancer() noexcept;

    /** Some value has not reached its target. */
    bool inacheve() const noexcept;

    /** The processed signal R: w when active, d when not, cross-faded in between. */
    double traite (double d, double w) const noexcept { return d + (w - d) * actifCourant; }

    /** One output sample from the dry d and the processed R. */
    double sortie (double d, double R) const noexcept
    {
        const double S = (d + (R - d) * mixCourant) * sortieCourante;
        return ecouteCourante <= 0.0 ? S : S + ecouteCourante * ((d - R) - S);
    }

    /** The current values and targets, for the tests. */
    double actif() const noexcept { return actifCourant; }
    double ecoute() const noexcept { return ecouteCourante; }
    double mixVise() const noexcept { return mixCible; }
    double sortieDbVisee() const noexcept { return sortieDbCible; }

private:
    /** Every value jumps to its target. */
    void sauter() noexcept;

    double mixCourant = 1.0;                                                        ///< share of processed signal, 0..1
    double sortieCourante = 1.0;                                                    ///< output gain, linear
    double ecouteCourante = 0.0;                                                    ///< Listen's share, 0..1 (1: only what is removed)
    double actifCourant = 0.0;                                                      ///< how much of the processed signal replaces the dry one, 0..1
    double mixCible = 1.0, sortieCible = 1.0, ecouteCible = 0.0, actifCible = 0.0;  ///< their targets

    double coefRampe = 1.0;      ///< the Mix, Output and Listen ramps' per-sample factor
    double coefActif = 1.0;      ///< the activity ramp's per-sample factor (twice as long)
    double sortieDbCible = 0.0;  ///< Output in dB that sortieCible was computed for
    bool premierBloc = true;     ///< the next call is the first after a restart: every value jumps to its target
};

}  // namespace debruiteur
