#pragma once

#include "engine/Decoupage.h"
#include "engine/SuiviCommun.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace debruiteur
{

/** A noise tracker that follows a rising floor within a fraction of a
    second: the MMSE estimate of the noise power driven by a speech presence
    probability with fixed priors (Gerkmann and Hendriks, "Unbiased MMSE-based
    noise power estimation with low complexity and low tracking delay", IEEE
    TASLP 2012).

    Every frame, per bin, the probability that the bin holds more than noise
    comes from a likelihood ratio with a fixed a priori SNR under presence,
    measured against the previous estimate; a bin takes the largest
    probability of itself and its two neighbours, so that the skirts of a
    voice's harmonics count as voice too. The expected noise power given the
    observation, (1 - p) |Y|^2 + p * estimate, is averaged into the estimate
    over about 70 ms. A bin that has looked busy for a long while (the
    smoothed probability above a ceiling) has its probability capped, and the
    estimate never stays under a little more than the power's minimum over
    the last 1.2 s: a noise that really rose in a few bins is taken up within
    two seconds rather than mistaken for speech, while a phrase, which holds
    its lowest harmonics for a second or two, does not lift it.

    Two views wider than a bin then act on that estimate. They see the
    spectrum in blocks of four bins, each with the band of whole blocks
    around it nearest in width to 400 Hz around a bin (19 bins at 48 kHz:
    five blocks, 470 Hz).
    A band whose power over 24 ms stands 2.5 dB above the whole spectrum's
    mean ratio to the noise is taken for voice (for 50 ms after, and for at
    most 0.25 s in a row, so a noise rising under a long vowel is not held
    out), and its block's bins keep their estimate. And when the bands without voice
    all stray from the estimate together, by more than 1 dB, the whole
    estimate moves half the stray per frame, at most 30 dB/s up and 15 dB/s
    down: a level change of the noise is followed at once, while a voice's
    onset or a sound dying away does not carry it.

    What is handed to the gain rule is that estimate averaged again over a
    second, never more than 2 dB above it nor 3 dB below, and taken as it
    is while the whole spectrum's level steps: on a steady noise the 70 ms
    average still wavers by about 1 dB per bin, which at a deep Reduction
    leaves residual noise where it dips and takes voice where it peaks.

    The same life cycle and output as SuiviBruit (the minimum-statistics
    tracker; engine/SuiviCommun.h): a few frames skipped after a restart, a
    short warm-up, silence (engine/Silence.h, as the engine tells it) freezing the estimate, a seed
    taking over at once; all powers are engine powers (|X|^2 of a windowed
    frame), K values each. The per-bin
    work is written once over vectors of doubles and compiled for both
    instruction sets (engine/Cible.h), with its own exponential and its sums
    across bins kept in as many lanes at either width, so both give the same
    bits. Processing thread only. */
class SuiviRapide : public SuiviCommun
{
public:
    /** Sizes everything for the framing and forgets the estimate. Allocates. */
    void preparer (const Decoupage& decoupage);

    /** Follows one frame's power spectrum (K values), unless the input of
        that frame was silence (engine/Silence.h). */
    void suivre (const std::vector<double>& puissance, bool silence) noexcept;

    /** Takes `spectre` (K engine powers) as the settled estimate: no warm-up. */
    void amorcerDepuis (const std::vector<double>& spectre) noexcept;

    // The wide view works on blocks of neighbouring bins: block j is bins
    // 4j to 4j + 3, the widest vector's width, so a vector of bins lies in one block.
    static constexpr size_t casesParBloc = 4;

private:
    std::vector<double> bruitMoyen;      ///< the tracked mean noise power (the estimate before its margin)
    std::vector<double> presenceLissee;  ///< smoothed probability of more than noise, per bin
    std::vector<double> lisse;           ///< scratch: this frame's power smoothed across three bins
    std::vector<double> presence;        ///< scratch: this frame's probability of more than noise, bin k at k + 1,
                                         ///< with each end's bin repeated outside it
    std::vector<double> lisseRapide;     ///< the smoothed power's fast (20 ms) average
    std::vector<double> contexte;        ///< the power averaged over a few frames, for the wide view of voice
    std::vector<double> blocsContexte;   ///< scratch: each block's sum of `contexte`, `decalageBande` zero blocks either side
    std::vector<double> blocsBruit;      ///< scratch: each block's sum of the mean noise, laid out the same
    std::vector<double> ratioBande;      ///< scratch: per block, its band's power over its mean noise
    std::vector<double> blocValide;      ///< 1 for the blocks that hold bins of the spectrum, 0 for the padding
    std::vector<double> dureeVue;        ///< per block, frames its band has been taken for voice in a row
    std::vector<double> voixLarge;       ///< per block, voice seen over neighbouring bins and frames, 0..1, held a little after it

    double alphaBruit = 0.0;                 ///< per-frame factor of the noise average
    double alphaPresence = 0.0;              ///< per-frame factor of the smoothed presence probability
    double rapportVraisemblance = 0.0;       ///< P(H0)/P(H1) x (1 + xi): the likelihood ratio's constant
    double exposant = 0.0;                   ///< xi / (1 + xi): the exponent's factor on |Y|^2 / estimate
    double presencePlafond = 0.99;           ///< probability cap once a bin has stayed busy
    double marge = 1.0;                      ///< the estimate handed on, over the mean noise (power ratio)
    double betaRapide = 0.0;                 ///< per-frame factor of the fast average
    double facteurMinimum = 1.0;             ///< the floor: this times the recent minimum
    double alphaContexte = 0.0;              ///< per-frame factor of `contexte`
    double alphaTenue = 0.0;                 ///< per-frame decay of `voixLarge` once the voice is gone
    double seuilContexte = 1.0;              ///< power over the mean noise, across a band, that is voice
    double ecartHaut = 1.0, ecartBas = 1.0;  ///< the whole spectrum's ratio over the mean noise left alone between these
    double ratioBorne = 1.0;                 ///< the most a band's ratio counts for in the whole spectrum's
    double pasMax = 1.0;                     ///< the most the whole estimate rises that way in one frame (power ratio)
    double pasMinBaisse = 1.0;               ///< the least factor when it falls that way in one frame
    double partEcart = 0.0;                  ///< share of a larger stray taken up per frame (an exponent)
    int32_t tramesVueMax = 31;               ///< frames a band may be taken for voice in one go
    int32_t demiBande = 8;                   ///< bins each side of a band of the wide view, as its width is given
    int32_t blocsBande = 4;                  ///< blocks summed in one band of the wide view (its width, rounded to blocks)
    int32_t decalageBande = 2;               ///< block j's band starts this many blocks before it
    double plancher = 0.0;                   ///< floor under the tracked noise, so that it can always rise again

    size_t casesVecteurs = 0;  ///< K rounded up to whole groups of vectors: every K vector holds that many
    size_t nbBlocs = 0;        ///< blocks holding bins of the spectrum
    size_t blocsVecteurs = 0;  ///< casesVecteurs / casesParBloc: every per-block vector holds that many

    // The estimate handed on is the tracked mean averaged again over a longer
    // time, kept near the mean: the mean itself wavers too much on a steady
    // noise for a deep Reduction.
    std::vector<double> bruitLent;  ///< the tracked mean's slow average (the estimate before its margin)
    double alphaLent = 0.0;         ///< per-frame factor of `bruitLent`
    double lentAuDessus = 1.0;      ///< `bruitLent` is at most the mean times this (power ratio)
    double lentAuDessous = 1.0;     ///< and at least the mean times this

    // The frame's work, written once for both instruction sets (V: a vector
    // of doubles): the power P smoothed into `lisse` (returning the sum of its
    // inner bins), then, after the warm-up, the tracking on that smoothed power Y.
    template <typename V> void lisserAvec (const double* P) noexcept;
    void lisserBase (const double* P) noexcept;
    void lisserAvx2 (const double* P) noexcept;
    template <typename V> void suivreAvec (const double* Y) noexcept;
    // The wide view: returns the whole estimate's step for this frame (1: none).
    template <typename V> double voirLargeAvec (const double* Y) noexcept;
    template <typename V> void sommerBlocsAvec (const double* Y) noexcept;  ///< `contexte` and the blocks' sums
    template <typename V> double rapporterBandesAvec() noexcept;            ///< `ratioBande`; returns their sum over the spectrum
    struct BandesSansVoix
    {
        double sommeRatios, nombre;
    };                                                                                  ///< the bands not taken for voice: their bounded ratios' sum, their count
    template <typename V> BandesSansVoix marquerVoixAvec (double seuilTrame) noexcept;  ///< `dureeVue` and `voixLarge`
    // Then, per bin: the presence probability into `presence` (and the fast
    // average and its minimum), the sub-window's minimum joining the last
    // ones, and the mean noise and the estimate handed on.
    template <typename V> void estimerPresenceAvec (const double* Y, double pasTrame, bool bouge) noexcept;
    template <typename V> void moyennerBruitAvec (const double* Y, bool bouge) noexcept;
    void suivreBase (const double* Y) noexcept;
    void suivreAvx2 (const double* Y) noexcept;
};

}  // namespace debruiteur
