#pragma once

#include "engine/Cible.h"
#include "engine/Decoupage.h"

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace debruiteur
{

/** What the noise trackers (SuiviBruit, SuiviRapide) share: their life
    cycle and their output. A few frames are skipped after a restart, a short
    warm-up comes before the first estimate, silence freezes it (the engine
    tells which frames are silence: engine/Silence.h), a seed takes over at
    once; the estimate is K engine powers (|X|^2 of a windowed frame).
    Both also keep the minimum of a smoothed power over the last few
    sub-windows, joined here.

    Not virtual: the engine picks one tracker when it is prepared and calls
    it directly, so nothing on the audio path goes through a table.
    Each tracker adds `preparer`, `suivre` and `amorcerDepuis`, built on the
    parts below. Processing thread only. */
class SuiviCommun
{
public:
    /** After a restart of the audio path: the next frames see a partly empty buffer. */
    void remettreAZero() noexcept { tramesAIgnorer = tramesIgnoreesApresRemise; }

    /** The estimate exists (warm-up over, or seeded). */
    bool pret() const noexcept { return ! nonInitialise; }

    /** The noise estimate, engine power per bin (K values). */
    const std::vector<double>& estimation() const noexcept { return bruitEstime; }

protected:
    SuiviCommun() = default;
    ~SuiviCommun() = default;  // never owned through the base

    static constexpr int32_t tramesIgnoreesApresRemise = 4;  ///< frames whose input buffer is partly empty

    /** The common part of `preparer`: the framing, the estimate sized and
        zeroed, and every count back to the start. Allocates. */
    void preparerCommun (const Decoupage& decoupage)
    {
        d = decoupage;
        bruitEstime.assign ((size_t) d.nbCases, 0.0);
        compteChauffe = compteSousFenetre = indexHistorique = nbMinima = 0;
        nonInitialise = true;
    }

    /** True while the frames after a restart are still being skipped (this one included); frames of silence are not counted. */
    bool trameIgnoree() noexcept
    {
        if (tramesAIgnorer > 0)
        {
            --tramesAIgnorer;
            return true;
        }
        return false;
    }

    /** The common part of `amorcerDepuis`: `parCase (k, s)` sets the
        tracker's own state of bin k from the seed's power s, after the
        estimate takes s; then the running sub-window starts again and the
        estimate is ready. */
    template <typename ParCase>
    void amorcerCases (const std::vector<double>& spectre, ParCase&& parCase) noexcept
    {
        const auto K = (size_t) d.nbCases;
        for (size_t k = 0; k < K; ++k)
        {
            const double s = spectre[k];
            bruitEstime[k] = s;
            parCase (k, s);
        }
        compteSousFenetre = 0;
        nonInitialise = false;
    }

    /** Counts one more frame of the running sub-window; once it is
        complete, its minimum (`minFenetre`, n values) joins the last
        `nbSousFenetres` ones' and `minHistorique` becomes their minimum. */
    DEBRUITEUR_EN_LIGNE void joindreSousFenetre (size_t n, int32_t nbSousFenetres) noexcept
    {
        if (++compteSousFenetre == tramesSousFenetre)
        {
            const double* const minF = minFenetre.data();
            std::copy (minF, minF + n, historique.begin() + (std::ptrdiff_t) ((size_t) indexHistorique * n));
            indexHistorique = (indexHistorique + 1) % nbSousFenetres;
            nbMinima = std::min (nbMinima + 1, nbSousFenetres);
            double* const minimum = minHistorique.data();
            std::fill (minimum, minimum + n, DBL_MAX);
            for (int slot = 0; slot < nbMinima; ++slot)
            {
                const double* const h = historique.data() + (size_t) slot * n;
                for (size_t k = 0; k < n; ++k)
                    minimum[k] = std::min (minimum[k], h[k]);
            }
            compteSousFenetre = 0;
        }
    }

    Decoupage d;
    std::vector<double> bruitEstime;    ///< the noise estimate, engine power per bin
    std::vector<double> minFenetre;     ///< minimum of the tracker's smoothed power in the running sub-window
    std::vector<double> historique;     ///< the last completed sub-window minima, one row of n values each
    std::vector<double> minHistorique;  ///< minimum over the completed sub-windows remembered

    int32_t tramesAIgnorer = tramesIgnoreesApresRemise;  ///< frames still skipped after a restart
    int32_t compteChauffe = 0;                           ///< frames averaged during the warm-up
    int32_t trameChauffe = 22;                           ///< warm-up length, frames (each tracker sets its own)
    int32_t tramesSousFenetre = 1;                       ///< frames per sub-window (each tracker sets its own)
    int32_t compteSousFenetre = 0;                       ///< frames into the running sub-window of the minimum
    int32_t indexHistorique = 0;                         ///< next slot of the completed sub-windows' minima
    int32_t nbMinima = 0;                                ///< completed sub-windows remembered
    bool nonInitialise = true;                           ///< no estimate yet
};

}  // namespace debruiteur
