#pragma once

#include "cli/HoteHorsLigne.h"

namespace velourin
{

/** Drives a DebruiteurProcessor as a live host does: the recording is played
    through processBlock at its own pace (blocks timed to the wall clock) on a
    playback thread, while the calling thread, JUCE's message thread, runs the
    message loop, so the processor's timers, workers and link callbacks behave
    as in a host. The output is lined up with the input as offline. */
class HoteTempsReel
{
public:
    explicit HoteTempsReel (DebruiteurProcessor& p) : processeur (p), hote (p) {}

    /** Plays the recording and returns the output. Runs the message loop until
        playback has ended and, when `attendreAuto` is set, the Auto controller
        is neither listening nor computing any more (its own limits, 25 s of
        listening and then the computation, bound the wait). Message thread. */
    juce::AudioBuffer<float> jouer (const juce::AudioBuffer<float>& entree, HoteHorsLigne::Deroulement deroulement,
                                    bool attendreAuto);

private:
    DebruiteurProcessor& processeur;
    HoteHorsLigne hote;
};

}  // namespace velourin
