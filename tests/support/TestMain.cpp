#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // JUCE installs its X error handlers only in a standalone application, as the program
    // is. Without them, a window under Xvfb without a window manager ends the process on
    // the first harmless X error (a window-manager property that does not exist), so the
    // tests claim to be one.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    // The main thread becomes JUCE's message thread for the whole run.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
