#pragma once

#include <cstdint>
#include <optional>

/** When the engine's frame grid is to be placed on the host's timeline.

    The grid otherwise counts from the preparation, so where the frames fall
    on the timeline depends on how long the host ran the plug-in before
    playing (its pre-roll): two renders of one range would differ. Placed on
    the timeline where playback starts, the frames fall at the same places
    on every pass, and a render is the range processed as a file is.

    It is placed at the first position the host gives after a preparation or
    a reset, where the transport starts (a render is a start from a
    position), and at a jump while playing: a locate, a loop's return, or a
    pre-roll from before the timeline's start that the host told as 0 (JUCE's
    VST3 wrapper holds negative positions at 0) and that then goes on from
    0. A jump is a position that went back, stood still, or ran ahead by
    twice what was played since the last one; anything between is the same
    playback at another pace (varispeed, rounded positions), which must not
    move the grid at every block: each placing makes one hop irregular,
    whose overlap-add no longer sums to one. A transport that stands does
    not move the grid, nor does a block without a position (an LV2 host
    tells the position only when it changes: the count goes on without it).
    Audio thread; no allocation. */
class CalageGrille
{
public:
    /** After a preparation or a reset: the next position given places the grid. */
    void rearmer() noexcept { aCaler = true; }

    /** One block of `n` samples: the host's position of its first sample
        when given, and whether the transport plays. Returns the position to
        place the grid at for this block, or nothing. */
    std::optional<int64_t> bloc (std::optional<int64_t> position, bool joue, int n) noexcept
    {
        if (! position.has_value())
        {
            if (enLecture)
                joues += n;
            return std::nullopt;
        }

        const int64_t avance = *position - derniere;
        const bool saut = enLecture && (avance <= 0 || avance >= 2 * joues);
        const bool caler = aCaler || (joue && (! enLecture || saut));

        aCaler = false;
        enLecture = joue;
        derniere = *position;
        joues = n;
        return caler ? position : std::nullopt;
    }

private:
    bool aCaler = true;      ///< no position taken since the last preparation or reset
    bool enLecture = false;  ///< the transport played at the last position given
    int64_t derniere = 0;    ///< the last position given
    int64_t joues = 0;       ///< samples played since it, the block it came with included
};
