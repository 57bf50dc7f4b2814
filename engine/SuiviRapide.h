#pragma once

#include "engine/Decoupage.h"
#include "engine/SuiviCommun.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace debruiteur
{

/** A noise tracker that follows a noise whose level moves within a fraction
    of a second: the MMSE estimate of the noise power driven by a speech
    presence probability with fixed priors (Gerkmann and Hendriks, "Unbiased
    MMSE-based noise power estimation with low complexity and low tracking
    delay", IEEE TASLP 2012).

    Every frame, per bin, the probability that the bin holds more than noise
    comes from a likelihood ratio with a fixed a priori SNR under presence,
    measured against the previous estimate on the power smoothed across three
    bins; a bin takes the largest probability of itself and its two
    neighbours, so that the skirts of a voice's harmonics count as voice too.
    The expected noise power given the bin's own power, (1 - p) |Y|^2 + p *
    estimate, is averaged into the estimate over about 150 ms. A bin that
    has looked busy for a long while (the smoothed probability above a
    ceiling) has its probability capped a little under 1.

    A view wider than a bin then acts on that estimate. It sees the spectrum
    in blocks of four bins, each with the band of whole blocks around it
    nearest in width to 400 Hz around a bin (19 bins at 48 kHz: five blocks,
    470 Hz), and each band's power over 24 ms against its mean noise. The
    lower quartile of those ratios over bands side by side, among the bands
    that hold the noise's power, is the noise's level: a voice lifts a few
    bands, a noise that changes lifts them all. When that level strays from
    the estimate by more than 0.5 dB, the whole estimate moves half the stray
    per frame, at most 30 dB/s up and 15 dB/s down; when too few bands hold
    the noise's power (mains hum alone, a babble of voices in the voice's own
    bands) the estimate is left to the per-bin probability. A band standing
    2.5 dB over that level is taken for voice (for 50 ms after, and for at
    most 0.25 s in a row, so a noise rising under a long vowel is not held
    out), and its block's bins keep their estimate.

    What is handed to the gain rule is that estimate averaged again over a
    second, never more than 1 dB above it nor 2 dB below, and moved by the
    level step as the estimate is, raised by 0.8 dB: the probability holds back
    more of a noise's high values than of its low ones.

    A burst of the noise itself (a clatter, a gust: the whole spectrum up
    within a frame) would pass the gain rule as a voice starting, its
    a-posteriori SNR high against an estimate that has not followed it. So
    each frame also reads the same bands in that frame alone: when at least
    80 % of them stand 3 dB over the estimate (1.5 dB to keep going), and
    their lower and upper fifths lie within 6 dB of each other, what is
    handed on in that frame is the estimate times their median rise, and
    nothing of the frame goes into the tracking. For 80 ms at most: a rise
    that lasts is the noise's level, and the level step then makes up at
    once what it held back.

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

    /** How far the last frame's estimate stands over the tracked one for a
        burst of the noise (a power ratio), 1 when it is not one. */
    double hausseBouffee() const noexcept { return hausseTenue > 0.0 ? hausseTenue : 1.0; }

    /** Takes `spectre` (K engine powers) as the settled estimate: no warm-up. */
    void amorcerDepuis (const std::vector<double>& spectre) noexcept;

    // The wide view works on blocks of neighbouring bins: block j is bins
    // 4j to 4j + 3, the widest vector's width, so a vector of bins lies in one block.
    static constexpr size_t casesParBloc = 4;

private:
    std::vector<double> bruitMoyen;       ///< the tracked mean noise power (the estimate before its margin)
    std::vector<double> presenceLissee;   ///< smoothed probability of more than noise, per bin
    std::vector<double> lisse;            ///< scratch: this frame's power smoothed across three bins
    std::vector<double> presence;         ///< scratch: this frame's probability of more than noise, bin k at k + 1,
                                          ///< with each end's bin repeated outside it
    std::vector<double> blocsContexte;    ///< each block's power averaged over a few frames, `decalageBande` zero blocks either side
    std::vector<double> contexteSuivant;  ///< scratch: the same with this frame in, kept unless it is a burst of the noise
    std::vector<double> blocsTrame;       ///< scratch: each block's power in this frame alone, laid out the same
    std::vector<double> blocsBruit;       ///< scratch: each block's sum of the mean noise, laid out the same
    std::vector<double> ratioBande;       ///< scratch: per block, its band's power over its mean noise
    std::vector<double> bruitBande;       ///< scratch: per block, its band's mean noise
    std::vector<double> ratiosNiveau;     ///< scratch: the ratios of the bands side by side that hold the noise's power
    std::vector<double> blocValide;       ///< 1 for the blocks that hold bins of the spectrum, 0 for the padding
    std::vector<double> dureeVue;         ///< per block, frames its band has been taken for voice in a row
    std::vector<double> voixLarge;        ///< per block, voice seen over neighbouring bins and frames, 0..1, held a little after it

    double alphaBruit = 0.0;                 ///< per-frame factor of the noise average
    double alphaPresence = 0.0;              ///< per-frame factor of the smoothed presence probability
    double rapportVraisemblance = 0.0;       ///< P(H0)/P(H1) x (1 + xi): the likelihood ratio's constant
    double exposant = 0.0;                   ///< xi / (1 + xi): the exponent's factor on |Y|^2 / estimate
    double presencePlafond = 0.99;           ///< probability cap once a bin has stayed busy
    double marge = 1.0;                      ///< the estimate handed on, over the mean noise (power ratio)
    double alphaContexte = 0.0;              ///< per-frame factor of `blocsContexte`
    double alphaTenue = 0.0;                 ///< per-frame decay of `voixLarge` once the voice is gone
    double seuilContexte = 1.0;              ///< a band's ratio over the noise's level that is voice
    double ecartHaut = 1.0, ecartBas = 1.0;  ///< the noise's level over the estimate left alone between these
    double partUtile = 1.0;                  ///< a band holds the noise's power above this times the mean band's
    double pasMax = 1.0;                     ///< the most the whole estimate rises that way in one frame (power ratio)
    double pasMinBaisse = 1.0;               ///< the least factor when it falls that way in one frame
    double partEcart = 0.0;                  ///< share of a larger stray taken up per frame (an exponent)
    int32_t tramesVueMax = 31;               ///< frames a band may be taken for voice in one go
    int32_t demiBande = 8;                   ///< bins each side of a band of the wide view, as its width is given
    int32_t blocsBande = 4;                  ///< blocks summed in one band of the wide view (its width, rounded to blocks)
    int32_t decalageBande = 2;               ///< block j's band starts this many blocks before it
    int32_t pasNiveau = 5;                   ///< blocks from one band of the noise's level to the next
    double plancher = 0.0;                   ///< floor under the tracked noise, so that it can always rise again

    // A burst of the noise itself: the whole spectrum risen at once, within
    // the frame, in nearly every band that holds the noise's power.
    double entreeBouffee = 1.0;    ///< a band's power over its mean noise that starts a burst (times the margin)
    double sortieBouffee = 1.0;    ///< and that keeps it going
    double ecartBouffee = 1.0;     ///< the most between those bands' lower and upper ratios (the same share off each end)
    int32_t tramesBouffeeMax = 1;  ///< frames a burst lasts at most; longer is the noise's level
    int32_t tramesBouffee = 0;     ///< frames of the burst under way, 0: none
    double hausseTenue = 0.0;      ///< this frame's burst's rise over the tracked estimate, 0: none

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
    // of doubles): the power P smoothed into `lisse`, then, after the
    // warm-up, the tracking on P and that smoothed power Y.
    template <typename V> void lisserAvec (const double* P) noexcept;
    void lisserBase (const double* P) noexcept;
    void lisserAvx2 (const double* P) noexcept;
    template <typename V> void suivreAvec (const double* P, const double* Y) noexcept;
    // The wide view: returns the whole estimate's step for this frame (1:
    // none), and tells a burst of the noise (`hausseTenue`).
    template <typename V> double voirLargeAvec (const double* Y) noexcept;
    template <typename V> void sommerBlocsAvec (const double* Y) noexcept;    ///< the blocks' averaged power and noise sums
    void contexteDepuisMoyenne() noexcept;                                    ///< the blocks' averaged power from the mean noise
    template <typename V> void rapporterBandesAvec() noexcept;                ///< `ratioBande` and `bruitBande`
    double mesurerBouffee (double seuil, double nbBandes) noexcept;           ///< the burst's rise over the estimate; 0: no burst
    template <typename V> void tenirBouffeeAvec (double hausse) noexcept;     ///< the estimate handed on during a burst
    double seuilBandesUtiles (double& nbBandes) const noexcept;               ///< a band holds the noise's power above this; nbBandes: bands side by side
    double niveauDesBandes (double seuil, double nbBandes) noexcept;          ///< the noise's level over the mean noise; 0 when too few bands hold it
    template <typename V> void marquerVoixAvec (double seuilTrame) noexcept;  ///< `dureeVue` and `voixLarge`
    // Then, per bin: the presence probability into `presence`, and the mean
    // noise from the frame's own power P and the estimate handed on.
    template <typename V> void estimerPresenceAvec (const double* Y, double pasTrame, bool bouge) noexcept;
    template <typename V> void moyennerBruitAvec (const double* P, double pasTrame) noexcept;
    void suivreBase (const double* P, const double* Y) noexcept;
    void suivreAvx2 (const double* P, const double* Y) noexcept;
};

}  // namespace debruiteur
