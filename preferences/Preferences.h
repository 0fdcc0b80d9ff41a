#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "AudioSetup.h"
#include "IosLookAndFeel.h"
#include "View.h"

//==============================================================================
/** The preferences window's content: the tabs "Audio" and "View" in a column on
    the left, and the page of the lit tab to their right.
*/
class Preferences  : public juce::Component,
                     public juce::Button::Listener
{
public:
    explicit Preferences (juce::AudioDeviceManager&);
    ~Preferences() override = default;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Switches pages; the two tabs behave as a pair of which exactly one is lit. */
    void buttonClicked (juce::Button*) override;

    //==============================================================================
    // Declared first, so that it outlives the tabs that use it.
    IosLookAndFeel iosLookAndFeel;

    std::unique_ptr<AudioSetup> audioSetup;     // the Audio page
    juce::TextButton audioButton { "Audio" };   // lit at start
    juce::TextButton viewButton { "View" };
    View view;                                  // the View page, with the clock-mode buttons

private:
    void setUpTab (juce::TextButton&, bool lit);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Preferences)
};
