/*
 * Checks where the audio device selector and its settings panel place their controls, for the
 * Audio page's arguments and for others. Each test builds a test manager from device specs, makes
 * a selector and reads its controls through Access. Most tests compare one string that layoutOf
 * builds from the visible controls' bounds and the panel height. The last tests check the viewport
 * that holds the selector on the page and the channel rules of the page's arguments.
 */
#include "AudioSetup.h"
#include "SelectorFixture.h"

namespace
{
    /** The visible controls of a panel with their bounds, in layout order, and its height. */
    juce::String layoutOf (AudioDeviceSettingsPanel& panel)
    {
        // A snapshot of the panel's control pointers; any of them may be null when the panel did
        // not create that control.
        const auto c = Access::controls (panel);
        juce::StringArray parts;

        // Skips null and hidden controls alike, so a name missing from an expected string may mean
        // either case.
        const auto add = [&] (const char* name, juce::Component* component)
        {
            if (component != nullptr && component->isVisible())
                parts.add (juce::String (name) + " " + describe (component->getBounds()));
        };

        // The order of these calls, not the controls' y positions, sets the order of the string,
        // so expected strings must follow it.
        add ("output", c.outputDeviceBox);
        add ("input", c.inputDeviceBox);
        add ("meter", c.inputLevelMeter);
        add ("outputChannels", c.outputChannelSelector);
        add ("outputChannelsLabel", c.outputChannelsLabel);
        add ("inputChannels", c.inputChannelSelector);
        add ("inputChannelsLabel", c.inputChannelsLabel);
        add ("rate", c.sampleRateBox);
        add ("buffer", c.bufferSizeBox);
        // The height is always the last part, so even a panel with only the input row ends with
        // it, as in "height 48" (24 for the row plus 24).
        parts.add ("height " + juce::String (panel.getHeight()));
        return parts.joinIntoString ("; ");
    }

    struct PanelLayout
    {
        const char* name;
        // Any negative value also gives a device with no inputs, because jmax in the test raises
        // it to 0 for the spec.
        int numInputs;              // -1: no device open
        juce::String layout;
    };

    void PrintTo (const PanelLayout& c, std::ostream* s)    { *s << c.name; }

    const juce::String inputRow = "input 175,0,244,24; meter 425,0,50,24; ";
}

//==============================================================================
// The Audio page's selector, 500 wide: the column starts at 0.35 of the width (175) and
// takes 0.6 of it (300); rows of 24 with 6 between; channel lists of at least two and at
// most four rows of 22.
class PanelLayoutOnTheAudioPage  : public testing::TestWithParam<PanelLayout> {};

TEST_P (PanelLayoutOnTheAudioPage, PlacesEveryRowAndTakesTheHeightOfItsContent)
{
    const auto& c = GetParam();
    // For NoDevice, jmax turns -1 into 0, so the manager still has one device, one with no input
    // channels.
    auto manager = makeTestManager ({ deviceWithInputs ("Device", juce::jmax (0, c.numInputs)) });

    if (c.numInputs < 0)
    {
        // Opening an input with no name leaves the panel with no open device; the empty text means
        // the manager reported no error.
        ASSERT_EQ (manager->openInput ({}), "");
    }

    auto selector = makeSelector (*manager);
    auto* panel = Access::panel (*selector);
    ASSERT_NE (panel, nullptr);

    EXPECT_EQ (layoutOf (*panel), c.layout);
    // With one device type there is no type row, so the panel sits at the selector's top margin of
    // 15.
    EXPECT_EQ (panel->getBounds().getY(), 15) << "one device type: no type box above the panel";
    // Margins of 45 in all around the panel: 15 above it and 30 below.
    EXPECT_EQ (selector->getHeight(), panel->getHeight() + 45);
    EXPECT_EQ (Access::deviceTypeBox (*selector), nullptr);
    EXPECT_EQ (Access::deviceTypeLabel (*selector), nullptr);
}

// Worked example, TwoInputs: the list starts at 24 + 6 = 30 and has two rows of 22, so 44. Its
// label is centred on it: 30 + (44 - 24) / 2 = 40. The rate box comes 18 below the list, at 74 +
// 18 = 92, then the buffer box at 122. The height is the buffer box's bottom (146) plus 12, so
// 158. One input still takes two rows, and nine are capped at four (88).
INSTANTIATE_TEST_SUITE_P (Devices, PanelLayoutOnTheAudioPage, testing::Values (
    PanelLayout { "NoDevice", -1, inputRow + "height 48" },
    PanelLayout { "OneInputTakesTwoRows", 1, inputRow + "inputChannels 175,30,300,44; inputChannelsLabel 0,40,175,24; "
                                                        "rate 175,92,300,24; buffer 175,122,300,24; height 158" },
    PanelLayout { "TwoInputs", 2, inputRow + "inputChannels 175,30,300,44; inputChannelsLabel 0,40,175,24; "
                                             "rate 175,92,300,24; buffer 175,122,300,24; height 158" },
    PanelLayout { "ThreeInputs", 3, inputRow + "inputChannels 175,30,300,66; inputChannelsLabel 0,51,175,24; "
                                               "rate 175,114,300,24; buffer 175,144,300,24; height 180" },
    PanelLayout { "FourInputs", 4, inputRow + "inputChannels 175,30,300,88; inputChannelsLabel 0,62,175,24; "
                                              "rate 175,136,300,24; buffer 175,166,300,24; height 202" },
    PanelLayout { "NineInputsScrollInFourRows", 9, inputRow + "inputChannels 175,30,300,88; inputChannelsLabel 0,62,175,24; "
                                                              "rate 175,136,300,24; buffer 175,166,300,24; height 202" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST (PanelLayout, OutputsAboveInputsWhenTheSelectorAsksForOutputs)
{
    // The spec's third argument gives the device its outputs, which the selector shows only
    // because of withOutputs.
    auto manager = makeTestManager ({ deviceWithInputs ("Device", 2, 2) });
    // BigInteger (3) sets bits 0 and 1, so the first two channels are on.
    ASSERT_EQ (manager->openInputAndOutput ("Device", juce::BigInteger (3)), "");

    auto selector = makeSelector (*manager, withOutputs (2));

    // Rows of 24 with 6 between put the input row at 30 and the output list at 60. The input list
    // starts 6 below the output list (104 + 6 = 110), and the rate box starts 18 below the input
    // list (154 + 18 = 172).
    EXPECT_EQ (layoutOf (*Access::panel (*selector)),
               "output 175,0,300,24; input 175,30,244,24; meter 425,30,50,24; "
               "outputChannels 175,60,300,44; outputChannelsLabel 0,70,175,24; "
               "inputChannels 175,110,300,44; inputChannelsLabel 0,120,175,24; "
               "rate 175,172,300,24; buffer 175,202,300,24; height 238");
    EXPECT_EQ (Access::controls (*selector).outputDeviceLabel->getText(), "Output:");
    EXPECT_EQ (Access::controls (*selector).outputChannelsLabel->getText(), "Active output channels:");
}

TEST (PanelLayout, OneBoxLabelledDeviceForATypeWithoutSeparateInputsAndOutputs)
{
    // The false argument makes a type that has no separate input and output devices, so the
    // selector shows one "Device:" box.
    auto manager = makeTestManager ({ deviceWithInputs ("Both", 2, 2), deviceWithInputs ("Other", 2) }, false);
    auto selector = makeSelector (*manager);
    const auto c = Access::controls (*selector);

    ASSERT_NE (c.outputDeviceBox, nullptr) << "shown although the page asks for no outputs";
    EXPECT_EQ (c.inputDeviceBox, nullptr);
    EXPECT_EQ (c.inputLevelMeter, nullptr);
    EXPECT_EQ (c.outputDeviceLabel->getText(), "Device:");
    // Ids 1 and 2 are the devices and -1 is the no-device entry; the first device is selected.
    EXPECT_EQ (describeBox (*c.outputDeviceBox), "1:Both, 2:Other, -1:no output | selected 1");
    EXPECT_EQ (layoutOf (*Access::panel (*selector)),
               "output 175,0,300,24; inputChannels 175,30,300,44; inputChannelsLabel 0,40,175,24; "
               "rate 175,92,300,24; buffer 175,122,300,24; height 158");

    // A choice there names both sides.
    c.outputDeviceBox->setSelectedId (2, juce::sendNotificationSync);
    // One selection in the single box sets both the input and the output device name of the setup.
    EXPECT_EQ (manager->getAudioDeviceSetup().inputDeviceName, "Other");
    EXPECT_EQ (manager->getAudioDeviceSetup().outputDeviceName, "Other");
}

TEST (PanelLayout, NoChannelListWhenTheDeviceHasNoMoreChannelsThanTheMinimum)
{
    auto manager = makeTestManager ({ deviceWithInputs ("Mono", 1) });
    SelectorArguments arguments;
    // With a minimum of one and a device of only one channel, there is nothing to choose, so no
    // list or label is made.
    arguments.minInputs = 1;
    auto selector = makeSelector (*manager, arguments);
    const auto c = Access::controls (*selector);

    EXPECT_EQ (c.inputChannelSelector, nullptr);
    EXPECT_EQ (c.inputChannelsLabel, nullptr);
    // Without a list, the rate box sits 18 below the input row: 24 + 18 = 42.
    EXPECT_EQ (layoutOf (*Access::panel (*selector)), inputRow + "rate 175,42,300,24; buffer 175,72,300,24; height 108");
}

TEST (PanelLayout, TheAdvancedToggleHidesRatesAndBuffersButKeepsTheDeviceButtonRow)
{
    auto manager = makeTestManager ({ withControlPanel (deviceWithInputs ("Device", 2)) });
    SelectorArguments arguments;
    arguments.hideAdvanced = true;
    auto selector = makeSelector (*manager, arguments);
    auto* panel = Access::panel (*selector);
    const auto c = Access::controls (*panel);

    ASSERT_NE (c.advancedSettingsButton, nullptr);
    EXPECT_EQ (c.advancedSettingsButton->getButtonText(), "Show advanced settings...");
    EXPECT_FALSE (c.sampleRateBox->isVisible());
    EXPECT_FALSE (c.sampleRateLabel->isVisible());
    EXPECT_FALSE (c.bufferSizeBox->isVisible());
    EXPECT_FALSE (c.controlPanelButton->isVisible());
    EXPECT_FALSE (c.resetDeviceButton->isVisible());

    // Toggle at 92, then the hidden boxes take nothing, then a reserved row of buttons.
    EXPECT_EQ (c.advancedSettingsButton->getPosition(), juce::Point<int> (175, 92));
    // 92 + 24 is the toggle's bottom, then 6 + 6, a reserved button row of 24, and 6 more: 158 in
    // all.
    EXPECT_EQ (panel->getHeight(), 92 + 24 + 6 + 6 + 24 + 6);

    c.advancedSettingsButton->triggerClick();
    // The click relays out the panel asynchronously, so the loop runs before anything is read.
    runLoopFor (20);
    EXPECT_EQ (c.advancedSettingsButton->getButtonText(), "Hide advanced settings...");
    EXPECT_TRUE (c.sampleRateBox->isVisible());
    EXPECT_TRUE (c.sampleRateLabel->isVisible());
    EXPECT_TRUE (c.controlPanelButton->isVisible());
    // Shown again, the rate box takes the row below the toggle: 92 + 30 = 122. The button row is
    // at 152 + 24 + 12 = 188.
    EXPECT_EQ (c.sampleRateBox->getY(), 122);
    EXPECT_EQ (c.bufferSizeBox->getY(), 152);
    EXPECT_EQ (c.controlPanelButton->getY(), 188);
    EXPECT_EQ (panel->getHeight(), 188 + 24 + 6);

    c.advancedSettingsButton->triggerClick();
    runLoopFor (20);
    EXPECT_EQ (c.advancedSettingsButton->getButtonText(), "Show advanced settings...");
    EXPECT_FALSE (c.bufferSizeBox->isVisible());

    // With no device the toggle is not placed again and keeps where it was.
    const auto toggleBounds = c.advancedSettingsButton->getBounds();
    ASSERT_EQ (manager->openInput ({}), "");
    // Closing the input rebuilds the panel's controls later, so the test waits for the rate box to
    // be gone before comparing bounds.
    runLoopUntil ([&] { return Access::controls (*panel).sampleRateBox == nullptr; });
    EXPECT_EQ (c.advancedSettingsButton->getBounds(), toggleBounds);
}

TEST (PanelLayout, ADeviceWithAControlPanelShowsBothButtonsInOneRow)
{
    auto manager = makeTestManager ({ withControlPanel (deviceWithInputs ("Device", 2)) });
    auto selector = makeSelector (*manager);
    auto* panel = Access::panel (*selector);
    const auto c = Access::controls (*panel);

    ASSERT_NE (c.controlPanelButton, nullptr);
    ASSERT_NE (c.resetDeviceButton, nullptr);
    EXPECT_EQ (c.controlPanelButton->getButtonText(), "Control Panel");
    EXPECT_EQ (c.controlPanelButton->getTooltip(), "Opens the device's own control panel");
    EXPECT_EQ (c.resetDeviceButton->getButtonText(), "Reset Device");

    // Below the buffer size (122 + 24 + 6) and one more space.
    EXPECT_EQ (c.controlPanelButton->getBounds().withWidth (0), juce::Rectangle<int> (175, 158, 0, 24));
    EXPECT_EQ (c.resetDeviceButton->getBounds().withWidth (0),
               juce::Rectangle<int> (c.controlPanelButton->getRight() + 6, 158, 0, 24));
    EXPECT_EQ (c.controlPanelButton->getWidth(), c.controlPanelButton->getBestWidthForHeight (24));
    // The panel ends one gap of 6 below the button row.
    EXPECT_EQ (panel->getHeight(), 158 + 24 + 6);
}

//==============================================================================
TEST (SelectorLayout, WithoutAnyDeviceTypeOnlyItsOwnMarginsRemain)
{
    TestDeviceManager manager;
    auto selector = makeSelector (manager);

    EXPECT_EQ (Access::panel (*selector), nullptr);
    EXPECT_EQ (Access::deviceTypeBox (*selector), nullptr);
    EXPECT_EQ (selector->getNumChildComponents(), 0);
    // With no device type the selector has no children at all and keeps only its margins, 39 high.
    EXPECT_EQ (selector->getHeight(), 39);
}

TEST (SelectorLayout, TwoDeviceTypesPutTheTypeBoxAboveThePanel)
{
    auto managerOfTwoTypes = makeTestManagerOfTypes ({ { "First", { deviceWithInputs ("A", 2) } },
                                                       { "Second", { deviceWithInputs ("B", 3) } } });
    auto& manager = *managerOfTwoTypes;
    auto selector = makeSelector (manager);

    auto* box = Access::deviceTypeBox (*selector);
    ASSERT_NE (box, nullptr);
    // Ids start at 1 in the order the types were given, and the first type is selected.
    EXPECT_EQ (describeBox (*box), "1:First, 2:Second | selected 1");
    EXPECT_EQ (describe (box->getBounds()), "175,15,300,24");
    EXPECT_EQ (Access::deviceTypeLabel (*selector)->getText(), "Audio device type:");
    EXPECT_EQ (Access::deviceTypeLabel (*selector)->getJustificationType(), juce::Justification::centredRight);
    EXPECT_EQ (Access::deviceTypeLabel (*selector)->getParentComponent(), selector.get());

    auto* panel = Access::panel (*selector);
    // The type box row is 24 high with 18 below it, so the panel moves from 15 to 57.
    EXPECT_EQ (panel->getY(), 15 + 24 + 18);
    // The extra 42 over the one-type case of 45 is that same type row: 24 + 18.
    EXPECT_EQ (selector->getHeight(), panel->getHeight() + 87);
}

TEST (SelectorLayout, MidiOptionsAddTheirListAndOutputBoxBelowThePanel)
{
    auto manager = makeTestManager ({ deviceWithInputs ("Device", 2) });
    SelectorArguments arguments;
    arguments.midiInputs = true;
    arguments.midiOutput = true;
    auto selector = makeSelector (*manager, arguments);
    // The selector's timer is stopped before the list's inputs are replaced by hand below.
    Access::stopTimer (*selector);

    auto* list = Access::midiInputList (*selector);
    auto* box = Access::midiOutputBox (*selector);
    ASSERT_NE (list, nullptr);
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (Access::bluetoothButton (*selector), nullptr) << "no Bluetooth MIDI pairing on this system";
    EXPECT_EQ (Access::midiInputLabel (*selector)->getText(), "Active MIDI inputs:");
    EXPECT_EQ (Access::midiInputLabel (*selector)->getJustificationType(), juce::Justification::topRight);
    EXPECT_EQ (Access::midiOutputLabel (*selector)->getText(), "MIDI Output:");
    EXPECT_EQ (Access::midiOutputLabel (*selector)->getName(), "lm");

    // Panel 158 at 15; the list of two empty rows and its outline; the box; a last row.
    ASSERT_EQ (juce::MidiInput::getAvailableDevices().size(), 0);
    // y 179 is the panel's bottom (15 + 158) plus 6. Height 46 is two rows of 22 plus its outline.
    EXPECT_EQ (describe (list->getBounds()), "175,179,300,46");
    EXPECT_EQ (describe (box->getBounds()), "175,231,300,24");
    // The output box's bottom (231 + 24 = 255) plus a last row of 24.
    EXPECT_EQ (selector->getHeight(), 279);

    // More inputs than fit: the list grows with the selector until it holds eight rows of
    // the item height, and the passes end there.
    for (int i = 0; i < 12; ++i)
        Access::midiInputs (*list).add ({ "MIDI " + juce::String (i), "id" + juce::String (i) });

    // resized is called directly so the selector lays out again with the twelve added inputs.
    selector->resized();
    EXPECT_EQ (list->getHeight(), 8 * 24);
    // The list starts at 179 and is 192 high; then come the 6 gap, the output box and the last
    // row: 425 in all.
    EXPECT_EQ (selector->getHeight(), 179 + 192 + 6 + 24 + 24);
}

//==============================================================================
TEST (AudioPageLayout, TheSelectorFillsThePageWidthAndScrollsOnlyVertically)
{
    auto manager = makeTestManager ({ deviceWithInputs ("Two", 2), deviceWithInputs ("Six", 6) });
    manager->openInput ("Two");
    AudioSetup page (*manager);
    // The page is 220 high, so a selector taller than that must scroll.
    page.setBounds (0, 0, 500, 220);

    auto& selector = *page.selector;
    auto& viewport = page.viewport;
    EXPECT_EQ (viewport.getViewedComponent(), &selector);
    // Panel height 158 plus the selector's margins of 45.
    EXPECT_EQ (selector.getBounds(), juce::Rectangle<int> (0, 0, 500, 158 + 45));
    EXPECT_FALSE (viewport.getVerticalScrollBar().isVisible());

    // A device with more channels makes the selector taller than the page: the bar shows.
    ASSERT_EQ (manager->openInput ("Six"), "");
    // A six-input device gives four list rows, a 202 high panel and a 247 high selector, which is
    // more than 220, so the scroll bar appears.
    ASSERT_TRUE (runLoopUntil ([&] { return selector.getHeight() == 202 + 45; })) << selector.getHeight();
    EXPECT_EQ (selector.getWidth(), 500) << "the bar covers the selector's right edge";
    EXPECT_TRUE (viewport.getVerticalScrollBar().isVisible());
    EXPECT_EQ (viewport.getScrollBarThickness(), 12);
    EXPECT_EQ (viewport.getVerticalScrollBar().getWidth(), 12);
    EXPECT_EQ (viewport.getVerticalScrollBar().getX(), 500 - 12);

    // Even at 120 wide the selector takes the page's width, so no horizontal bar ever shows.
    for (const int width : { 120, 300, 500, 1200 })
    {
        page.setSize (width, 220);
        EXPECT_FALSE (viewport.getHorizontalScrollBar().isVisible()) << width;
        EXPECT_EQ (selector.getWidth(), width);
    }
}

//==============================================================================
namespace
{
    juce::String channelsOn (juce::AudioDeviceManager& manager)
    {
        // The count of set bits in the setup's input channel mask, as text such as "2 on".
        return juce::String (manager.getAudioDeviceSetup().inputChannels.countNumberOfSetBits()) + " on";
    }
}

// The page's nine arguments as the selector shows them: inputs only, one channel a row, no
// MIDI, nothing behind a toggle, and any number of input channels from none up to 256.
TEST (AudioPageArguments, InputsOnlyOneByOneWithoutMidiOrAToggle)
{
    // The device has eight inputs and two outputs; the page asks only for inputs.
    auto manager = makeTestManager ({ deviceWithInputs ("Eight", 8, 2) });
    ASSERT_EQ (manager->openInput ("Eight"), "");
    AudioSetup page (*manager);
    page.setBounds (0, 0, 500, 300);
    auto& selector = *page.selector;
    auto* panel = Access::panel (selector);
    ASSERT_NE (panel, nullptr);

    const auto& details = Access::details (*panel);
    EXPECT_EQ (details.manager, manager.get());
    EXPECT_EQ (details.minInputChannels, 0);
    // 256 is the most input channels the page lets the selector switch on.
    EXPECT_EQ (details.maxInputChannels, 256);
    EXPECT_EQ (details.minOutputChannels, 0);
    EXPECT_EQ (details.maxOutputChannels, 0);
    EXPECT_FALSE (details.useStereoPairs);

    const auto c = Access::controls (*panel);
    EXPECT_EQ (c.outputDeviceBox, nullptr) << "no outputs offered, though the device has two";
    EXPECT_EQ (c.outputChannelSelector, nullptr);
    ASSERT_NE (c.inputChannelSelector, nullptr);
    EXPECT_EQ (Access::channelNames (*c.inputChannelSelector).joinIntoString (", "),
               "Input 1, Input 2, Input 3, Input 4, Input 5, Input 6, Input 7, Input 8") << "one row a channel";

    EXPECT_EQ (c.advancedSettingsButton, nullptr);
    ASSERT_NE (c.sampleRateBox, nullptr);
    EXPECT_TRUE (c.sampleRateBox->isVisible());
    EXPECT_TRUE (c.bufferSizeBox->isVisible());

    EXPECT_EQ (Access::midiInputList (selector), nullptr);
    EXPECT_EQ (Access::midiInputLabel (selector), nullptr);
    EXPECT_EQ (Access::bluetoothButton (selector), nullptr);
    EXPECT_EQ (Access::midiOutputBox (selector), nullptr);
    EXPECT_EQ (Access::midiOutputLabel (selector), nullptr);
}

TEST (AudioPageArguments, TheOnlyChannelOfADeviceIsListedAndCanBeSwitchedOff)
{
    auto manager = makeTestManager ({ deviceWithInputs ("Mono", 1) });
    AudioSetup page (*manager);
    page.setBounds (0, 0, 500, 300);
    auto* list = Access::controls (*page.selector).inputChannelSelector;
    ASSERT_NE (list, nullptr) << "no minimum: one channel is more than it";
    ASSERT_EQ (list->getNumRows(), 1);
    ASSERT_EQ (channelsOn (*manager), "1 on");

    // The page sets no minimum, so the only channel can go off and leave none on.
    list->flipEnablement (0);
    EXPECT_EQ (channelsOn (*manager), "0 on");
}

// The manager's defaults turn on the first 256 channels of a wider device. At 256 a channel
// switched on takes another's place; below, one is added.
TEST (AudioPageArguments, UpTo256InputChannelsAreOn)
{
    auto manager = makeTestManager ({ deviceWithInputs ("Wide", 260) });
    AudioSetup page (*manager);
    page.setBounds (0, 0, 500, 300);
    auto* list = Access::controls (*page.selector).inputChannelSelector;
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->getNumRows(), 260);
    // The device has 260 channels, but only the first 256 are on by default.
    ASSERT_EQ (channelsOn (*manager), "256 on");

    // Channel 259 is switched on while 256 are on, so channel 0 goes off and the count stays at
    // 256.
    list->flipEnablement (259);
    EXPECT_EQ (channelsOn (*manager), "256 on");
    EXPECT_TRUE (manager->getAudioDeviceSetup().inputChannels[259]);
    EXPECT_FALSE (manager->getAudioDeviceSetup().inputChannels[0]) << "the lowest channel made room";

    list->flipEnablement (259);
    // Switching channel 259 off again just drops the count to 255.
    EXPECT_EQ (channelsOn (*manager), "255 on");

    // With 255 on there is room for one, so channel 258 is added and no channel, including channel
    // 1, goes off.
    list->flipEnablement (258);
    EXPECT_EQ (channelsOn (*manager), "256 on");
    EXPECT_TRUE (manager->getAudioDeviceSetup().inputChannels[1]) << "room for one more: nothing made room";
}
