#pragma once

namespace debruiteur
{

/** What the noise trackers take for silence and do not follow: a frame whose
    mean square per sample is under -100 dBFS. Digital silence (a stopped
    transport), and the floor a live input rests at when nothing plays (a
    converter's -100 to -120 dBFS). Followed, that floor would leave the
    estimate far down when the track plays again: the minimum-statistics
    tracker then holds it there for the 5 s of its minima and climbs at
    3 dB/s, 20 s and more before a track's noise is removed, and an Auto run
    meanwhile would take the floor for the track's noise. */
constexpr double puissanceSilence = 1e-10;

}  // namespace debruiteur
