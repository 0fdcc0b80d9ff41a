#include <juce_events/juce_events.h>

// JUCE installs its X error handlers only in a standalone application, as the
// program is. Without them, a window under Xvfb without a window manager ends
// the process on the first harmless X error (a window-manager property that
// does not exist), so the tests that open windows claim to be one.
static const bool claimsToBeStandalone = []
{
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    return true;
}();
