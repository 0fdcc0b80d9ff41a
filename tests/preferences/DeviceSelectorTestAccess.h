/*
 * Gives tests direct reach into the private members of the device selector, its settings panel,
 * its channel and MIDI lists and its level meter, through static functions returning raw pointers
 * or references. It also gives the two nested list types the short names ChannelList and
 * MidiInputList. It keeps no state: each call reads the members as they are at that moment.
 */
#pragma once

#include "VykAudioDeviceSelectorComponent.h"

using ChannelList = AudioDeviceSettingsPanel::ChannelSelectorListBox;
using MidiInputList = VykAudioDeviceSelectorComponent::MidiInputSelectorComponentListBox;

/** Reaches the controls of the selector, its panel and its lists, as their own code sees them. */
struct DeviceSelectorTestAccess
{
    /** The panel's controls; a pointer is null while its control does not exist. */
    struct PanelControls
    {
        juce::ComboBox *outputDeviceBox, *inputDeviceBox, *sampleRateBox, *bufferSizeBox;
        juce::Label *outputDeviceLabel, *inputDeviceLabel, *sampleRateLabel, *bufferSizeLabel,
                    *inputChannelsLabel, *outputChannelsLabel;
        SimpleDeviceManagerInputLevelMeter* inputLevelMeter;
        juce::TextButton *controlPanelButton, *advancedSettingsButton, *resetDeviceButton;
        ChannelList *inputChannelSelector, *outputChannelSelector;
    };

    static PanelControls controls (AudioDeviceSettingsPanel& p)
    {
        /* The braces fill PanelControls in field order, so a new control must go in the same place
           in the struct and in this list. */
        return { p.outputDeviceBox.get(), p.inputDeviceBox.get(), p.sampleRateBox.get(), p.bufferSizeBox.get(),
                 p.outputDeviceLabel.get(), p.inputDeviceLabel.get(), p.sampleRateLabel.get(), p.bufferSizeLabel.get(),
                 p.inputChannelsLabel.get(), p.outputChannelsLabel.get(),
                 p.inputLevelMeter.get(),
                 p.controlPanelButton.get(), p.advancedSettingsButton.get(), p.resetDeviceButton.get(),
                 p.inputChannelSelector.get(), p.outputChannelSelector.get() };
    }

    static AudioDeviceSettingsPanel* panel (VykAudioDeviceSelectorComponent& s)   { return s.settingsPanel.get(); }
    /* Requires the selector to hold a settings panel, since settingsPanel is dereferenced here. */
    static PanelControls controls (VykAudioDeviceSelectorComponent& s)           { return controls (*s.settingsPanel); }

    static juce::ComboBox* deviceTypeBox (VykAudioDeviceSelectorComponent& s)     { return s.deviceTypeBox.get(); }
    static juce::Label* deviceTypeLabel (VykAudioDeviceSelectorComponent& s)      { return s.deviceTypeLabel.get(); }
    static MidiInputList* midiInputList (VykAudioDeviceSelectorComponent& s)      { return s.midiInputList.get(); }
    static juce::Label* midiInputLabel (VykAudioDeviceSelectorComponent& s)       { return s.midiInputLabel.get(); }
    static juce::ComboBox* midiOutputBox (VykAudioDeviceSelectorComponent& s)     { return s.midiOutputBox.get(); }
    static juce::Label* midiOutputLabel (VykAudioDeviceSelectorComponent& s)      { return s.midiOutputLabel.get(); }
    static juce::TextButton* bluetoothButton (VykAudioDeviceSelectorComponent& s) { return s.bluetoothButton.get(); }

    /** Keeps the once-a-second rebuild out of a test that sets state of its own. */
    static void stopTimer (VykAudioDeviceSelectorComponent& s)                    { s.stopTimer(); }
    /* Per juce::Timer, this is 0 once the timer has stopped. */
    static int timerInterval (VykAudioDeviceSelectorComponent& s)                 { return s.getTimerInterval(); }

    /** The record that the selector handed to the panel. */
    static const AudioDeviceSetupDetails& details (AudioDeviceSettingsPanel& p)   { return p.setupDetails; }

    /* Returns the list's own array by reference, so a test can change the MIDI inputs the list
       shows. */
    static juce::Array<juce::MidiDeviceInfo>& midiInputs (MidiInputList& l)        { return l.midiInputs; }
    static const juce::StringArray& channelNames (ChannelList& l)                 { return l.channelNames; }
    /* Reads the meter's stored level directly, without waiting for a repaint. */
    static float level (SimpleDeviceManagerInputLevelMeter& m)                    { return m.level; }
};

using Access = DeviceSelectorTestAccess;
