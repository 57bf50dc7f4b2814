#pragma once

#include "engine/Decoupage.h"
#include "engine/SuiviCommun.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace debruiteur
{

/** The adaptive noise tracker: minimum statistics over about five seconds.

    Every frame the power spectrum is smoothed across three bins and over
    time (a slow and a fast one-pole average); the slow average's minimum is
    kept per 0.625 s sub-window and over the last eight; the estimate is the
    bias-corrected geometric mean of those minima over five bins, allowed to
    rise by at most 3 dB/s (20 dB/s during the first five seconds) and to
    fall at once. Silence (digital, or a live input at rest: engine/Silence.h)
    freezes it. The life cycle and the output are those of every tracker
    (engine/SuiviCommun.h). Processing thread only. */
class SuiviBruit : public SuiviCommun
{
public:
    /** Sizes everything for the framing and forgets the estimate. Allocates. */
    void preparer (const Decoupage& decoupage);

    /** Follows one frame's power spectrum (K values), unless the input of
        that frame was silence (engine/Silence.h). */
    void suivre (const std::vector<double>& puissance, bool silence) noexcept;

    /** Takes `spectre` (K engine powers) as the settled estimate: no warm-up, no start-up rise. */
    void amorcerDepuis (const std::vector<double>& spectre) noexcept;

private:
    friend struct InspectionMoteur;  // white-box tests

    std::vector<double> lisseLent;           ///< slow (80 ms) average of the bin-smoothed power
    std::vector<double> lisseRapide;         ///< fast (20 ms) average, to follow sudden drops
    std::vector<double> logMinima;           ///< ln of the minimum per bin
    std::vector<double> minimumCalcule;      ///< the minimum logMinima was computed from, per bin (NaN: none)
    std::vector<int32_t> casesChangees;      ///< scratch: the bins whose logMinima changed this frame, in order
    std::vector<double> moyenneGeometrique;  ///< bias-corrected geometric mean of the minima over five bins

    int32_t compteDemarrage = 0;  ///< tracked frames since preparation, for the start-up rise

    double alphaLent = 0.0;        ///< slow average's factor per frame (80 ms)
    double betaRapide = 0.0;       ///< fast average's factor per frame (20 ms)
    double montee = 1.0;           ///< largest rise of the estimate per frame, power ratio (3 dB/s)
    double monteeDemarrage = 1.0;  ///< the same during start-up (20 dB/s)
    double biaisMinimum = 1.0;     ///< mean noise power over its minimum (+3.2 dB)

    bool demarrage = true;  ///< within the first five seconds of tracking: faster rise

    // The frame's work, written once for both instruction sets (V: a vector of doubles).
    template <typename V> void suivreAvec (const double* P, bool silence) noexcept;
    template <typename V> void lisser (const double* P, double a, bool premiere) noexcept;
    void suivreMinima() noexcept;
    template <typename V> std::size_t recalculerLogarithmes() noexcept;
    void moyennerMinima (std::size_t nbChangees) noexcept;
    void rapprocherEstimation() noexcept;
    void suivreBase (const double* P, bool silence) noexcept;
    void suivreAvx2 (const double* P, bool silence) noexcept;
};

}  // namespace debruiteur
