#pragma once

#include "engine/Decoupage.h"
#include "engine/Niveaux.h"
#include "engine/Reglages.h"

#include <vector>

namespace debruiteur
{

/** The gain rule: one decision-directed Wiener gain per bin, held above the
    floor that Reduction sets and released no faster than Smoothing allows.
    Also meters what the gains take away. Processing thread only. */
class RegleGain
{
public:
    /** Sizes the buffers for the framing. Allocates. */
    void preparer (const Decoupage& decoupage);

    /** After a restart of the audio path: gains back to 1, settings jump at the next frame. */
    void remettreAZero() noexcept;

    /** Before a new stream, after audio that is not part of it (a warm-up):
        the gains' memory as a pause in the noise leaves it (gains at the
        floor, no decision-directed history), so that nothing of that audio's
        last frames holds the new stream's first gains up; the settings keep
        their smoothed values. */
    void repartir() noexcept;

    /** Smooths the frame's settings (40 ms) and derives floor, noise multiplier and factors. */
    void calculerParametres (const Reglages& reglages, bool apprisActif) noexcept;

    /** The gains for one frame's power spectrum against the noise in use (K engine powers each). */
    void calculer (const std::vector<double>& puissance, const std::vector<double>& bruit) noexcept;

    /** The most frames calculerAvecAvenir() takes. */
    static constexpr int nbAvenirMax = 32;

    /** Room for calculerAvecAvenir() over `nbTrames` frames (the gain frame and those after it, at most nbAvenirMax). Allocates. */
    void preparerAvenir (int nbTrames);

    /** The same rule, for a frame whose following frames are known
        (offline): the decision-directed a-priori SNR is also run backwards,
        from the last of the `nbTrames` frames given to this one, and the
        two estimates are averaged (a non-causal a-priori SNR: the voice's
        onset is seen before it comes, and the noise's flickers, seen from
        both sides, are calmer); then the same floor and release. Frame 0 is
        the one given gains; each frame has its power and its noise in use,
        K engine powers each. `nouvelles`: how many of the last frames were
        not given, one place further, at the call before (all of them after
        a restart, 1 as the frames go by); the others' ratios are kept. */
    void calculerAvecAvenir (const double* const* puissances, const double* const* bruits, int nbTrames,
                             int nouvelles) noexcept;

    /** Power change of the last frame's gains, dB, <= 0. */
    double reductionDb() const noexcept;

    /** The decision-directed smoothing factor for a gain floor (linear) and a
        smoothing fraction 0..1: slower where the floor is deep, so that the
        residual noise does not warble. */
    static double facteurDecision (double plancherGain, double lissage) noexcept;

    /** The gain applied per bin (linear amplitude), K values. */
    const std::vector<double>& gainsAppliques() const noexcept { return gainLisse; }

    /** Share of the tracked noise against the learned one in the noise in use, 0..1. */
    double poidsSuivi() const noexcept { return poidsAdaptatif; }

    /** The frame settings after their smoothing: Reduction (dB), Sensitivity's
        offset of the noise (dB), and the Smoothing fraction (0..1). */
    double reductionCourante() const noexcept { return reductionLissee; }
    double decalageSensibiliteDb() const noexcept { return sensibiliteLissee; }
    double lissageCourant() const noexcept { return lissageRelachement; }

    /** Per-frame factor of the settings' 40 ms smoothing. */
    double coefficientParametres() const noexcept { return coef40ms; }

private:
    std::vector<double> gainWiener;         ///< the last frame's Wiener gain per bin, before floor and release
    std::vector<double> rapportPrecedent;   ///< the last frame's a-posteriori SNR per bin (power ratio)
    std::vector<double> rapportPosteriori;  ///< this frame's a-posteriori SNR per bin; -1 where no noise is known
    std::vector<double> gainLisse;          ///< the gain applied per bin (linear amplitude)
    // calculerAvecAvenir(): the frames' a-posteriori SNR, plain, smoothed
    // across three bins and averaged across 25 (K each, a ring from
    // debutAvenir), and the backward run's state.
    std::vector<double> rapportsAvenir, lissesAvenir, largesAvenir;
    std::vector<double> xiRetour, gainRetour, rapportRetour, produitAvenir;
    std::vector<double> retoursGardes;   ///< the last backward run's estimates for the frames it serves, K each
    static constexpr int pasRetour = 2;  ///< frames served by one backward run
    int phaseRetour = pasRetour;         ///< frames since it ran
    int nbAvenir = 1, nbTramesAvenir = 0, debutAvenir = 0;
    double multiplicateurAvenir = -1.0;  ///< the noise multiplier the kept ratios were computed with

    double reductionLissee = 0.0;    ///< Reduction after the 40 ms smoothing, dB
    double sensibiliteLissee = 0.0;  ///< Sensitivity's offset of the noise after smoothing, dB
    double poidsAdaptatif = 0.0;     ///< share of the tracked noise against the learned one, 0..1
    double coef40ms = 0.0;           ///< per-frame factor of the 40 ms smoothing
    bool premiereTrame = true;       ///< the settings jump to their values at the next frame

    double plancherGain = 1.0;         ///< lowest gain, linear amplitude (10^(-Reduction/20))
    double multiplicateurBruit = 1.0;  ///< factor on the noise power from Sensitivity
    double facteurDD = 0.9;            ///< decision-directed smoothing factor alpha
    double relachement = 1.0;          ///< largest gain rise per frame, linear ratio
    double lissageRelachement = -1.0;  ///< the Smoothing fraction relachement was computed for

    double sommePuissance = 0.0;      ///< weighted sum of the frame's power (both half-spectra)
    double sommePuissanceGain = 0.0;  ///< the same after the gains

    Decoupage d;
};

/** Mean-square level per sample of a noise spectrum (K engine powers), dB
    full scale; rienMesureDb when there is nothing measurable. */
double niveauBruitDb (const std::vector<double>& bruit, const Decoupage& d) noexcept;

}  // namespace debruiteur
