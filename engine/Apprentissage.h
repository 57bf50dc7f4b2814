#pragma once

#include "engine/Cible.h"
#include "engine/Decoupage.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace debruiteur
{

/** Learn: averages the power spectrum while the user holds Learn over a
    passage without voice, and keeps the result as the learned noise.
    Engine powers, K values each. Processing thread only. */
class Apprentissage
{
public:
    /** What one frame did to the capture. */
    enum class Issue
    {
        rien,     ///< not capturing
        capture,  ///< a frame was added to the running capture
        retenue,  ///< the capture ended and became the learned noise
        ecartee   ///< the capture ended too short (under 0.25 s) and was dropped
    };

    /** Sizes the buffers for the framing; nothing learned is in use. Allocates. */
    void preparer (const Decoupage& decoupage);

    /** A restart of the audio path keeps the learned noise and a running capture. */
    void remettreAZero() noexcept {}

    /** One frame: captures while `apprendre`, concludes when it goes false. */
    Issue avancer (bool apprendre, const std::vector<double>& puissance) noexcept;

    /** Installs a learned noise (K engine powers) as if Learn had produced it. */
    void installer (const std::vector<double>& bruit, float secondes) noexcept;

    /** Takes a learned noise back after a preparation: its densities (as
        Profil::dsp) in the framing's bins. */
    void reprendre (const std::vector<float>& densites) noexcept;

    /** Stops using the learned noise. */
    void oublier() noexcept { apprisActif = false; }

    /** The learned noise, engine power per bin. */
    const std::vector<double>& bruit() const noexcept { return bruitAppris; }

    /** A learned noise is in use. */
    bool actif() const noexcept { return apprisActif; }

    /** Seconds the learned noise was captured over. */
    float secondes() const noexcept { return apprisSecondes; }
    void fixerSecondes (float s) noexcept { apprisSecondes = s; }

    /** The learned noise changed since it was last published. */
    bool doitPublier() const noexcept { return aPublier; }
    void marquerPublie() noexcept { aPublier = false; }

    /** The noise in use, into `dans`: the tracked estimate `suivi` blended
        with the learned noise (`poidsSuivi` of the tracked one, 0..1), or
        the tracked one alone when nothing learned is in use. Inlined into
        both compilations of the frame. */
    DEBRUITEUR_EN_LIGNE void melanger (const std::vector<double>& suivi, double poidsSuivi,
                                       std::vector<double>& dans) const noexcept
    {
        if (apprisActif)
        {
            const auto K = (size_t) d.nbCases;
            const double p = poidsSuivi;
            for (size_t k = 0; k < K; ++k)
                dans[k] = p * suivi[k] + (1.0 - p) * bruitAppris[k];
        }
        else
        {
            std::copy (suivi.begin(), suivi.end(), dans.begin());
        }
    }

    /** Seconds captured by the running capture. */
    double secondesCapturees() const noexcept { return d.dureePas * compteApprentissage; }

private:
    std::vector<double> bruitAppris;  ///< the learned noise, engine power per bin
    std::vector<double> cumulAppris;  ///< sum of the frames' powers during a capture
    int32_t compteApprentissage = 0;  ///< frames in the running capture
    bool enApprentissage = false;     ///< a capture is running
    bool apprisActif = false;         ///< bruitAppris holds a learned noise in use
    float apprisSecondes = 0.0f;      ///< seconds the learned noise was captured over
    bool aPublier = false;            ///< bruitAppris changed and is not yet published

    Decoupage d;
};

}  // namespace debruiteur
