#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

// The processor's parameter objects need JUCE's message machinery, as in a host.
int main (int argc, char** argv)
{
    // Every processor joins the link; each test process gets link ports of
    // its own (below the ephemeral range), so parallel runs never meet.
    const auto port = std::to_string (10000 + (int) (getpid() % 3000) * 7);
    setenv ("KESTROM_PORT_ESSAI", port.c_str(), 1);

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
