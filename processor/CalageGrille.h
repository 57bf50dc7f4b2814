#pragma once

#include <cstdint>
#include <optional>

/** When the engine's frame grid is to be placed on the host's timeline.

    The grid otherwise counts from the preparation, so where the frames fall
    on the timeline depends on how long the host ran the plug-in before
    playing (its pre-roll): two renders of one range would differ. Placed on
    the timeline whenever playback starts there, the frames fall at the same
    places on every pass, and a render is the range processed as a file is.

    It is placed at the first position the host gives after a preparation or
    a reset, at a start of the transport, and at a jump of the playhead while
    it plays (a locate, a loop's return): a jump breaks the audio anyway, and
    a grid left where it was would keep every later frame off the places a
    render from there finds them. A transport that stands does not move the
    grid, nor does a block without a position (an LV2 host tells the
    position only when it changes: the count goes on from the last one).
    Audio thread; no allocation. */
class CalageGrille
{
public:
    /** After a preparation or a reset: the next position given places the grid. */
    void rearmer() noexcept { aCaler = true; }

    /** One block of `n` samples, the host's position of its first sample
        when given, and whether the transport plays. Returns the position to
        place the grid at for this block, or nothing. */
    std::optional<int64_t> bloc (std::optional<int64_t> position, bool joue, int n) noexcept
    {
        if (! position.has_value())
        {
            if (enLecture)
                attendue += n;
            return std::nullopt;
        }

        const bool depart = joue && ! enLecture;
        const bool saut = joue && enLecture && *position != attendue;
        const bool caler = aCaler || depart || saut;

        aCaler = false;
        enLecture = joue;
        attendue = *position + (joue ? n : 0);
        return caler ? position : std::nullopt;
    }

private:
    bool aCaler = true;      ///< no position taken since the last preparation or reset
    bool enLecture = false;  ///< the transport played at the last position given
    int64_t attendue = 0;    ///< the position the next block starts at while it plays
};
