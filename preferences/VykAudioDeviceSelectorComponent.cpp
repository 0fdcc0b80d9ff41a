/*
 * Builds the audio and MIDI part of the preferences: a device-type box, a settings panel for the
 * current type, MIDI input and output choosers, and an input level meter. The selector listens to
 * the device manager and also refreshes every second. On each pass it rebuilds the panel only when
 * there is none or the manager's type differs from the one the panel was built for. The panel
 * creates or drops its boxes, channel lists and buttons to match the open device. It sends each
 * change through `applySetup`, which warns the owner first when a device is open and the setup
 * would change. The panel sets its own height, and the selector stacks it in its column.
 */
#include "VykAudioDeviceSelectorComponent.h"
#include <juce_audio_utils/juce_audio_utils.h>
#include <cmath>
#include "Palette.h"

namespace
{
    /** Hands the setup to the manager; first tells the page's owner, when the open device
        is to close or change for it. */
    juce::String applySetup (const AudioDeviceSetupDetails& details, const juce::AudioDeviceManager::AudioDeviceSetup& setup)
    {
        auto& manager = *details.manager;

        // The warning fires only when a device is open and the new setup differs from the current
        // one; an unchanged setup, or no device, calls nothing.
        if (details.beforeDeviceChange != nullptr && manager.getCurrentAudioDevice() != nullptr
             && setup != manager.getAudioDeviceSetup())
            details.beforeDeviceChange();

        // The `true` flag treats this setup as the one the user chose. The returned string is
        // empty on success and holds the error otherwise, which `updateConfig` shows in a warning
        // box.
        return manager.setAudioDeviceSetup (setup, true);
    }

    // Upper limit in pixels on a channel list's height; with 22-pixel rows it allows 100 / 22 = 4
    // rows before `layOutChannelList` stops growing the list.
    constexpr int maxChannelListHeight = 100;
    // Corner radius, in pixels, of the rounded row backgrounds and tick squares.
    constexpr float rowCornerSize = 5.0f;

    /** A row's name, dimmed while its channel or input is off. */
    void drawTextLayout (juce::Graphics& g, juce::Component& owner, juce::StringRef text,
                         const juce::Rectangle<int>& bounds, bool enabled)
    {
        // The colour is looked up through the parents too, so a text colour set on any ancestor
        // applies; a row that is off is drawn at 60% of its opacity.
        const auto colour = owner.findColour (juce::ListBox::textColourId, true)
                                 .withMultipliedAlpha (enabled ? 1.0f : 0.6f);

        juce::AttributedString attributedString (text);
        attributedString.setColour (colour);
        // The font height is 60% of the row: a 22-pixel row gets 13.2-pixel text.
        attributedString.setFont (juce::Font ((float) bounds.getHeight() * 0.6f));
        attributedString.setJustification (juce::Justification::centredLeft);
        attributedString.setWordWrap (juce::AttributedString::WordWrap::none);

        juce::TextLayout layout;
        // The layout is confined to the given bounds, and without word wrap a long name stays on
        // one line.
        layout.createLayout (attributedString, (float) bounds.getWidth(), (float) bounds.getHeight());
        layout.draw (g, bounds.toFloat());
    }

    /** The text of an empty list, grey in its upper half; a list with rows draws nothing.
        Drawn over the list's children: with an opaque background the list's viewport
        covers whatever the list paints itself. */
    void drawNoItemsText (juce::Graphics& g, juce::ListBox& list, const juce::String& text)
    {
        // A list with no model counts as empty and shows the text too.
        if (auto* model = list.getModel(); model != nullptr && model->getNumRows() > 0)
            return;

        g.setColour (juce::Colours::grey);
        // The text is half a row high and centred in the list's upper half: on a 100-pixel list it
        // centres at y 25.
        g.setFont (0.5f * (float) list.getRowHeight());
        g.drawText (text, 0, 0, list.getWidth(), list.getHeight() / 2, juce::Justification::centred, true);
    }

    /** A click in the tick column, left of x = row height, switches the row; a click
        beside it only selects the row. */
    template <typename List>
    void clickRow (List& list, int row, const juce::MouseEvent& e)
    {
        // Every click selects the row, including one that also switches it; with 22-pixel rows, a
        // click at x 10 does both and one at x 30 only selects.
        list.selectRow (row);

        if (e.x < list.getRowHeight())
            list.flipEnablement (row);
    }

    /** The nearest whole number, exact halves to the even neighbour. */
    int roundToEven (double value)
    {
        // `nearbyint` follows the current rounding mode, which by default rounds to nearest with
        // ties to even: 44100.5 gives 44100 and 44101.5 gives 44102.
        return (int) std::nearbyint (value);
    }

    /** Switches one bit within the limits: a set bit is cleared only above the minimum;
        at the maximum a clear bit first takes the place of the lowest set bit below it,
        or else of the highest set bit. */
    void flipBit (juce::BigInteger& bits, int index, int minimum, int maximum)
    {
        const auto numSet = bits.countNumberOfSetBits();

        // At the minimum, clicking a lit bit does nothing: with minimum 1 and one channel on, that
        // channel stays on.
        if (bits[index])
        {
            if (numSet > minimum)
                bits.clearBit (index);

            return;
        }

        if (numSet >= maximum)
        {
            const auto lowest = bits.findNextSetBit (0);
            // Maximum 2 with bits 0 and 3 set, flipping 2: the lowest set bit 0 lies below 2, so
            // bit 0 goes and bits 2 and 3 remain. With bits 1 and 3 set, flipping 0: 1 is not
            // below 0, so the highest bit 3 goes and bits 0 and 1 remain.
            bits.clearBit (lowest < index ? lowest : bits.getHighestBit());
        }

        bits.setBit (index);
    }

    /** A label with an empty name, attached to the left of its control. */
    std::unique_ptr<juce::Label> attachedLabel (juce::Component& control, const juce::String& text)
    {
        auto label = std::make_unique<juce::Label> (juce::String(), text);
        // Attached on the left, so the label follows its control when the control is moved.
        label->attachToComponent (&control, true);
        return label;
    }
}

//==============================================================================
SimpleDeviceManagerInputLevelMeter::SimpleDeviceManagerInputLevelMeter (juce::AudioDeviceManager& m)
    : deviceManager (m)
{
    // Polls 20 times a second. The level getter is fetched once here and kept for the meter's
    // lifetime.
    startTimerHz (20);
    levelGetter = deviceManager.getInputLevelGetter();
}

void SimpleDeviceManagerInputLevelMeter::timerCallback()
{
    // While hidden, the level is zeroed without a repaint, so the meter starts from silence when
    // it is shown again.
    if (! isShowing())
    {
        level = 0.0f;
        return;
    }

    if (! isSignalArriving())
    {
        // The drop to zero repaints only once; later ticks with no signal find the level already
        // at 0 and do nothing.
        if (level != 0.0f)
        {
            level = 0.0f;
            repaint();
        }

        return;
    }

    const auto newLevel = (float) levelGetter->getCurrentLevel();

    // Changes of 0.005 or less are ignored, so a steady signal does not repaint 20 times a second.
    if (std::abs (level - newLevel) > 0.005f)
    {
        level = newLevel;
        repaint();
    }
}

bool SimpleDeviceManagerInputLevelMeter::isSignalArriving() const
{
    // The manager's level decays only inside the audio callback, so once no callback runs
    // it keeps its last value for good. JACK calls back nothing at all while no input port
    // is connected, as when the client that fed them goes.
    auto* device = deviceManager.getCurrentAudioDevice();

    // True only for an open device that is playing and has at least one active input channel.
    return device != nullptr && device->isPlaying() && ! device->getActiveInputChannels().isZero();
}

// For example, a level of 0.001 is drawn as 0.1 and 0.125 as 0.5.
void SimpleDeviceManagerInputLevelMeter::paint (juce::Graphics& g)
{
    // The cube root lifts quiet signals into view; a level of 0 stays 0.
    getLookAndFeel().drawLevelMeter (g, getWidth(), getHeight(), (float) std::exp (std::log ((double) level) / 3.0));
}

//==============================================================================
AudioDeviceSettingsPanel::ChannelSelectorListBox::ChannelSelectorListBox (const AudioDeviceSetupDetails& details,
                                                                          BoxType type, const juce::String& noItems)
    : juce::ListBox ({}, nullptr),
      setupDetails (details),
      boxType (type),
      noItemsText (noItems)
{
    // The names are read before the list becomes its own model, so the first row count is already
    // correct.
    refresh();
    setModel (this);
    // No outline, so the rounded first and last rows reach the list's edges.
    setOutlineThickness (0);
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::refresh()
{
    // Cleared first: with no device open, the list ends up empty and shows its no-items text.
    channelNames.clear();

    if (auto* device = setupDetails.manager->getCurrentAudioDevice())
    {
        const auto names = boxType == inputChannelList ? device->getInputChannelNames()
                                                       : device->getOutputChannelNames();

        // With stereo pairs there is one row per two channels. "Out 1", "Out 2" and "Out 3" give
        // the rows "Out 1 + 2" and "Out 3", and an odd last channel keeps its own trimmed name.
        if (setupDetails.useStereoPairs)
        {
            for (int i = 0; i < names.size(); i += 2)
                channelNames.add (i + 1 < names.size() ? getNameForChannelPair (names[i], names[i + 1])
                                                       : names[i].trim());
        }
        else
        {
            channelNames = names;
        }
    }

    // `updateContent` makes the list ask for its row count again; the repaint redraws rows whose
    // on state may have changed.
    updateContent();
    repaint();
}

int AudioDeviceSettingsPanel::ChannelSelectorListBox::getNumRows()
{
    return channelNames.size();
}

bool AudioDeviceSettingsPanel::ChannelSelectorListBox::isRowOn (int row) const
{
    // Reads the manager's setup on every call, so the rows always show the live state instead of a
    // stored copy.
    const auto setup = setupDetails.manager->getAudioDeviceSetup();
    const auto& channels = boxType == inputChannelList ? setup.inputChannels : setup.outputChannels;

    // In pairs, row 1 is on when channel 2 or channel 3 is on.
    if (setupDetails.useStereoPairs)
        return channels[2 * row] || channels[2 * row + 1];

    return channels[row];
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::paintListBoxItem (int row, juce::Graphics& g,
                                                                         int width, int height, bool)
{
    if (! juce::isPositiveAndBelow (row, channelNames.size()))
        return;

    const auto first = row == 0;
    // A list with one row counts only as first, so only its top corners are rounded.
    const auto last = ! first && row == getNumRows() - 1;
    const auto t = getRowHeight();
    const auto h = (float) height;

    // The first row rounds the list's top corners, the last its bottom ones.
    juce::Path background;
    background.addRoundedRectangle (0.0f, 0.0f, (float) width, h, rowCornerSize, rowCornerSize,
                                    first, first, last, last);
    g.setColour (Palette::buttonFace);
    g.fillPath (background);

    const auto on = isRowOn (row);

    // Below the first row each square starts a pixel down: a line of row colour parts them.
    juce::Path indicator;
    const auto top = first ? 0.0f : 1.0f;
    // A square one row high sits at the left, over the tick column that `clickRow` tests; x = t -
    // height is 0 when the row has the list's row height. Only its left corners round: the top one
    // on the first row, the bottom one on the last.
    indicator.addRoundedRectangle ((float) (t - height), top, h, h - top, rowCornerSize, rowCornerSize,
                                   first, false, last, false);
    g.setColour (on ? Palette::lit : Palette::standing);
    g.fillPath (indicator);

    // The name starts 5 pixels right of the tick column: with 22-pixel rows it starts at x 27 and
    // is width - 27 wide.
    drawTextLayout (g, *this, channelNames[row], { t + 5, 0, width - t - 5, height }, on);
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::paintOverChildren (juce::Graphics& g)
{
    // The base class paints first, so the no-items text lands on top of the viewport.
    juce::ListBox::paintOverChildren (g);
    drawNoItemsText (g, *this, noItemsText);
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    clickRow (*this, row, e);
}

// A double-click or Return switches the row wherever it is aimed; a single click switches it only
// in the tick column.
void AudioDeviceSettingsPanel::ChannelSelectorListBox::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    flipEnablement (row);
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::returnKeyPressed (int row)
{
    flipEnablement (row);
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::flipEnablement (int row)
{
    // Rows outside the name list, such as -1 when nothing is selected, are ignored.
    if (! juce::isPositiveAndBelow (row, channelNames.size()))
        return;

    // Works on a copy of the manager's setup and hands the whole setup back through `applySetup`.
    // The default-channels flag for this direction is cleared, since the setup now names its
    // channels explicitly.
    auto config = setupDetails.manager->getAudioDeviceSetup();
    const auto isInput = boxType == inputChannelList;
    auto& channels = isInput ? config.inputChannels : config.outputChannels;
    const auto minimum = isInput ? setupDetails.minInputChannels : setupDetails.minOutputChannels;
    const auto maximum = isInput ? setupDetails.maxInputChannels : setupDetails.maxOutputChannels;
    (isInput ? config.useDefaultInputChannels : config.useDefaultOutputChannels) = false;

    if (setupDetails.useStereoPairs)
    {
        juce::BigInteger pairs;

        // Folds the channels into one bit per pair: channel 2 or 3 sets pair bit 1. The 128 pairs
        // cover channels 0 to 255.
        for (int p = 0; p < 128; ++p)
            pairs.setBit (p, channels[2 * p] || channels[2 * p + 1]);

        // The limits are halved for pairs, rounding down: a minimum of 3 channels becomes 1 pair.
        flipBit (pairs, row, minimum / 2, maximum / 2);

        // Any pair with one channel on ends with both on.
        for (int n = 0; n < 256; ++n)
            channels.setBit (n, pairs[n / 2]);
    }
    else
    {
        // For single channels, the row index is the channel index.
        flipBit (channels, row, minimum, maximum);
    }

    // The manager's change broadcast brings the rows up to date.
    applySetup (setupDetails, config);
}

juce::String AudioDeviceSettingsPanel::ChannelSelectorListBox::getNameForChannelPair (const juce::String& first,
                                                                                      const juce::String& second)
{
    juce::String common;

    // Keeps the longest case-insensitive shared prefix. `j` stops below `first`'s length, so even
    // two identical names leave out at least the last character.
    for (int j = 0; j < first.length(); ++j)
        if (first.substring (0, j).equalsIgnoreCase (second.substring (0, j)))
            common = first.substring (0, j);

    // Names split only at a space: "Input 11" and "Input 12" share "Input ", not "Input 1".
    while (common.isNotEmpty() && ! juce::CharacterFunctions::isWhitespace (common.getLastCharacter()))
        common = common.dropLastCharacters (1);

    // Names with no shared word are joined whole: "Left 1" and "Right 1" give "Left 1 + Right 1".
    return first.trim() + " + " + second.substring (common.length()).trim();
}

//==============================================================================
AudioDeviceSettingsPanel::AudioDeviceSettingsPanel (juce::AudioIODeviceType& type, AudioDeviceSetupDetails& details,
                                                    bool hideAdvancedOptionsWithButton)
    : audioDeviceType (type),
      setupDetails (details)
{
    // The button is made only with this option; without it, `resized` treats the advanced settings
    // as always shown.
    if (hideAdvancedOptionsWithButton)
    {
        advancedSettingsButton = std::make_unique<juce::TextButton> (juce::translate ("Show advanced settings..."));
        addAndMakeVisible (*advancedSettingsButton);
        // The toggle state is what `toggleAdvancedSettings` and `resized` read to decide whether
        // to show the advanced rows.
        advancedSettingsButton->setClickingTogglesState (true);
        advancedSettingsButton->onClick = [this] { toggleAdvancedSettings(); };
    }

    // Scans before the first update, since the device boxes fill from `getDeviceNames`, which
    // needs a scan first.
    audioDeviceType.scanForDevices();
    // Registered here and removed in the destructor, so the manager's broadcasts reach this panel
    // only while it exists.
    getManager().addChangeListener (this);
}

AudioDeviceSettingsPanel::~AudioDeviceSettingsPanel()
{
    getManager().removeChangeListener (this);
}

void AudioDeviceSettingsPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateAllControls();
}

void AudioDeviceSettingsPanel::updateAllControls()
{
    updateOutputsComboBox();
    updateInputsComboBox();
    updateControlPanelButton();
    updateResetButton();

    // Channel lists and the rate and buffer boxes exist only while a device is open; without one
    // they are destroyed.
    if (auto* device = getManager().getCurrentAudioDevice())
    {
        updateChannelList (outputChannelSelector, outputChannelsLabel, ChannelSelectorListBox::outputChannelList, *device);
        updateChannelList (inputChannelSelector, inputChannelsLabel, ChannelSelectorListBox::inputChannelList, *device);
        updateSampleRateComboBox (device);
        updateBufferSizeComboBox (device);
    }
    else
    {
        removeDeviceControls();
    }

    // Runs `lookAndFeelChanged` on the panel and all its children, including the ones just
    // created.
    sendLookAndFeelChange();
    resized();

    // A starting height: the lowest child bottom plus 4. A last button ending at y 180 gives 184.
    int lowest = 0;

    for (auto* child : getChildren())
        lowest = juce::jmax (lowest, child->getBottom());

    // A size change lays the panel out again, which ends with the height of its column.
    setSize (getWidth(), lowest + 4);
}

void AudioDeviceSettingsPanel::removeDeviceControls()
{
    // Drops every control that exists only with an open device.
    inputChannelsLabel.reset();
    outputChannelsLabel.reset();
    sampleRateLabel.reset();
    bufferSizeLabel.reset();
    inputChannelSelector.reset();
    outputChannelSelector.reset();
    sampleRateBox.reset();
    bufferSizeBox.reset();

    // -1 is the id of the "no output" and "no input" items, so the boxes show no device without
    // calling `onChange`.
    if (outputDeviceBox != nullptr)
        outputDeviceBox->setSelectedId (-1, juce::dontSendNotification);

    if (inputDeviceBox != nullptr)
        inputDeviceBox->setSelectedId (-1, juce::dontSendNotification);
}

void AudioDeviceSettingsPanel::updateChannelList (std::unique_ptr<ChannelSelectorListBox>& list,
                                                  std::unique_ptr<juce::Label>& label,
                                                  ChannelSelectorListBox::BoxType type, juce::AudioIODevice& device)
{
    const auto isInput = type == ChannelSelectorListBox::inputChannelList;
    const auto minimum = isInput ? setupDetails.minInputChannels : setupDetails.minOutputChannels;
    const auto maximum = isInput ? setupDetails.maxInputChannels : setupDetails.maxOutputChannels;
    const auto numChannels = (isInput ? device.getInputChannelNames() : device.getOutputChannelNames()).size();

    // No list when this page allows no channels of this direction, or when the device has no more
    // channels than the minimum requires. With minimum 2 and a 2-channel device, there is nothing
    // to choose.
    if (maximum <= 0 || minimum >= numChannels)
    {
        label.reset();
        list.reset();
        return;
    }

    // Made on the first pass that has a device, then reused; later passes only refresh its names.
    if (list == nullptr)
    {
        list = std::make_unique<ChannelSelectorListBox> (setupDetails, type,
                                                         juce::translate (isInput ? "(no audio input channels found)"
                                                                                  : "(no audio output channels found)"));
        addAndMakeVisible (*list);
        label = attachedLabel (*list, juce::translate (isInput ? "Active input channels:" : "Active output channels:"));
        label->setJustificationType (juce::Justification::centredRight);
    }

    list->refresh();
}

//==============================================================================
void AudioDeviceSettingsPanel::updateOutputsComboBox()
{
    const auto separate = audioDeviceType.hasSeparateInputsAndOutputs();

    // An output box exists when outputs are allowed or when the type has a single combined device
    // list. In the combined case its label reads "Device:", and `updateConfig` uses it for both
    // directions.
    if (setupDetails.maxOutputChannels > 0 || ! separate)
    {
        if (outputDeviceBox == nullptr)
        {
            outputDeviceBox = std::make_unique<juce::ComboBox> (juce::String());
            outputDeviceBox->onChange = [this] { updateConfig (true, false, false, false); };
            addAndMakeVisible (*outputDeviceBox);
            outputDeviceLabel = attachedLabel (*outputDeviceBox, juce::translate (separate ? "Output:" : "Device:"));
        }

        // Refilling resets the selection to -1, so the current device is selected again below.
        addNamesToDeviceBox (*outputDeviceBox, false);
    }

    // Runs for a box left from an earlier pass too, so the box shows the device that is open now.
    if (outputDeviceBox != nullptr)
        selectCurrentDevice (*outputDeviceBox, false);
}

void AudioDeviceSettingsPanel::updateInputsComboBox()
{
    // Only types with separate input devices get an input box. The level meter is made together
    // with it, so `resized` can place both whenever the box exists.
    if (setupDetails.maxInputChannels > 0 && audioDeviceType.hasSeparateInputsAndOutputs())
    {
        if (inputDeviceBox == nullptr)
        {
            inputDeviceBox = std::make_unique<juce::ComboBox> (juce::String());
            inputDeviceBox->onChange = [this] { updateConfig (false, true, false, false); };
            addAndMakeVisible (*inputDeviceBox);
            inputDeviceLabel = attachedLabel (*inputDeviceBox, juce::translate ("Input:"));

            inputLevelMeter = std::make_unique<SimpleDeviceManagerInputLevelMeter> (getManager());
            addAndMakeVisible (*inputLevelMeter);
        }

        addNamesToDeviceBox (*inputDeviceBox, true);
    }

    if (inputDeviceBox != nullptr)
        selectCurrentDevice (*inputDeviceBox, true);
}

void AudioDeviceSettingsPanel::addNamesToDeviceBox (juce::ComboBox& box, bool isInputs)
{
    const auto names = audioDeviceType.getDeviceNames (isInputs);

    // Emptied silently and refilled. Device i gets id i + 1, since a combo box item id must not be
    // 0, and "no input" or "no output" takes -1. The box ends with -1 selected, which the caller
    // replaces.
    box.clear (juce::dontSendNotification);

    for (int i = 0; i < names.size(); ++i)
        box.addItem (names[i], i + 1);

    box.addItem (isInputs ? "no input" : "no output", -1);
    box.setSelectedId (-1, juce::dontSendNotification);
}

void AudioDeviceSettingsPanel::selectCurrentDevice (juce::ComboBox& box, bool isInput)
{
    // A negative index, given when no matching device is open, is used as the id unchanged and
    // selects the "no device" item; index 0 selects id 1.
    const auto index = audioDeviceType.getIndexOfDevice (getManager().getCurrentAudioDevice(), isInput);
    box.setSelectedId (index >= 0 ? index + 1 : index, juce::dontSendNotification);
}

//==============================================================================
void AudioDeviceSettingsPanel::emptyOrCreateBox (std::unique_ptr<juce::ComboBox>& box, std::unique_ptr<juce::Label>& label,
                                                 const juce::String& labelText)
{
    // The first call makes the box and its label and stops there. Later calls empty the box and
    // remove its `onChange`, which the caller sets again after selecting the current value.
    if (box == nullptr)
    {
        box = std::make_unique<juce::ComboBox>();
        addAndMakeVisible (*box);
        label = attachedLabel (*box, juce::translate (labelText));
        return;
    }

    // Emptied without a notification: one queued here would reach the restored onChange
    // and apply the rounded rate again, and a device whose rate is not a whole number
    // would then be reopened at every update.
    box->clear (juce::dontSendNotification);
    box->onChange = nullptr;
}

void AudioDeviceSettingsPanel::updateSampleRateComboBox (juce::AudioIODevice* device)
{
    emptyOrCreateBox (sampleRateBox, sampleRateLabel, "Sample rate:");

    // Rates become whole-hertz ids: 44100.0 gives 44100 and 47999.5 gives 48000.
    for (const auto rate : device->getAvailableSampleRates())
    {
        const auto id = roundToEven (rate);
        sampleRateBox->addItem (juce::String (id) + " Hz", id);
    }

    // Selected silently while `onChange` is still unset, so showing the current rate applies
    // nothing.
    sampleRateBox->setSelectedId (roundToEven (device->getCurrentSampleRate()), juce::dontSendNotification);
    // Set last, so later selections in the box apply the rate.
    sampleRateBox->onChange = [this] { updateConfig (false, false, true, false); };
}

void AudioDeviceSettingsPanel::updateBufferSizeComboBox (juce::AudioIODevice* device)
{
    emptyOrCreateBox (bufferSizeBox, bufferSizeLabel, "Audio buffer size:");

    auto rate = device->getCurrentSampleRate();

    // A device that reports a rate of 0 gets 48000 for the millisecond figures, so nothing is
    // divided by zero. 480 samples at 48000 Hz read "480 samples (10.0 ms)".
    if (rate == 0.0)
        rate = 48000.0;

    for (const auto size : device->getAvailableBufferSizes())
        bufferSizeBox->addItem (juce::String (size) + " samples (" + juce::String (size * 1000.0 / rate, 1) + " ms)", size);

    // The item ids are the buffer sizes in samples, so the current size selects its own item.
    bufferSizeBox->setSelectedId (device->getCurrentBufferSizeSamples(), juce::dontSendNotification);
    bufferSizeBox->onChange = [this] { updateConfig (false, false, false, true); };
}

//==============================================================================
void AudioDeviceSettingsPanel::updateControlPanelButton()
{
    // Rebuilt on every call: dropped, then made again only when the open device has its own
    // control panel.
    controlPanelButton.reset();

    auto* device = getManager().getCurrentAudioDevice();

    if (device != nullptr && device->hasControlPanel())
    {
        controlPanelButton = std::make_unique<juce::TextButton> (juce::translate ("Control Panel"),
                                                                 juce::translate ("Opens the device's own control panel"));
        addAndMakeVisible (*controlPanelButton);
        controlPanelButton->onClick = [this] { controlPanelClicked(); };
    }

    // Lays the panel out again, so the button row is added or removed.
    resized();
}

void AudioDeviceSettingsPanel::updateResetButton()
{
    auto* device = getManager().getCurrentAudioDevice();

    // Shown under the same condition as the control-panel button, but an existing reset button is
    // kept rather than rebuilt.
    if (device == nullptr || ! device->hasControlPanel())
    {
        resetDeviceButton.reset();
        return;
    }

    if (resetDeviceButton != nullptr)
        return;

    resetDeviceButton = std::make_unique<juce::TextButton> (juce::translate ("Reset Device"),
                                                            juce::translate ("Resets the audio interface - sometimes needed after "
                                                                             "changing a device's properties in its custom control panel"));
    addAndMakeVisible (*resetDeviceButton);
    resetDeviceButton->onClick = [this] { resetDevice(); };
    resized();
}

bool AudioDeviceSettingsPanel::showDeviceControlPanel()
{
    auto* device = getManager().getCurrentAudioDevice();

    // No device: nothing is shown, and `controlPanelClicked` does nothing.
    if (device == nullptr)
        return false;

    // Blocks the program's own windows while the device's panel is open.
    juce::Component blocker;
    // The blocker lives on the stack: it is modal exactly while `showControlPanel` runs and is
    // removed when this method returns.
    blocker.setOpaque (true);
    blocker.addToDesktop (0);
    blocker.enterModalState (true, nullptr, false);

    return device->showControlPanel();
}

void AudioDeviceSettingsPanel::controlPanelClicked()
{
    // Only a true result from the device's panel leads to a reset and brings this window back to
    // the front.
    if (! showDeviceControlPanel())
        return;

    resetDevice();
    getTopLevelComponent()->toFront (true);
}

void AudioDeviceSettingsPanel::resetDevice()
{
    // Warns the owner only when a device is open, then closes the device and restarts the last
    // one.
    if (setupDetails.beforeDeviceChange != nullptr && getManager().getCurrentAudioDevice() != nullptr)
        setupDetails.beforeDeviceChange();

    getManager().closeAudioDevice();
    getManager().restartLastAudioDevice();
}

void AudioDeviceSettingsPanel::toggleAdvancedSettings()
{
    // The click has already flipped the toggle state, so a lit button offers "Hide".
    advancedSettingsButton->setButtonText ((advancedSettingsButton->getToggleState() ? "Hide " : "Show ")
                                           + juce::String ("advanced settings..."));
    resized();
}

//==============================================================================
void AudioDeviceSettingsPanel::updateConfig (bool updateOutputDevice, bool updateInputDevice,
                                             bool updateSampleRate, bool updateBufferSize)
{
    // Starts from the current setup and changes only the part the flags name. The first true flag
    // decides, in the order devices, sample rate, buffer size.
    auto config = getManager().getAudioDeviceSetup();
    juce::String error;

    // The "no device" item, id -1, becomes an empty device name.
    const auto chosenName = [] (const juce::ComboBox& box)
    {
        return box.getSelectedId() < 0 ? juce::String() : box.getText();
    };

    if (updateOutputDevice || updateInputDevice)
    {
        if (outputDeviceBox != nullptr)
            config.outputDeviceName = chosenName (*outputDeviceBox);

        if (inputDeviceBox != nullptr)
            config.inputDeviceName = chosenName (*inputDeviceBox);

        // Types with one combined list use one device for both directions, so the input follows
        // the output box.
        if (! audioDeviceType.hasSeparateInputsAndOutputs())
            config.inputDeviceName = config.outputDeviceName;

        // The direction whose box changed falls back to its default channels.
        if (updateInputDevice)
            config.useDefaultInputChannels = true;
        else
            config.useDefaultOutputChannels = true;

        error = applySetup (setupDetails, config);

        // The boxes show the device that is open now, which need not be the one picked.
        if (inputDeviceBox != nullptr)
            selectCurrentDevice (*inputDeviceBox, true);

        if (outputDeviceBox != nullptr)
            selectCurrentDevice (*outputDeviceBox, false);

        // The new device may or may not have its own control panel, so the button is re-evaluated.
        updateControlPanelButton();
        resized();
    }
    else if (updateSampleRate)
    {
        // `getSelectedId` gives 0 when nothing is picked; in that case nothing is applied.
        if (sampleRateBox->getSelectedId() > 0)
        {
            // The id is the rate in hertz, rounded as it was when the box was filled.
            config.sampleRate = sampleRateBox->getSelectedId();
            error = applySetup (setupDetails, config);
        }
    }
    else if (updateBufferSize)
    {
        if (bufferSizeBox->getSelectedId() > 0)
        {
            // The id is the buffer size in samples.
            config.bufferSize = bufferSizeBox->getSelectedId();
            error = applySetup (setupDetails, config);
        }
    }

    // An error from any of the three paths is shown in a warning box that does not block.
    if (error.isNotEmpty())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                juce::translate ("Error when trying to open audio device!"),
                                                error);
}

//==============================================================================
void AudioDeviceSettingsPanel::resized()
{
    auto* selector = findParentComponentOfClass<VykAudioDeviceSelectorComponent>();

    // The row height comes from the enclosing selector; until the panel sits inside one, layout is
    // skipped and the height stays as it is.
    if (selector == nullptr)
        return;

    const auto h = selector->getItemHeight();
    // The gap is a quarter row: 24-pixel rows give 6-pixel gaps.
    const auto space = h / 4;
    // Controls sit in a column from 35% to 95% of the width, with their labels to its left; on a
    // 500-pixel panel the column starts at x 175 and is 300 wide. The 3000 is only a tall limit
    // that `removeFromTop` eats into, and the column's top after the last row gives the height.
    juce::Rectangle<int> column (proportionOfWidth (0.35f), 0, proportionOfWidth (0.6f), 3000);

    if (outputDeviceBox != nullptr)
    {
        outputDeviceBox->setBounds (column.removeFromTop (h));
        column.removeFromTop (space);
    }

    if (inputDeviceBox != nullptr)
    {
        auto row = column.removeFromTop (h);
        // The meter takes the row's right 50 pixels, and a gap separates it from the input box.
        inputLevelMeter->setBounds (row.removeFromRight (50));
        row.removeFromRight (space);
        inputDeviceBox->setBounds (row);
        column.removeFromTop (space);
    }

    layOutChannelList (outputChannelSelector.get(), outputChannelsLabel.get(), column, h);
    layOutChannelList (inputChannelSelector.get(), inputChannelsLabel.get(), column, h);

    // A double gap before the advanced part.
    column.removeFromTop (2 * space);

    // The toggle is placed only when both the rate and buffer boxes exist, that is, while a device
    // is open.
    if (advancedSettingsButton != nullptr && sampleRateBox != nullptr && bufferSizeBox != nullptr)
    {
        advancedSettingsButton->setBounds (column.removeFromTop (h));
        column.removeFromTop (space);
        advancedSettingsButton->changeWidthToFitText();
    }

    // Without the button, the advanced controls are always shown.
    const auto advancedSettingsVisible = advancedSettingsButton == nullptr || advancedSettingsButton->getToggleState();

    for (auto* box : { sampleRateBox.get(), bufferSizeBox.get() })
    {
        if (box == nullptr)
            continue;

        // Hidden boxes take no space in the column.
        box->setVisible (advancedSettingsVisible);

        if (advancedSettingsVisible)
        {
            box->setBounds (column.removeFromTop (h));
            column.removeFromTop (space);
        }
    }

    column.removeFromTop (space);

    if (controlPanelButton != nullptr || resetDeviceButton != nullptr)
    {
        // The row is taken even while its buttons hide behind the advanced toggle.
        auto row = column.removeFromTop (h);

        for (auto* button : { controlPanelButton.get(), resetDeviceButton.get() })
        {
            if (button == nullptr)
                continue;

            button->setVisible (advancedSettingsVisible);
            // Sets the button's height to one row and its width to fit the text.
            button->changeWidthToFitText (h);
            button->setBounds (row.removeFromLeft (button->getWidth()));
            row.removeFromLeft (space);
        }

        column.removeFromTop (space);
    }

    // The panel's height is wherever the column ended up.
    setSize (getWidth(), column.getY());
}

void AudioDeviceSettingsPanel::layOutChannelList (ChannelSelectorListBox* list, juce::Label* label,
                                                  juce::Rectangle<int>& column, int h)
{
    if (list == nullptr)
        return;

    // Rows are at most 22 pixels high.
    const auto rowHeight = juce::jmin (22, h);
    list->setRowHeight (rowHeight);

    // Shows between 2 and 100 / rowHeight rows. With 22-pixel rows, 3 channels give 3 rows, 9 give
    // 4, and 1 still gives 2.
    const auto rows = juce::jlimit (2, juce::jmax (2, maxChannelListHeight / rowHeight), list->getNumRows());
    list->setBounds (column.removeFromTop (rowHeight * rows + 2 * list->getOutlineThickness()));
    // The label runs from x 0 to the column's left edge and is centred on the list: a list at y 60
    // that is 88 high, with h 24, puts the label at y 92.
    label->setBounds (0, list->getY() + list->getHeight() / 2 - h / 2, column.getX(), h);
    column.removeFromTop (h / 4);
}

//==============================================================================
VykAudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::MidiInputSelectorComponentListBox (juce::AudioDeviceManager& m,
                                                                                                       const juce::String& noItems)
    : juce::ListBox ({}, nullptr),
      deviceManager (m),
      noItemsText (noItems)
{
    // The inputs are read before the list becomes its own model, so the first row count is
    // correct.
    updateDevices();
    setModel (this);
    setOutlineThickness (1);
}

void VykAudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::updateDevices()
{
    // Re-reads the system's MIDI inputs; the selector calls this on every update pass.
    midiInputs = juce::MidiInput::getAvailableDevices();
}

int VykAudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::getNumRows()
{
    return midiInputs.size();
}

int VykAudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::getBestHeight (int preferredHeight)
{
    const auto extra = 2 * getOutlineThickness();

    // At least two rows plus the outline, otherwise capped by the preferred height. With 22-pixel
    // rows, outline 1, 5 devices and a preferred height of 100: max(46, min(112, 100)) = 100.
    return juce::jmax (2 * getRowHeight() + extra,
                       juce::jmin (getNumRows() * getRowHeight() + extra, preferredHeight));
}

void VykAudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::paintListBoxItem (int row, juce::Graphics& g,
                                                                                          int width, int height,
                                                                                          bool rowIsSelected)
{
    if (! juce::isPositiveAndBelow (row, midiInputs.size()))
        return;

    // A selected row gets the highlight colour at 30% of its opacity.
    if (rowIsSelected)
        g.fillAll (findColour (juce::TextEditor::highlightColourId).withMultipliedAlpha (0.3f));

    const auto& input = midiInputs.getReference (row);
    // The enabled state is asked from the manager on each paint, so the ticks follow changes made
    // elsewhere.
    const auto on = deviceManager.isMidiInputDeviceEnabled (input.identifier);
    const auto t = getRowHeight();
    // The tick box is 75% of the row height, right-aligned in the tick column and centred
    // vertically. A 22-pixel row gives a 16.5-pixel box at x 5.5, y 2.75.
    const auto w = (float) height * 0.75f;

    getLookAndFeel().drawTickBox (g, *this, (float) t - w, ((float) height - w) * 0.5f, w, w, on, true, true, false);
    drawTextLayout (g, *this, input.name, { t + 5, 0, width - t - 5, height }, on);
}

void VykAudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::paintOverChildren (juce::Graphics& g)
{
    juce::ListBox::paintOverChildren (g);
    drawNoItemsText (g, *this, noItemsText);
}

void VykAudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    clickRow (*this, row, e);
}

void VykAudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    flipEnablement (row);
}

void VykAudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::returnKeyPressed (int row)
{
    flipEnablement (row);
}

void VykAudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::flipEnablement (int row)
{
    if (! juce::isPositiveAndBelow (row, midiInputs.size()))
        return;

    const auto& identifier = midiInputs.getReference (row).identifier;
    // Switches the device by its identifier, reading its current state from the manager first.
    deviceManager.setMidiInputDeviceEnabled (identifier, ! deviceManager.isMidiInputDeviceEnabled (identifier));
}

//==============================================================================
VykAudioDeviceSelectorComponent::VykAudioDeviceSelectorComponent (juce::AudioDeviceManager& m,
                                                                  int minInputs, int maxInputs,
                                                                  int minOutputs, int maxOutputs,
                                                                  bool showMidiInputOptions, bool showMidiOutputSelector,
                                                                  bool stereoPairs, bool hideAdvanced)
    : manager (m),
      minOutputChannels (minOutputs),
      maxOutputChannels (maxOutputs),
      minInputChannels (minInputs),
      maxInputChannels (maxInputs),
      showChannelsAsStereoPairs (stereoPairs),
      hideAdvancedOptionsWithButton (hideAdvanced)
{
    const auto& types = manager.getAvailableDeviceTypes();

    // The type box appears only when there is more than one type; type i has id i + 1, which
    // `deviceTypeChanged` turns back into an index.
    if (types.size() > 1)
    {
        deviceTypeBox = std::make_unique<juce::ComboBox> (juce::String());

        for (int i = 0; i < types.size(); ++i)
            deviceTypeBox->addItem (types.getUnchecked (i)->getTypeName(), i + 1);

        addAndMakeVisible (*deviceTypeBox);
        deviceTypeBox->onChange = [this] { deviceTypeChanged(); };

        deviceTypeLabel = std::make_unique<juce::Label> (juce::String(), juce::translate ("Audio device type:"));
        deviceTypeLabel->setJustificationType (juce::Justification::centredRight);
        deviceTypeLabel->attachToComponent (deviceTypeBox.get(), true);
    }

    if (showMidiInputOptions)
    {
        // Only the inner text is translated; the brackets are added around it.
        midiInputList = std::make_unique<MidiInputSelectorComponentListBox> (manager, "(" + juce::translate ("No MIDI inputs available") + ")");
        addAndMakeVisible (*midiInputList);

        midiInputLabel = std::make_unique<juce::Label> (juce::String(), juce::translate ("Active MIDI inputs:"));
        midiInputLabel->setJustificationType (juce::Justification::topRight);
        midiInputLabel->attachToComponent (midiInputList.get(), true);

        // The Bluetooth button is added only where the pairing dialogue is available.
        if (juce::BluetoothMidiDevicePairingDialogue::isAvailable())
        {
            bluetoothButton = std::make_unique<juce::TextButton> (juce::translate ("Bluetooth MIDI"),
                                                                  juce::translate ("Scan for bluetooth MIDI devices"));
            addAndMakeVisible (*bluetoothButton);
            bluetoothButton->onClick = [this] { bluetoothClicked(); };
        }
    }

    if (showMidiOutputSelector)
    {
        midiOutputBox = std::make_unique<juce::ComboBox> (juce::String());
        addAndMakeVisible (*midiOutputBox);
        midiOutputBox->onChange = [this] { updateMidiOutput(); };

        midiOutputLabel = std::make_unique<juce::Label> ("lm", juce::translate ("MIDI Output:"));
        midiOutputLabel->attachToComponent (midiOutputBox.get(), true);
    }

    // Listens to the manager and also refreshes every second, so the MIDI device lists are re-read
    // even when the manager broadcasts nothing.
    manager.addChangeListener (this);
    updateAllControls();
    startTimer (1000);
}

VykAudioDeviceSelectorComponent::~VykAudioDeviceSelectorComponent()
{
    manager.removeChangeListener (this);
}

void VykAudioDeviceSelectorComponent::timerCallback()
{
    updateAllControls();
}

void VykAudioDeviceSelectorComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateAllControls();
}

//==============================================================================
void VykAudioDeviceSelectorComponent::updateAllControls()
{
    // The manager's current type is shown silently, so the box does not call `deviceTypeChanged`
    // back.
    if (deviceTypeBox != nullptr)
        deviceTypeBox->setText (manager.getCurrentAudioDeviceType(), juce::dontSendNotification);

    // The panel is rebuilt only when there is none or the manager's type differs from the one it
    // was built for.
    if (settingsPanel == nullptr || settingsPanelType != manager.getCurrentAudioDeviceType())
        updateSettingsPanel();

    if (midiInputList != nullptr)
    {
        midiInputList->updateDevices();
        midiInputList->updateContent();
        midiInputList->repaint();
    }

    if (midiOutputBox != nullptr)
        updateMidiOutputBox();

    resized();
}

void VykAudioDeviceSelectorComponent::updateSettingsPanel()
{
    // Recorded first, so later passes compare against it. The old panel is destroyed before the
    // new one is made, and its destructor unregisters it from the manager.
    settingsPanelType = manager.getCurrentAudioDeviceType();
    settingsPanel.reset();

    const auto& types = manager.getAvailableDeviceTypes();
    // Without a type box, the first type is used; otherwise the box's selection is used, which
    // `updateAllControls` has just set to the current type.
    const auto index = deviceTypeBox != nullptr ? deviceTypeBox->getSelectedId() - 1 : 0;

    // Without a type to show, no panel: the next pass tries again.
    if (! juce::isPositiveAndBelow (index, types.size()) || types[index] == nullptr)
        return;

    AudioDeviceSetupDetails details;
    details.manager = &manager;
    details.minInputChannels = minInputChannels;
    details.maxInputChannels = maxInputChannels;
    details.minOutputChannels = minOutputChannels;
    details.maxOutputChannels = maxOutputChannels;
    details.useStereoPairs = showChannelsAsStereoPairs;
    // Warnings from the panel reach `onDeviceAboutToChange` through this selector.
    details.beforeDeviceChange = [this] { tellDeviceAboutToChange(); };

    settingsPanel = std::make_unique<AudioDeviceSettingsPanel> (*types[index], details, hideAdvancedOptionsWithButton);
    addAndMakeVisible (*settingsPanel);
    // Filled at once, so the panel has its height before the selector's next layout.
    settingsPanel->updateAllControls();
}

void VykAudioDeviceSelectorComponent::updateMidiOutputBox()
{
    // Nothing selected after the clear; its notification, like the selection below, arrives later.
    midiOutputBox->clear (juce::sendNotificationAsync);
    // The device list is kept, so the box ids can be mapped back to identifiers.
    midiOutputDevices = juce::MidiOutput::getAvailableDevices();

    // "None" has id -1, and device i gets id i + 1, the index that `updateMidiOutput` subtracts.
    midiOutputBox->addItem ("<< " + juce::translate ("None") + " >>", -1);
    midiOutputBox->addSeparator();

    const auto defaultOutput = manager.getDefaultMidiOutputIdentifier();

    // Both notifications are asynchronous: updateMidiOutput then applies the final
    // selection once, which clears the default when it is no longer listed.
    for (int i = 0; i < midiOutputDevices.size(); ++i)
    {
        midiOutputBox->addItem (midiOutputDevices[i].name, i + 1);

        if (defaultOutput.isNotEmpty() && defaultOutput == midiOutputDevices[i].identifier)
            midiOutputBox->setSelectedId (i + 1, juce::sendNotificationAsync);
    }
}

void VykAudioDeviceSelectorComponent::updateMidiOutput()
{
    const auto id = midiOutputBox->getSelectedId();

    // Every other id clears the default output: -1 for None, and 0 when nothing is selected.
    if (id >= 1 && id <= midiOutputDevices.size())
        manager.setDefaultMidiOutputDevice (midiOutputDevices[id - 1].identifier);
    else
        manager.setDefaultMidiOutputDevice ({});
}

void VykAudioDeviceSelectorComponent::deviceTypeChanged()
{
    const auto& types = manager.getAvailableDeviceTypes();
    const auto index = deviceTypeBox->getSelectedId() - 1;

    // A selection outside the type list does nothing.
    if (! juce::isPositiveAndBelow (index, types.size()) || types[index] == nullptr)
        return;

    // The old panel goes before the type changes, so it is no longer listening while the manager
    // switches.
    settingsPanel.reset();

    // Warns only when the type really changes and a device is open.
    if (types[index]->getTypeName() != manager.getCurrentAudioDeviceType() && manager.getCurrentAudioDevice() != nullptr)
        tellDeviceAboutToChange();

    manager.setCurrentAudioDeviceType (types[index]->getTypeName(), true);
    // With the panel gone, this pass builds a new one for the new type.
    updateAllControls();
}

void VykAudioDeviceSelectorComponent::tellDeviceAboutToChange()
{
    // With no callback set, nothing is told.
    if (onDeviceAboutToChange != nullptr)
        onDeviceAboutToChange();
}

void VykAudioDeviceSelectorComponent::bluetoothClicked()
{
    // A permission answered only later opens the window on the next click.
    if (! juce::RuntimePermissions::isGranted (juce::RuntimePermissions::bluetoothMidi))
        juce::RuntimePermissions::request (juce::RuntimePermissions::bluetoothMidi, [] (bool) {});

    if (juce::RuntimePermissions::isGranted (juce::RuntimePermissions::bluetoothMidi))
        juce::BluetoothMidiDevicePairingDialogue::open();
}

//==============================================================================
void VykAudioDeviceSelectorComponent::resized()
{
    // Uses the same 35% / 60% column as the panel. The panel itself spans the full width, because
    // its labels sit to the left of its column.
    const auto x = proportionOfWidth (0.35f);
    const auto w = proportionOfWidth (0.6f);
    const auto space = itemHeight / 4;
    juce::Rectangle<int> column (x, 15, w, 3000);

    if (deviceTypeBox != nullptr)
    {
        deviceTypeBox->setBounds (column.removeFromTop (itemHeight));
        column.removeFromTop (3 * space);
    }

    if (settingsPanel != nullptr)
    {
        // The panel lays itself out first, which sets its height, and that height is then reserved
        // here.
        settingsPanel->resized();
        const auto panelArea = column.removeFromTop (settingsPanel->getHeight());
        settingsPanel->setBounds (0, panelArea.getY(), getWidth(), panelArea.getHeight());
        column.removeFromTop (space);
    }

    if (midiInputList != nullptr)
    {
        midiInputList->setRowHeight (juce::jmin (22, itemHeight));
        // The MIDI list is at most 8 rows of items high, and never goes past the space left after
        // one more row and a gap. With 24-pixel items that is at most 192.
        const auto preferred = juce::jmin (8 * itemHeight, getHeight() - column.getY() - space - itemHeight);
        midiInputList->setBounds (column.removeFromTop (midiInputList->getBestHeight (preferred)));
        column.removeFromTop (space);
    }

    if (bluetoothButton != nullptr)
    {
        // The Bluetooth button is a fixed 24 pixels high.
        bluetoothButton->setBounds (column.removeFromTop (24));
        column.removeFromTop (space);
    }

    if (midiOutputBox != nullptr)
        midiOutputBox->setBounds (column.removeFromTop (itemHeight));

    // A blank row is left at the bottom.
    column.removeFromTop (itemHeight);

    // A new height lays the selector out once more, until a pass finds it unchanged.
    setSize (getWidth(), column.getY());
}
