#pragma once

#include "engine/Decoupage.h"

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
        rien,       ///< not capturing
        capture,    ///< a frame was added to the running capture
        retenue,    ///< the capture ended and became the learned noise
        ecartee     ///< the capture ended too short (under 0.25 s) and was dropped
    };

    /** Sizes the buffers for the framing. Allocates. */
    void preparer (const Decoupage& decoupage);

    /** One frame: captures while `apprendre`, concludes when it goes false. */
    Issue avancer (bool apprendre, const std::vector<double>& puissance) noexcept;

    /** Installs a learned noise (K engine powers) as if Learn had produced it. */
    void installer (const std::vector<double>& bruit, float secondes) noexcept;

    /** Seconds captured by the running capture. */
    double secondesCapturees() const noexcept { return d.dureePas * compteApprentissage; }

    //==============================================================================
    std::vector<double> bruitAppris;    ///< the learned noise, engine power per bin
    std::vector<double> cumulAppris;    ///< sum of the frames' powers during a capture
    int32_t compteApprentissage = 0;    ///< frames in the running capture
    bool enApprentissage = false;       ///< a capture is running
    bool apprisActif = false;           ///< bruitAppris holds a learned noise in use
    float apprisSecondes = 0.0f;        ///< seconds the learned noise was captured over
    bool aPublier = false;              ///< bruitAppris changed and is not yet published

private:
    Decoupage d;
};

} // namespace debruiteur
