/*
 * Tests of the audio device selector and its settings panel, run against a manager of test
 * devices. Each test builds the manager from device specs, makes a selector and reaches its inner
 * controls through the Access helpers. It then drives boxes, buttons or the manager and checks the
 * manager's setup or what the boxes list. describeBox gives a box as "id:text, … | selected id".
 * The panel refills after the manager broadcasts and on a timer, so some checks first run the
 * message loop with runLoopFor or runLoopUntil.
 */
#include "SelectorFixture.h"

namespace
{
    /** What the rate and buffer-size boxes list for a device. */
    struct RateCase
    {
        const char* name;
        juce::Array<double> rates;
        juce::Array<int> bufferSizes;
        // Left empty, the device reports whichever rate the fixture gives it by default; the case
        // at zero sets it to 0.0 to check the odd rate.
        std::optional<double> reportedRate;
        // May be a size missing from bufferSizes; the box then selects nothing, shown as "selected
        // 0".
        int defaultBufferSize;
        // The describeBox string expected of the rate box; bufferBox is the same for the buffer
        // box.
        const char* rateBox;
        const char* bufferBox;
    };

    // GoogleTest finds this PrintTo by argument-dependent lookup, so a failure names the case
    // instead of dumping its bytes.
    void PrintTo (const RateCase& c, std::ostream* s)   { *s << c.name; }

    // Starts from a two-input device and overwrites its rates, sizes, reported rate and default
    // size with the case's own.
    TestDeviceSpec deviceOffering (const RateCase& c)
    {
        auto spec = deviceWithInputs ("Device", 2);
        spec.sampleRates = c.rates;
        spec.bufferSizes = c.bufferSizes;
        spec.reportedRate = c.reportedRate;
        spec.defaultBufferSize = c.defaultBufferSize;
        return spec;
    }

    // The name the manager's setup holds for its input side, which is empty once "no input" is
    // picked.
    juce::String inputNameOf (juce::AudioDeviceManager& manager)
    {
        return manager.getAudioDeviceSetup().inputDeviceName;
    }
}

//==============================================================================
class RateAndBufferBoxes  : public testing::TestWithParam<RateCase> {};

// Each buffer item reads as samples over the selected rate: 256 / 44100 gives 5.8 ms and 480 /
// 48000 gives 10.0 ms. When the selected rate is 0, the cases expect the sizes to be worked out at
// 48000, so 512 shows 10.7 ms.
TEST_P (RateAndBufferBoxes, ListWhatTheDeviceOffersAndSelectWhatItRuns)
{
    const auto& c = GetParam();
    auto manager = makeTestManager ({ deviceOffering (c) });
    auto selector = makeSelector (*manager);
    const auto controls = Access::controls (*selector);

    EXPECT_EQ (describeBox (*controls.sampleRateBox), c.rateBox);
    EXPECT_EQ (describeBox (*controls.bufferSizeBox), c.bufferBox);
    EXPECT_EQ (controls.sampleRateLabel->getText(), "Sample rate:");
    EXPECT_EQ (controls.bufferSizeLabel->getText(), "Audio buffer size:");
}

// The name lambda makes each case's name the test's name, so every name must be a valid identifier
// and unique.
INSTANTIATE_TEST_SUITE_P (Devices, RateAndBufferBoxes, testing::Values (
    RateCase { "WholeRates", { 44100.0, 48000.0 }, { 256, 480, 512 }, {}, 512,
               "44100:44100 Hz, 48000:48000 Hz | selected 44100",
               "256:256 samples (5.8 ms), 480:480 samples (10.9 ms), 512:512 samples (11.6 ms) | selected 512" },
    RateCase { "AtFortyEightKilohertz", { 48000.0 }, { 480, 512 }, {}, 480,
               "48000:48000 Hz | selected 48000",
               "480:480 samples (10.0 ms), 512:512 samples (10.7 ms) | selected 480" },
    RateCase { "FractionalRatesShowAsTheNearestWholeNumberHalvesToEven", { 22050.5, 44099.5, 47999.6 }, { 512 }, {}, 512,
               "22050:22050 Hz, 44100:44100 Hz, 48000:48000 Hz | selected 48000",
               "512:512 samples (10.7 ms) | selected 512" },
    RateCase { "ACurrentRateOfZeroWorksBuffersOutAt48k", { 44100.0 }, { 512 }, 0.0, 512,
               "44100:44100 Hz | selected 0",
               "512:512 samples (10.7 ms) | selected 512" },
    RateCase { "ACurrentSizeThatIsNotListedSelectsNothing", { 44100.0 }, { 256, 512 }, {}, 300,
               "44100:44100 Hz | selected 44100",
               "256:256 samples (5.8 ms), 512:512 samples (11.6 ms) | selected 0" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST (RateAndBufferChoice, ARateOrSizePickedInItsBoxReopensTheDeviceWithIt)
{
    // The list holds 47999.6, so the box's item for that rate is 48000.
    auto spec = deviceWithInputs ("Device", 2);
    spec.sampleRates = { 44100.0, 47999.6 };
    auto manager = makeTestManager ({ spec });
    auto selector = makeSelector (*manager);

    // The device reported an odd rate when its list was read and a whole one since:
    // the box's rounded rate is what the manager is asked for.
    manager->currentTestDevice()->inputSide.sampleRates = { 44100.0, 48000.0 };
    // The device now lists 48000 exactly, and lastOpenedRate shows the rounded id was passed on as
    // the rate, not the listed 47999.6.
    Access::controls (*selector).sampleRateBox->setSelectedId (48000, juce::sendNotificationSync);
    EXPECT_EQ (manager->currentTestDevice()->lastOpenedRate, 48000.0);
    EXPECT_EQ (manager->getAudioDeviceSetup().sampleRate, 48000.0);

    // Reopening the device refills the buffer box later, so the test waits for the new box to
    // settle on 512 before picking from it.
    ASSERT_TRUE (runLoopUntil ([&] { return Access::controls (*selector).bufferSizeBox->getSelectedId() == 512; }));
    Access::controls (*selector).bufferSizeBox->setSelectedId (256, juce::sendNotificationSync);
    // A new buffer size reopens the device with only the size changed; the rate and the input
    // device stay as they were.
    EXPECT_EQ (manager->getAudioDeviceSetup().bufferSize, 256);
    EXPECT_EQ (manager->getAudioDeviceSetup().sampleRate, 48000.0) << "the rate stays";
    EXPECT_EQ (inputNameOf (*manager), "Device");
}

// Every update of the panel refills the boxes. A rate that is not a whole number must not
// make the refill apply the box's rounded rate and so reopen the device again and again.
TEST (RateAndBufferChoice, ADeviceRunningAtAnOddRateIsOpenedOnceAndLeftAlone)
{
    // 44099.6 rounds to the item id 44100, which differs from the running rate; the loop below
    // checks that this difference alone never reopens the device.
    auto spec = deviceWithInputs ("Device", 2);
    spec.sampleRates = { 44099.6 };
    auto manager = makeTestManager ({ spec });
    auto selector = makeSelector (*manager);
    auto* device = manager->currentTestDevice();
    // One open, made when the manager was created; any later open would raise this count.
    ASSERT_EQ (device->numOpens, 1);

    for (int i = 0; i < 3; ++i)
    {
        // Each broadcast makes the panel update and refill its boxes; the 50 ms loop lets that
        // update run before the next one.
        manager->sendChangeMessage();
        runLoopFor (50);
    }

    // The same device object and still one open, so no refill set the rounded rate on the device.
    EXPECT_EQ (manager->currentTestDevice(), device);
    EXPECT_EQ (device->numOpens, 1);
    EXPECT_EQ (Access::controls (*selector).sampleRateBox->getSelectedId(), 44100);
}

//==============================================================================
TEST (DeviceBoxes, TheInputBoxListsTheDevicesAndHandsTheChoiceToTheManager)
{
    // Devices get ids from 1 in the order given, and "no input" is id -1.
    auto manager = makeTestManager ({ deviceWithInputs ("A", 2), deviceWithInputs ("B", 3) });
    auto selector = makeSelector (*manager);
    auto* panel = Access::panel (*selector);
    auto& box = *Access::controls (*panel).inputDeviceBox;

    EXPECT_EQ (describeBox (box), "1:A, 2:B, -1:no input | selected 1");
    EXPECT_EQ (Access::controls (*panel).inputDeviceLabel->getText(), "Input:");
    // The selector was made without outputs, so no output box exists at all.
    EXPECT_EQ (Access::controls (*panel).outputDeviceBox, nullptr) << "the page asks for no outputs";

    box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (inputNameOf (*manager), "B");
    EXPECT_TRUE (manager->getAudioDeviceSetup().useDefaultInputChannels);
    // B has three inputs, and the channel list is rebuilt only after the change is handled, hence
    // the wait.
    ASSERT_TRUE (runLoopUntil ([&] { return Access::controls (*panel).inputChannelSelector->getNumRows() == 3; }));

    // "no input" hands the empty name on; only the boxes, their labels and the meter stay.
    box.setSelectedId (-1, juce::sendNotificationSync);
    // With no input device and no outputs, the manager has no device open.
    EXPECT_EQ (manager->getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (inputNameOf (*manager), "");
    // The rate box goes away when the panel rebuilds, which marks that the rebuild has finished.
    ASSERT_TRUE (runLoopUntil ([&] { return Access::controls (*panel).sampleRateBox == nullptr; }));

    const auto c = Access::controls (*panel);
    EXPECT_EQ (c.inputChannelSelector, nullptr);
    EXPECT_EQ (c.inputChannelsLabel, nullptr);
    EXPECT_EQ (c.bufferSizeBox, nullptr);
    EXPECT_EQ (c.sampleRateLabel, nullptr);
    EXPECT_NE (c.inputLevelMeter, nullptr);
    EXPECT_EQ (box.getSelectedId(), -1);
    // The count covers every child, so any extra control left behind would fail here.
    EXPECT_EQ (panel->getNumChildComponents(), 3) << "box, label and meter";
}

TEST (DeviceBoxes, PickingNoOutputHandsTheEmptyOutputNameOn)
{
    auto manager = makeTestManager ({ deviceWithInputs ("Device", 2, 2) });
    ASSERT_EQ (manager->openInputAndOutput ("Device", juce::BigInteger (3)), "");

    // withOutputs(2) makes the page show the output box that the input-only tests leave out.
    auto selector = makeSelector (*manager, withOutputs (2));
    auto& box = *Access::controls (*selector).outputDeviceBox;
    EXPECT_EQ (describeBox (box), "1:Device, -1:no output | selected 1");

    // Output id -1 clears only the output name; the input name is checked below to stay "Device".
    box.setSelectedId (-1, juce::sendNotificationSync);
    EXPECT_EQ (manager->getAudioDeviceSetup().outputDeviceName, "");
    EXPECT_EQ (inputNameOf (*manager), "Device") << "the input side stays";
}

// A device picked in a box opens with the default channels of that side, whatever was chosen
// for the last one; the other side keeps the channels chosen for it. JUCE's default is as many
// channels as were on before, from the first one.
TEST (DeviceBoxes, ADevicePickedInTheInputBoxGetsItsDefaultInputs)
{
    auto manager = makeTestManager ({ deviceWithInputs ("A", 4), deviceWithInputs ("B", 4) });
    auto setup = manager->getAudioDeviceSetup();
    setup.useDefaultInputChannels = false;
    // 8 is binary 1000, the fourth channel alone, which A has.
    setup.inputChannels = 8;
    ASSERT_EQ (manager->setAudioDeviceSetup (setup, true), "");

    auto selector = makeSelector (*manager);
    Access::controls (*selector).inputDeviceBox->setSelectedId (2, juce::sendNotificationSync);

    EXPECT_EQ (inputNameOf (*manager), "B");
    EXPECT_TRUE (manager->getAudioDeviceSetup().useDefaultInputChannels);
    // One channel was on before, so B gets one channel from its first: bits "1", not A's "1000".
    EXPECT_EQ (manager->getAudioDeviceSetup().inputChannels.toString (2), "1") << "not A's fourth channel";
}

TEST (DeviceBoxes, ADevicePickedInTheOutputBoxGetsItsDefaultOutputsAndTheInputsStay)
{
    auto manager = makeTestManager ({ deviceWithInputs ("A", 2, 2), deviceWithInputs ("B", 2, 2) });
    ASSERT_EQ (manager->openInputAndOutput ("A", juce::BigInteger (2)), "");
    auto setup = manager->getAudioDeviceSetup();
    setup.useDefaultInputChannels = false;
    // 2 is binary 10, the second input alone.
    setup.inputChannels = 2;
    ASSERT_EQ (manager->setAudioDeviceSetup (setup, true), "");

    auto selector = makeSelector (*manager, withOutputs (2));
    Access::controls (*selector).outputDeviceBox->setSelectedId (2, juce::sendNotificationSync);

    const auto after = manager->getAudioDeviceSetup();
    EXPECT_EQ (after.outputDeviceName, "B");
    EXPECT_TRUE (after.useDefaultOutputChannels);
    // The output side drops to default: one output from the first, binary "1".
    EXPECT_EQ (after.outputChannels.toString (2), "1") << "not A's second output";
    EXPECT_EQ (after.inputDeviceName, "A");
    EXPECT_FALSE (after.useDefaultInputChannels);
    // The input side keeps both its explicit flag and its bits "10".
    EXPECT_EQ (after.inputChannels.toString (2), "10") << "the inputs chosen stay";
}

TEST (DeviceBoxes, ASecondBroadcastRefreshesTheControlsAndKeepsTheirObjects)
{
    auto manager = makeTestManager ({ withControlPanel (deviceWithInputs ("Device", 2)) });
    auto selector = makeSelector (*manager);
    auto* panel = Access::panel (*selector);
    const auto before = Access::controls (*panel);

    // SafePointers turn null when their component is deleted, which tells a kept control from one
    // made anew.
    juce::Component::SafePointer<juce::Component> inputBox (before.inputDeviceBox), list (before.inputChannelSelector),
                                                  reset (before.resetDeviceButton), controlPanel (before.controlPanelButton);

    // A channel switched off elsewhere shows once the manager broadcasts.
    auto setup = manager->getAudioDeviceSetup();
    setup.useDefaultInputChannels = false;
    // Bit 1 is the second input; after the broadcast the list must show it off.
    setup.inputChannels.clearBit (1);
    ASSERT_EQ (manager->setAudioDeviceSetup (setup, true), "");
    // The manager broadcasts asynchronously, so the panel only refreshes once the loop runs.
    runLoopFor (30);

    const auto after = Access::controls (*panel);
    EXPECT_EQ (inputBox.getComponent(), after.inputDeviceBox);
    EXPECT_EQ (list.getComponent(), after.inputChannelSelector);
    EXPECT_EQ (reset.getComponent(), after.resetDeviceButton);
    // Unlike the other controls, this button is deleted and made again at each refresh, so its old
    // pointer is null.
    EXPECT_EQ (controlPanel.getComponent(), nullptr) << "the Control Panel button is made anew";
    EXPECT_NE (after.controlPanelButton, nullptr);
    EXPECT_EQ (after.sampleRateBox->getNumItems(), 2);
    // The refresh must not turn the cleared channel back on.
    EXPECT_FALSE (manager->getAudioDeviceSetup().inputChannels[1]);
}

//==============================================================================
TEST (DeviceTypes, ChoosingTheOtherTypeReplacesThePanelAndChangesTheManagersType)
{
    auto managerOfTwoTypes = makeTestManagerOfTypes ({ { "First", { deviceWithInputs ("A", 2) } },
                                                       { "Second", { deviceWithInputs ("B", 3) } } });
    // Item ids follow the order the types are given: First is 1 and Second is 2.
    auto& manager = *managerOfTwoTypes;

    // With a device open JUCE waits one and a half seconds for it to settle before a switch.
    ASSERT_EQ (manager.openInput ({}), "");
    auto selector = makeSelector (manager);
    // Held by SafePointer so the test can see the panel deleted when the type changes.
    juce::Component::SafePointer<AudioDeviceSettingsPanel> firstPanel (Access::panel (*selector));
    auto& typeBox = *Access::deviceTypeBox (*selector);

    // The current type again: the box sends nothing, nothing changes.
    typeBox.setSelectedId (1, juce::sendNotificationSync);
    // Picking the current id again fires no change, so the same panel stays.
    EXPECT_EQ (firstPanel.getComponent(), Access::panel (*selector));

    typeBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "Second");
    // A new type deletes the old panel and builds one for the new type's devices.
    EXPECT_EQ (firstPanel.getComponent(), nullptr);
    ASSERT_NE (Access::panel (*selector), nullptr);
    EXPECT_EQ (describeBox (*Access::controls (*selector).inputDeviceBox), "1:B, -1:no input | selected 1");

    // A type set elsewhere shows at the next rebuild, with a panel of its own.
    ASSERT_EQ (manager.openInput ({}), "");
    // This change bypasses the box, so only the rebuild after the manager's change makes the box
    // show it.
    manager.setCurrentAudioDeviceType ("First", true);
    ASSERT_TRUE (runLoopUntil ([&] { return typeBox.getSelectedId() == 1; }));
    EXPECT_EQ (describeBox (*Access::controls (*selector).inputDeviceBox), "1:A, -1:no input | selected 1");
}

TEST (DeviceTypes, ATypeNameThatMatchesNoItemBuildsNoPanelUntilItDoes)
{
    auto managerOfTwoTypes = makeTestManagerOfTypes ({ { "First", {} }, { "Second", {} } });
    auto& manager = *managerOfTwoTypes;
    // Neither type has devices, so the manager sets no current type.
    ASSERT_EQ (manager.getCurrentAudioDeviceType(), "") << "no type has devices";

    auto selector = makeSelector (manager);
    // An empty type name matches no item, so the box selects nothing and no panel is built.
    EXPECT_EQ (Access::deviceTypeBox (*selector)->getSelectedId(), 0);
    EXPECT_EQ (Access::panel (*selector), nullptr);
    // With no panel the selector's height is only the fixed parts above it, summed here term by
    // term.
    EXPECT_EQ (selector->getHeight(), 15 + 24 + 18 + 24);

    Access::deviceTypeBox (*selector)->setSelectedId (2, juce::sendNotificationSync);
    ASSERT_NE (Access::panel (*selector), nullptr);
    // The panel now exists for Second; it has no devices, so only "no input" is listed and
    // selected.
    EXPECT_EQ (describeBox (*Access::controls (*selector).inputDeviceBox), "-1:no input | selected -1");
}

//==============================================================================
TEST (MidiOutputBox, StartsWithNoneAndPickingItClearsTheDefaultOutput)
{
    auto manager = makeTestManager ({ deviceWithInputs ("Device", 2) });
    SelectorArguments arguments;
    arguments.midiOutput = true;
    auto selector = makeSelector (*manager, arguments);
    auto& box = *Access::midiOutputBox (*selector);

    // Without this precondition the item list below would differ, so the test stops instead of
    // failing on the wrong thing.
    ASSERT_EQ (juce::MidiOutput::getAvailableDevices().size(), 0) << "this system has no MIDI outputs";
    EXPECT_EQ (describeBox (box), "-1:<< None >> | selected 0") << "nothing selected without a default output";
    // One selectable item; the separator is not counted, as the walk below shows.
    ASSERT_EQ (box.getNumItems(), 1);

    // The separator follows the first item.
    juce::PopupMenu::MenuItemIterator items (*box.getRootMenu());
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().itemID, -1);
    ASSERT_TRUE (items.next());
    EXPECT_TRUE (items.getItem().isSeparator);

    box.setSelectedId (-1, juce::sendNotificationSync);
    // Picking None gives the manager an empty default MIDI output identifier.
    EXPECT_EQ (manager->getDefaultMidiOutputIdentifier(), "");

    // The once-a-second rebuild starts again from the system's outputs.
    selector->updateAllControls();
    runLoopFor (20);
    EXPECT_EQ (describeBox (box), "-1:<< None >> | selected 0");
}

TEST (MidiInputList, ShowsTheSystemsInputsAndItsEmptyText)
{
    auto manager = makeTestManager ({ deviceWithInputs ("Device", 2) });
    MidiInputList list (*manager, "(No MIDI inputs available)");

    // The list reads the system's MIDI inputs when it is built.
    EXPECT_EQ (list.getNumRows(), juce::MidiInput::getAvailableDevices().size());
    EXPECT_EQ (list.getOutlineThickness(), 1);

    list.setRowHeight (22);
    // With one-pixel outlines the best height is rows × row height + 2, and at least two rows: 2 ×
    // 22 + 2 = 46.
    EXPECT_EQ (list.getBestHeight (500), 2 * 22 + 2) << "two rows at least";

    for (int i = 0; i < 5; ++i)
        Access::midiInputs (list).add ({ "In " + juce::String (i), "in" + juce::String (i) });

    // Five rows: 5 × 22 + 2 = 112, within the 500 allowed.
    EXPECT_EQ (list.getBestHeight (500), 5 * 22 + 2);
    // The height asked for caps the result, here 70 below 112.
    EXPECT_EQ (list.getBestHeight (70), 70);
}

//==============================================================================
// Between the manager's broadcasts the selector still rebuilds once a second, so what changed
// without a word, such as the system's MIDI inputs, shows within about a second.
TEST (SelectorTimer, RebuildsOnceASecondWithoutABroadcast)
{
    auto managerOfTwoTypes = makeTestManagerOfTypes ({ { "First", { deviceWithInputs ("A", 2) } },
                                                       { "Second", { deviceWithInputs ("B", 2) } } });
    SelectorArguments arguments;
    arguments.midiInputs = true;
    auto selector = makeSelector (*managerOfTwoTypes, arguments);
    // 1000 ms, the once-a-second rebuild.
    EXPECT_EQ (Access::timerInterval (*selector), 1000);

    // The broadcasts of the set-up are through before the test changes anything.
    runLoopFor (100);

    auto& typeBox = *Access::deviceTypeBox (*selector);
    auto& midiList = *Access::midiInputList (*selector);
    const juce::MidiDeviceInfo gone { "Gone", "gone-id" };
    // dontSendNotification moves the box without telling the manager, so the manager stays on
    // First.
    typeBox.setSelectedId (2, juce::dontSendNotification);
    // A fake input the system doesn't have; a rebuild that reads the system's list again drops it.
    Access::midiInputs (midiList).add (gone);

    // A second, and a generous margin for a loaded machine.
    EXPECT_TRUE (runLoopUntil ([&] { return ! Access::midiInputs (midiList).contains (gone); }, 3000))
        << "the MIDI inputs were not read again";
    // The same rebuild sets the type box from the manager's type again.
    EXPECT_EQ (typeBox.getSelectedId(), 1) << "the type box shows the manager's type again";
}

//==============================================================================
// The page tells its owner before a choice closes or changes the open device, so that the
// clock stands on the screen before a close that may wait for long (a wedged JACK server).
TEST (DeviceChoice, EveryChoiceThatClosesTheOpenDeviceIsToldBeforeTheCloseAndNoOtherIs)
{
    // closes says whether the choice should close the open device and tell the owner.
    struct Case { const char* description; std::function<void (VykAudioDeviceSelectorComponent&)> choose; bool closes; };

    const Case cases[] {
        { "no input",            [] (auto& s) { Access::controls (s).inputDeviceBox->setSelectedId (-1, juce::sendNotificationSync); }, true },
        { "another device",      [] (auto& s) { Access::controls (s).inputDeviceBox->setSelectedId (2, juce::sendNotificationSync); }, true },
        { "a channel on",        [] (auto& s) { Access::controls (s).inputChannelSelector->flipEnablement (1); }, true },
        { "another rate",        [] (auto& s) { Access::controls (s).sampleRateBox->setSelectedId (48000, juce::sendNotificationSync); }, true },
        { "the reset button",    [] (auto& s) { Access::controls (s).resetDeviceButton->triggerClick(); }, true },
        { "another type",        [] (auto& s) { Access::deviceTypeBox (s)->setSelectedId (2, juce::sendNotificationSync); }, true },
        { "the same device",     [] (auto& s) { Access::controls (s).inputDeviceBox->onChange(); }, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // Counters start fresh for each case, as each case builds its own manager and selector.
        int told = 0, closes = 0, toldBeforeEachClose = 0;

        // With a control panel, so that the page offers its reset button.
        auto first = withControlPanel (deviceWithInputs ("A", 2), [] { return true; });
        // At each close, the notice count must be at least the close count; otherwise that close
        // was not told first.
        first.whileClosing = [&] { ++closes; toldBeforeEachClose += told >= closes ? 1 : 0; };
        auto managerOfTwoTypes = makeTestManagerOfTypes ({ { "First", { first, deviceWithInputs ("B", 2) } },
                                                           { "Second", { deviceWithInputs ("C", 2) } } });
        ASSERT_EQ (managerOfTwoTypes->openInput ("A"), "");

        auto selector = makeSelector (*managerOfTwoTypes);
        selector->onDeviceAboutToChange = [&] { ++told; };
        ASSERT_NE (Access::panel (*selector), nullptr);

        c.choose (*selector);
        // Changes that the panel completes asynchronously get 50 ms to reach their close.
        runLoopFor (50);

        EXPECT_EQ (told > 0, c.closes) << told << " times told";
        EXPECT_EQ (closes > 0, c.closes) << closes << " closes";
        // Equal only if every close was told first.
        EXPECT_EQ (toldBeforeEachClose, closes) << "a close came before the owner was told";
    }
}
