#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

struct DeviceSelectorTestAccess;

//==============================================================================
/** What the selector hands to each settings panel, and the panel to its channel
    lists: the manager, the channel limits and whether channels go in pairs.
*/
struct AudioDeviceSetupDetails
{
    juce::AudioDeviceManager* manager = nullptr;
    juce::int32 minInputChannels = 0;
    juce::int32 maxInputChannels = 0;
    juce::int32 minOutputChannels = 0;
    juce::int32 maxOutputChannels = 0;
    bool useStereoPairs = false;

    /** Called on the message thread just before the page closes or changes the open device. */
    std::function<void()> beforeDeviceChange;
};

//==============================================================================
/** A small meter of the level arriving at the manager's inputs, 20 frames a second.

    The manager measures its input level only while somebody holds its level getter,
    so the meter holds it for its whole life. A hidden meter reads nothing, and the
    meter shows 0 while no open device delivers input.
*/
class SimpleDeviceManagerInputLevelMeter  : public juce::Component,
                                            public juce::Timer
{
public:
    explicit SimpleDeviceManagerInputLevelMeter (juce::AudioDeviceManager&);
    ~SimpleDeviceManagerInputLevelMeter() override = default;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

private:
    friend struct DeviceSelectorTestAccess;

    bool isSignalArriving() const;

    juce::AudioDeviceManager& deviceManager;
    juce::AudioDeviceManager::LevelMeter::Ptr levelGetter;
    float level = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleDeviceManagerInputLevelMeter)
};

//==============================================================================
/** The settings of one device type: the output and input devices, the active
    channels, the sample rate and buffer size, and the buttons of a device with a
    control panel of its own. Every choice goes straight into the manager; the panel
    rebuilds its controls on each of the manager's change broadcasts.

    It lays itself out with the item height of the selector that holds it, and sets
    its own height to that of its content.
*/
class AudioDeviceSettingsPanel  : public juce::Component,
                                  private juce::ChangeListener
{
public:
    /** The type must outlive the panel; the details are copied. With the flag set, the
        sample-rate and buffer-size boxes and the device buttons hide behind a toggle.
    */
    AudioDeviceSettingsPanel (juce::AudioIODeviceType&, AudioDeviceSetupDetails&, bool hideAdvancedOptionsWithButton);
    ~AudioDeviceSettingsPanel() override;

    /** Rebuilds every control from the manager's current device, lays them out and sizes the panel. */
    void updateAllControls();

    void resized() override;

    //==============================================================================
    /** The input or output channels of the current device, one row per channel or per
        pair; a row switches its channels on and off in the manager's setup.
    */
    class ChannelSelectorListBox  : public juce::ListBox,
                                    private juce::ListBoxModel
    {
    public:
        enum BoxType
        {
            inputChannelList = 0,
            outputChannelList = 1
        };

        ChannelSelectorListBox (const AudioDeviceSetupDetails&, BoxType, const juce::String& noItemsText);
        ~ChannelSelectorListBox() override = default;

        /** Re-reads the channel names of the current device and redraws. */
        void refresh();

        /** The text for an empty list. */
        void paintOverChildren (juce::Graphics&) override;

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
        void returnKeyPressed (int row) override;

        /** Switches the row's channel (or pair) within the limits and hands the setup to the manager. */
        void flipEnablement (int row);

        /** "Input 1" and "Input 2" give "Input 1 + 2": the second name loses the part it
            shares with the first, cut back to a space. */
        static juce::String getNameForChannelPair (const juce::String& first, const juce::String& second);

    private:
        friend struct DeviceSelectorTestAccess;

        bool isRowOn (int row) const;

        AudioDeviceSetupDetails setupDetails;
        BoxType boxType;
        juce::String noItemsText;
        juce::StringArray channelNames;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelSelectorListBox)
    };

private:
    friend struct DeviceSelectorTestAccess;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void updateOutputsComboBox();
    void updateInputsComboBox();
    void updateChannelList (std::unique_ptr<ChannelSelectorListBox>&, std::unique_ptr<juce::Label>&,
                            ChannelSelectorListBox::BoxType, juce::AudioIODevice&);
    void updateControlPanelButton();
    void updateResetButton();
    void updateSampleRateComboBox (juce::AudioIODevice*);
    void updateBufferSizeComboBox (juce::AudioIODevice*);
    void emptyOrCreateBox (std::unique_ptr<juce::ComboBox>&, std::unique_ptr<juce::Label>&, const juce::String& labelText);
    void addNamesToDeviceBox (juce::ComboBox&, bool isInputs);
    void selectCurrentDevice (juce::ComboBox&, bool isInput);
    void updateConfig (bool updateOutputDevice, bool updateInputDevice, bool updateSampleRate, bool updateBufferSize);
    bool showDeviceControlPanel();
    void controlPanelClicked();
    void resetDevice();
    void toggleAdvancedSettings();
    void removeDeviceControls();
    void layOutChannelList (ChannelSelectorListBox*, juce::Label*, juce::Rectangle<int>& column, int h);
    juce::AudioDeviceManager& getManager() const noexcept     { return *setupDetails.manager; }

    //==============================================================================
    juce::AudioIODeviceType& audioDeviceType;
    AudioDeviceSetupDetails setupDetails;

    // Destroyed in reverse order: the channel lists first, the output device box last.
    std::unique_ptr<juce::ComboBox> outputDeviceBox, inputDeviceBox, sampleRateBox, bufferSizeBox;
    std::unique_ptr<juce::Label> outputDeviceLabel, inputDeviceLabel, sampleRateLabel, bufferSizeLabel,
                                 inputChannelsLabel, outputChannelsLabel;
    std::unique_ptr<SimpleDeviceManagerInputLevelMeter> inputLevelMeter;
    std::unique_ptr<juce::TextButton> controlPanelButton, advancedSettingsButton, resetDeviceButton;
    std::unique_ptr<ChannelSelectorListBox> inputChannelSelector, outputChannelSelector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDeviceSettingsPanel)
};

//==============================================================================
/** The program's audio and MIDI device selector: in one column the device type (when
    the manager offers more than one), the settings panel of the current type, the
    active MIDI inputs and the default MIDI output, as the constructor asks.

    Every choice goes straight into the manager; the selector keeps no settings of its
    own. It rebuilds its controls on each change broadcast of the manager and once a
    second, and sets its own height to that of its content so that a viewport can
    scroll it. It must go before the manager, which it unregisters from.
*/
class VykAudioDeviceSelectorComponent  : public juce::Component,
                                         private juce::ChangeListener,
                                         private juce::Timer
{
public:
    VykAudioDeviceSelectorComponent (juce::AudioDeviceManager&,
                                     int minInputChannels, int maxInputChannels,
                                     int minOutputChannels, int maxOutputChannels,
                                     bool showMidiInputOptions, bool showMidiOutputSelector,
                                     bool showChannelsAsStereoPairs, bool hideAdvancedOptionsWithButton);
    ~VykAudioDeviceSelectorComponent() override;

    /** The height of one row of controls; the settings panel lays out its rows with it. */
    int getItemHeight() const noexcept      { return itemHeight; }

    /** Brings every control in line with the manager. */
    void updateAllControls();

    /** Called on the message thread just before a choice made on the page closes or changes
        the open audio device: a close may take long, and the owner may want to show so first. */
    std::function<void()> onDeviceAboutToChange;

    /** Applies the choice in the MIDI output box to the manager. */
    void updateMidiOutput();

    void resized() override;

    //==============================================================================
    /** The MIDI inputs of the system, one row each, enabled and disabled in the manager. */
    class MidiInputSelectorComponentListBox  : public juce::ListBox,
                                               private juce::ListBoxModel
    {
    public:
        MidiInputSelectorComponentListBox (juce::AudioDeviceManager&, const juce::String& noItemsText);
        ~MidiInputSelectorComponentListBox() override = default;

        /** Re-reads the MIDI inputs; the owner updates the rows and repaints. */
        void updateDevices();

        /** The rows' height for the preferred height, at least two rows and at most all of them. */
        int getBestHeight (int preferredHeight);

        /** The text for an empty list. */
        void paintOverChildren (juce::Graphics&) override;

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
        void returnKeyPressed (int row) override;

        void flipEnablement (int row);

    private:
        friend struct DeviceSelectorTestAccess;

        juce::AudioDeviceManager& deviceManager;
        juce::String noItemsText;
        juce::Array<juce::MidiDeviceInfo> midiInputs;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiInputSelectorComponentListBox)
    };

private:
    friend struct DeviceSelectorTestAccess;

    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void updateSettingsPanel();
    void updateMidiOutputBox();
    void deviceTypeChanged();
    void tellDeviceAboutToChange();
    void bluetoothClicked();

    //==============================================================================
    juce::AudioDeviceManager& manager;
    std::unique_ptr<juce::ComboBox> deviceTypeBox;
    std::unique_ptr<juce::Label> deviceTypeLabel;
    std::unique_ptr<AudioDeviceSettingsPanel> settingsPanel;
    juce::String settingsPanelType;
    const int itemHeight = 24;
    const int minOutputChannels, maxOutputChannels, minInputChannels, maxInputChannels;
    const bool showChannelsAsStereoPairs, hideAdvancedOptionsWithButton;
    juce::Array<juce::MidiDeviceInfo> midiOutputDevices;
    std::unique_ptr<MidiInputSelectorComponentListBox> midiInputList;
    std::unique_ptr<juce::ComboBox> midiOutputBox;
    std::unique_ptr<juce::Label> midiInputLabel, midiOutputLabel;
    std::unique_ptr<juce::TextButton> bluetoothButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VykAudioDeviceSelectorComponent)
};
