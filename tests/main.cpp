#include "tests/PortsEssai.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The processor's parameter objects need JUCE's message machinery, as in a host.
int main (int argc, char** argv)
{
    // Every processor joins the link: this process's ports are its own.
    essai::reserverPortsLien();

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
