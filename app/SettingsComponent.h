#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "IosLookAndFeel.h"

//==============================================================================
/** The settings strip: a light blue panel with the pre-roll and post-roll fields
    in its upper half and the input list of the current source in its lower half.

    The strip only builds, first fills, draws and lays out its children; the
    clock window sizes and shows it, fills the channel list, picks the visible
    list and handles every selection and edit.
*/
class SettingsComponent  : public juce::Component
{
public:
    SettingsComponent();
    ~SettingsComponent() override = default;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    // Declared first, so that it outlives every child that uses it.
    IosLookAndFeel iosLookAndFeel;

    juce::ComboBox midiCombo;       // MIDI inputs by name, id = index + 1
    juce::ComboBox channelCombo;    // the audio device's active input channels
    juce::ComboBox ipCombo;         // local IPv4 addresses, id = index + 1
    juce::Label preRollValue;       // seconds
    juce::Label postRollValue;      // seconds
    juce::Label preRollCaption;
    juce::Label postRollCaption;

private:
    void setUpCaption (juce::Label&, const juce::String& text);
    void setUpField (juce::Label&);
    void setUpInputList (juce::ComboBox&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
};
