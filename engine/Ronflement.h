#pragma once

#include "engine/Decoupage.h"
#include "engine/Reglages.h"

#include <array>
#include <complex>

namespace debruiteur
{

/** Mains-hum removal: two banks of twelve very narrow notches (quality 60)
    at the harmonics of 50 and 60 Hz, run on the time signal. Switching a
    notch in or out cross-fades its weight, so changes never click.
    Processing thread only. */
class Ronflement
{
public:
    static constexpr int nbNotches = 12;   ///< notches per bank: the fundamental and 11 harmonics
    static constexpr int nbCanauxMax = 2;  ///< channels the engine processes
    static_assert (nbNotches >= maximumDe (iHarmoniques), "a notch for every harmonic Harmonics can ask for");

    /** One notch: a topology-preserving state-variable filter's coefficients. */
    struct Notch
    {
        double g = 0.0;                       ///< tan(pi f / rate); 0 when the harmonic lies too close to Nyquist
        double k = 0.0;                       ///< damping, 1/Q
        double a1 = 0.0, a2 = 0.0, a3 = 0.0;  ///< the filter's update coefficients
        bool enService = false;               ///< running: its state is kept up to date
    };

    /** One channel's filter state (the two integrators). */
    struct EtatNotch
    {
        double ic1 = 0.0, ic2 = 0.0;
    };

    using Banque = std::array<Notch, nbNotches>;
    using Etats = std::array<std::array<EtatNotch, nbCanauxMax>, nbNotches>;
    using Poids = std::array<double, nbNotches>;

    /** A steady hum as heard at a stream's start: its fundamental and, per
        harmonic and channel, the complex amplitude A with which harmonic h
        reads Re (A exp (2 pi i h f n / rate)) at the stream's sample n. */
    struct RonflementEntendu
    {
        static constexpr int nbHarmoniquesMax = nbNotches;
        double frequenceHz = 0.0;  ///< the fundamental; 0: no hum heard
        int nbHarmoniques = 0;     ///< harmonics measured, 1 to nbHarmoniquesMax
        std::array<std::array<std::complex<double>, nbCanauxMax>, nbHarmoniquesMax> amplitudes {};
    };

    static constexpr double dureeFondu = 0.015;  ///< s, the weights' cross-fade time constant (three output ramps)

    /** Designs both banks for the framing's rate; every notch out of service. */
    void preparer (const Decoupage& decoupage) noexcept;

    /** Clears the filter states; the weights jump to their targets at the next call. */
    void remettreAZero() noexcept;

    /** The targets for one call: which notches the settings want (after a
        restart, the weights jump to them). */
    void cibler (const Reglages& reglages) noexcept;

    /** The notches must run this call (active, or fading out): only then
        does filtrerTroncon() read `filtres`. */
    bool doitFiltrer() const noexcept { return actifCetAppel || enTransition; }

    /** One stretch of the analysis path: `filtres` (a copy of `propres`, the
        sanitised input, nb samples of one or two channels interleaved as
        x[2 i + c], needed only when doitFiltrer()) through the notches, the
        weights cross-fading sample by sample while in transition. Held
        notches (retenir) let the stretch's leading digital silence through
        untouched. True when some notch ran on some sample of it (otherwise
        `filtres` is left as it came). */
    bool filtrerTroncon (const float* propres, double* filtres, int nbCanaux, int nb) noexcept;

    /** Sets the running notches' states aside and restarts them from rest:
        while the input is digital silence they stay silent, where held
        states would ring into it, and they take over at the first sample of
        sound (filtrerTroncon). */
    void retenir() noexcept;

    /** As retenir(), but at the first sample of sound the running notches
        take the states a hum alone would have left them in, had it always
        been there: the hum heard at the stream's start (`entendu`, on the
        stream's own sample count), as it stands at that sample. So they are
        at depth on that hum from the first sample, and nothing of what came
        before (a warm-up's voice ringing in the notches) carries over. */
    void retenir (const RonflementEntendu& entendu) noexcept;

    /** Some notch is wanted in this call. */
    bool actif() const noexcept { return actifCetAppel; }

    /** Some weight has not reached its target. */
    bool enFondu() const noexcept { return enTransition; }

    /** The bank at 50 or 60 Hz, its weights and its filter states, for the tests. */
    const Banque& banque (int secteurHz) const noexcept { return secteurHz == 60 ? filtres60 : filtres50; }
    const Poids& poidsDe (int secteurHz) const noexcept { return secteurHz == 60 ? poids60 : poids50; }
    const Etats& etatsDe (int secteurHz) const noexcept { return secteurHz == 60 ? etats60 : etats50; }

private:
    /** One sample of the cross-fade, while in transition. */
    void avancer() noexcept;

    /** Filters one sample of a channel in place. */
    void filtrer (double& x, int canal) noexcept;

    /** Filters nb samples of one or two channels in place, interleaved
        (x[2 i + c]; for one channel the odd slots are ignored). Only while no
        weight is in transition: the same arithmetic as filtrer() rearranged
        so that each notch's output is one product and one sum away from its
        input, both channels at once. */
    void filtrerBloc (double* x, int nbCanaux, int nb) noexcept;

    /** While held: `n` samples of silence go by; the held states ring on
        freely, as the notches would have on a silent input. */
    void laisserPasser (int n) noexcept;

    /** The held states take over (the first sample of sound). */
    void reprendre() noexcept;

    /** Every running notch's states set to the steady state of the cascade
        on the heard hum, `depuis` samples after its sample 0. */
    void installerRegime (int64_t depuis) noexcept;

    /** Weights jump to their targets (the first call after a restart). */
    void sauter() noexcept;
    void retirerNotchesInutiles() noexcept;

    Banque filtres50 {}, filtres60 {};  ///< the 50 Hz and 60 Hz banks
    Etats etats50 {}, etats60 {};       ///< their filter states per channel
    Poids poids50 {}, poids60 {};       ///< current weight of each notch, 0..1
    Poids cibles50 {}, cibles60 {};     ///< target weight of each notch, 0 or 1
    double coefPoids = 1.0;             ///< per-sample factor of the weights' cross-fade (15 ms)
    bool enTransition = false;          ///< some weight has not reached its target
    bool actifCetAppel = false;         ///< some notch is wanted in this call
    bool retenu = false;                ///< states are held aside until the first sample of sound
    Etats retenus50 {}, retenus60 {};   ///< the held states
    RonflementEntendu entendu {};       ///< with `regimeAttendu`: the hum the held notches take up on
    bool regimeAttendu = false;         ///< the held notches take up the steady state on `entendu`
    int64_t echantillonsRetenus = 0;    ///< samples gone by since retenir()

    bool premierBloc = true;  ///< the next call is the first after a restart: the weights jump to their targets

    double frequence = 48000.0;
};

}  // namespace debruiteur
