#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** In a host without a desktop (DISPLAY unset), closes the X connection that
    JUCE's plug-in wrappers open when the first instance loads: they connect
    to ":0.0" when DISPLAY is unset, and Xlib ends the whole host if that
    server goes away. The editor connects again when it opens. Does nothing
    in the Standalone application, with DISPLAY set, or while a window of
    the process is on screen. Any thread; the work runs on the message thread. */
void fermerAffichageSansBureau (juce::AudioProcessor::WrapperType type);
