#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "FixedWindowSize.h"
#include "Preferences.h"

//==============================================================================
/** The preferences window: a fixed 600 × 400 top-level window around the
    Preferences content. It starts hidden; its close button only hides it, so its
    pages keep their state for the whole run.

    It must go before the device manager that it was given, because the Audio page
    unregisters from that manager as it goes.
*/
class PreferencesWindow  : public juce::DocumentWindow
{
public:
    PreferencesWindow (const juce::String& title, juce::Colour backgroundColour, int requiredButtons,
                       juce::AudioDeviceManager&);
    ~PreferencesWindow() override = default;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The screen or its scale has changed: the window keeps its size and stays on the screen. */
    void parentSizeChanged() override;

    /** Hides the window; nothing is destroyed. */
    void closeButtonPressed() override;

    //==============================================================================
    std::unique_ptr<Preferences> preferences;

private:
    FixedWindowSize fixedSize { *this };    // keeps the size under a window manager too

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreferencesWindow)
};
