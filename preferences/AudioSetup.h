#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include "VykAudioDeviceSelectorComponent.h"

//==============================================================================
/** The Audio page of the preferences: the device selector in a viewport that
    scrolls vertically. Every choice on it goes straight into the shared device manager.

    Building the page recolours JUCE's default look-and-feel for the whole process,
    so the selector, its pop-up menus and JUCE's alert windows share one dark scheme.
    The page only uses its component side: it never opens audio of its own.
*/
class AudioSetup  : public juce::AudioAppComponent,
                    public juce::ChangeListener
{
public:
    /** The device manager is the program's shared one; the page only hands it on. */
    explicit AudioSetup (juce::AudioDeviceManager&);
    ~AudioSetup() override = default;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override {}

    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    //==============================================================================
    juce::Viewport viewport;

    // Declared after the viewport, so that it goes first; the viewport only shows it.
    std::unique_ptr<VykAudioDeviceSelectorComponent> selector;

private:
    void recolourDefaultLookAndFeel();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSetup)
};
