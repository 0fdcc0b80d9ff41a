#include <algorithm>
#include <cmath>
#include "SelectorFixture.h"

namespace
{
    /** Puts a component on the screen for as long as it lives. */
    struct OnScreen
    {
        explicit OnScreen (juce::Component& c)  : component (c)
        {
            component.addToDesktop (0);
            component.setVisible (true);
        }

        ~OnScreen()     { component.removeFromDesktop(); }

        juce::Component& component;
    };

    /** Mouse clicks as the window system hands them to JUCE, through the component's window. */
    class Mouse
    {
    public:
        void click (juce::Component& target, juce::Point<int> position, int numClicks = 1)
        {
            auto* peer = target.getPeer();
            ASSERT_NE (peer, nullptr);
            const auto inPeer = peer->globalToLocal (target.localPointToGlobal (position).toFloat());

            for (int i = 0; i < numClicks; ++i)
            {
                send (*peer, inPeer, juce::ModifierKeys::leftButtonModifier);
                send (*peer, inPeer, 0);
            }

            // Far enough apart that the next click starts a gesture of its own.
            time += 5000;
        }

    private:
        void send (juce::ComponentPeer& peer, juce::Point<float> position, int buttons)
        {
            peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys (buttons),
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                   time += 20);
        }

        // One clock for every test in the process: a click must never seem to come
        // before the last one, or JUCE would count them as one double-click.
        static inline juce::int64 time = juce::Time::currentTimeMillis();
    };

    /** Counts the manager's change broadcasts. */
    struct BroadcastCounter  : public juce::ChangeListener
    {
        explicit BroadcastCounter (juce::ChangeBroadcaster& b)  : broadcaster (b)    { broadcaster.addChangeListener (this); }
        ~BroadcastCounter() override                                                { broadcaster.removeChangeListener (this); }

        void changeListenerCallback (juce::ChangeBroadcaster*) override             { ++count; }

        juce::ChangeBroadcaster& broadcaster;
        int count = 0;
    };

    juce::AlertWindow* openAlert()
    {
        return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    }

    /** The texts of the alert's labels and buttons, in child order. */
    juce::StringArray textsOf (juce::Component& alert)
    {
        juce::StringArray texts;

        for (auto* child : alert.getChildren())
        {
            if (auto* label = dynamic_cast<juce::Label*> (child))
                texts.add (label->getText());
            else if (auto* button = dynamic_cast<juce::Button*> (child))
                texts.add (button->getButtonText());
        }

        return texts;
    }
}

//==============================================================================
// A row of either list: a click in its tick column switches it, a click right of the column
// only selects it, a double-click anywhere switches it, and Return switches the selected row.
struct ListGesture
{
    const char* name;
    bool midi;
    int x;              // relative to the tick column's right edge, t
    int numClicks;
    bool thenReturn;
    bool switches;
};

void PrintTo (const ListGesture& g, std::ostream* s)    { *s << g.name; }

class ListClicks  : public testing::TestWithParam<ListGesture>
{
protected:
    ListClicks()
    {
        for (const auto* name : { "Keys", "Pads" })
            midiInputs.add ({ name, juce::String (name) + "-id" });
    }

    /** The list's second row, and a probe for whether it was switched. */
    juce::ListBox& makeList (bool midi)
    {
        if (midi)
        {
            auto midiList = std::make_unique<MidiInputList> (*manager, "none");
            Access::midiInputs (*midiList) = midiInputs;
            list = std::move (midiList);
        }
        else
        {
            AudioDeviceSetupDetails details;
            details.manager = manager.get();
            details.maxInputChannels = 256;
            list = std::make_unique<ChannelList> (details, ChannelList::inputChannelList, "none");
        }

        list->updateContent();
        list->setRowHeight (22);
        list->setBounds (100, 100, 300, 50);
        return *list;
    }

    /** A channel row switches a channel; a MIDI row asks the manager to enable its input, which
        this system cannot open, so only the manager's broadcast shows the attempt. */
    bool rowWasSwitched (bool midi, int broadcastsBefore)
    {
        runLoopFor (30);
        return midi ? counter.count > broadcastsBefore
                    : ! manager->getAudioDeviceSetup().inputChannels[1];
    }

    std::unique_ptr<TestDeviceManager> manager = makeTestManager ({ deviceWithInputs ("Device", 2) });
    BroadcastCounter counter { *manager };
    juce::Array<juce::MidiDeviceInfo> midiInputs;
    std::unique_ptr<juce::ListBox> list;
    Mouse mouse;
};

TEST_P (ListClicks, SwitchOnlyWhereTheyShould)
{
    const auto& g = GetParam();
    auto& l = makeList (g.midi);
    OnScreen onScreen (l);
    runLoopFor (30);
    ASSERT_TRUE (manager->getAudioDeviceSetup().inputChannels[1]);

    // The MIDI list's outline moves its rows a pixel in; x is taken within the row.
    const auto row = l.getRowPosition (1, true);
    const auto before = counter.count;
    mouse.click (l, { row.getX() + l.getRowHeight() + g.x, row.getCentreY() }, g.numClicks);

    if (g.thenReturn)
        l.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

    EXPECT_TRUE (l.isRowSelected (1)) << "a click selects its row";
    EXPECT_EQ (rowWasSwitched (g.midi, before), g.switches);
}

INSTANTIATE_TEST_SUITE_P (Gestures, ListClicks, testing::Values (
    ListGesture { "ChannelClickInTheTickColumn",     false, -1, 1, false, true },
    ListGesture { "ChannelClickRightOfTheColumn",    false,  0, 1, false, false },
    ListGesture { "ChannelDoubleClickOnTheName",     false, 60, 2, false, true },
    ListGesture { "ChannelReturnOnTheSelectedRow",   false, 60, 1, true,  true },
    ListGesture { "MidiClickInTheTickColumn",        true,  -1, 1, false, true },
    ListGesture { "MidiClickRightOfTheColumn",       true,   0, 1, false, false },
    ListGesture { "MidiDoubleClickOnTheName",        true,  60, 2, false, true },
    ListGesture { "MidiReturnOnTheSelectedRow",      true,  60, 1, true,  true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
struct OpenFailure
{
    const char* name;
    std::function<void (TestDeviceSpec&)> configure;
    std::function<void (const DeviceSelectorTestAccess::PanelControls&)> choose;
    const char* message;
};

void PrintTo (const OpenFailure& f, std::ostream* s)    { *s << f.name; }

class OpenFailures  : public testing::TestWithParam<OpenFailure> {};

TEST_P (OpenFailures, ShowTheManagersTextInAnAlertAndLeaveWhatTheManagerHas)
{
    const auto& f = GetParam();
    auto spec = deviceWithInputs ("Device", 2);
    auto busy = deviceWithInputs ("Busy", 2);
    busy.openError = "Busy is in use by another program";
    f.configure (spec);
    auto manager = makeTestManager ({ spec, busy });
    auto selector = makeSelector (*manager);
    OnScreen onScreen (*selector);

    f.choose (Access::controls (*selector));

    ASSERT_TRUE (runLoopUntil ([] { return openAlert() != nullptr; })) << "no alert";
    auto* alert = openAlert();
    EXPECT_EQ (alert->getName(), "Error when trying to open audio device!");
    const auto texts = textsOf (*alert).joinIntoString (" | ");
    EXPECT_TRUE (texts.contains (f.message)) << texts;
    EXPECT_TRUE (texts.endsWith ("| OK")) << texts;

    // The manager closed the device it could not open; the boxes say so.
    EXPECT_EQ (manager->getCurrentAudioDevice(), nullptr);
    ASSERT_TRUE (runLoopUntil ([&] { return Access::controls (*selector).sampleRateBox == nullptr; }));
    EXPECT_EQ (Access::controls (*selector).inputDeviceBox->getSelectedId(), -1);

    alert->exitModalState (0);
    EXPECT_TRUE (runLoopUntil ([] { return openAlert() == nullptr; }));
}

INSTANTIATE_TEST_SUITE_P (Choices, OpenFailures, testing::Values (
    OpenFailure { "ADevice", [] (TestDeviceSpec&) {},
                  [] (const auto& c) { c.inputDeviceBox->setSelectedId (2, juce::sendNotificationAsync); },
                  "Busy is in use by another program" },
    OpenFailure { "ASampleRate", [] (TestDeviceSpec& s) { s.refusedRates = { 48000.0 }; },
                  [] (const auto& c) { c.sampleRateBox->setSelectedId (48000, juce::sendNotificationAsync); },
                  "The device refuses 48000 Hz" },
    OpenFailure { "ABufferSize", [] (TestDeviceSpec& s) { s.refusedBufferSizes = { 256 }; },
                  [] (const auto& c) { c.bufferSizeBox->setSelectedId (256, juce::sendNotificationAsync); },
                  "The device refuses buffers of 256 samples" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (OpenFailures, NoAlertWhenTheDeviceOpens)
{
    auto manager = makeTestManager ({ deviceWithInputs ("A", 2), deviceWithInputs ("B", 2) });
    auto selector = makeSelector (*manager);
    OnScreen onScreen (*selector);

    Access::controls (*selector).inputDeviceBox->setSelectedId (2, juce::sendNotificationAsync);
    ASSERT_TRUE (runLoopUntil ([&] { return manager->getAudioDeviceSetup().inputDeviceName == "B"; }));
    runLoopFor (50);
    EXPECT_EQ (openAlert(), nullptr);
}

//==============================================================================
TEST (DeviceButtons, AControlPanelRunsBehindABlockerAndARefusedOneChangesNothing)
{
    bool blocked = false;
    auto spec = deviceWithInputs ("Device", 2);
    spec.controlPanel = [&]
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        blocked = modal != nullptr && modal->isOnDesktop() && modal->isOpaque();
        return false;
    };
    auto manager = makeTestManager ({ spec });
    auto selector = makeSelector (*manager);
    OnScreen onScreen (*selector);
    auto* device = manager->currentTestDevice();

    Access::controls (*selector).controlPanelButton->triggerClick();
    ASSERT_TRUE (runLoopUntil ([&] { return blocked; })) << "the control panel did not run behind a modal blocker";

    runLoopFor (30);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "the blocker went with the panel";
    EXPECT_EQ (manager->currentTestDevice(), device);
    EXPECT_EQ (device->numOpens, 1);
}

// A control panel that changes the device runs its own loop, in which the manager's broadcast
// rebuilds the panel and replaces the button that was clicked.
TEST (DeviceButtons, AControlPanelThatChangedTheDeviceRestartsIt)
{
    TestDeviceManager* managerSeen = nullptr;
    auto spec = deviceWithInputs ("Device", 2);
    spec.controlPanel = [&]
    {
        managerSeen->sendChangeMessage();
        runLoopFor (50);
        return true;
    };
    auto manager = makeTestManager ({ spec });
    managerSeen = manager.get();
    auto selector = makeSelector (*manager);
    OnScreen onScreen (*selector);
    juce::Component::SafePointer<juce::TextButton> button (Access::controls (*selector).controlPanelButton);
    const auto before = manager->currentTestDevice()->serial;

    button->triggerClick();
    ASSERT_TRUE (runLoopUntil ([&] { return manager->currentTestDevice() != nullptr
                                         && manager->currentTestDevice()->serial != before; }));
    EXPECT_EQ (button.getComponent(), nullptr);
    ASSERT_NE (manager->currentTestDevice(), nullptr);
    EXPECT_TRUE (manager->currentTestDevice()->isPlaying()) << "restarted with the last setup";
    EXPECT_EQ (manager->getAudioDeviceSetup().inputDeviceName, "Device");
}

TEST (DeviceButtons, ResetDeviceClosesAndReopensTheDeviceWithoutAWord)
{
    auto manager = makeTestManager ({ withControlPanel (deviceWithInputs ("Device", 2)) });
    auto selector = makeSelector (*manager);
    OnScreen onScreen (*selector);
    const auto before = manager->currentTestDevice()->serial;

    Access::controls (*selector).resetDeviceButton->triggerClick();
    ASSERT_TRUE (runLoopUntil ([&] { return manager->currentTestDevice() != nullptr
                                         && manager->currentTestDevice()->serial != before; }));
    ASSERT_NE (manager->currentTestDevice(), nullptr);
    EXPECT_TRUE (manager->currentTestDevice()->isPlaying());
    runLoopFor (30);
    EXPECT_EQ (openAlert(), nullptr);
}

//==============================================================================
namespace
{
    /** Draws as JUCE's default look does, and notes every level it is asked to draw. */
    struct RecordingLook  : public juce::LookAndFeel_V4
    {
        void drawLevelMeter (juce::Graphics& g, int width, int height, float level) override
        {
            drawn.push_back (level);
            juce::LookAndFeel_V4::drawLevelMeter (g, width, height, level);
        }

        std::vector<float> drawn;
    };

    struct MeterOnTestDevice  : public testing::Test
    {
        MeterOnTestDevice()
        {
            meter.setLookAndFeel (&look);
            meter.setBounds (100, 100, 50, 24);
        }

        ~MeterOnTestDevice() override    { meter.setLookAndFeel (nullptr); }

        /** Plays a level into the device for a few of the meter's ticks. */
        void play (float value, int milliseconds = 200)
        {
            for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
                 juce::Time::getMillisecondCounter() < end;)
            {
                manager->currentTestDevice()->pump (value);
                runLoopFor (10);
            }
        }

        bool drawsAfterPlaying (float value, float drawnLevel)
        {
            return runLoopUntil ([&]
            {
                manager->currentTestDevice()->pump (value);
                return ! look.drawn.empty() && std::abs (look.drawn.back() - drawnLevel) < 1.0e-6f;
            }, 3000);
        }

        /** Whether every draw since the last clearing showed this level. */
        bool drawsOnly (float drawnLevel) const
        {
            return std::all_of (look.drawn.begin(), look.drawn.end(),
                                [=] (float l) { return std::abs (l - drawnLevel) < 1.0e-6f; });
        }

        // A second type without devices, to switch to.
        std::unique_ptr<TestDeviceManager> manager = makeTestManagerOfTypes ({ { "Test", { deviceWithInputs ("Device", 2) } },
                                                                               { "Empty", {} } });
        RecordingLook look;
        SimpleDeviceManagerInputLevelMeter meter { *manager };
    };
}

TEST_F (MeterOnTestDevice, ReadsNothingWhileHidden)
{
    play (0.5f);
    EXPECT_EQ (Access::level (meter), 0.0f);
    EXPECT_TRUE (look.drawn.empty());

    OnScreen onScreen (meter);
    ASSERT_TRUE (drawsAfterPlaying (0.5f, (float) std::cbrt (0.5))) << "the cube root of the level";

    meter.setVisible (false);
    runLoopFor (120);
    EXPECT_EQ (Access::level (meter), 0.0f);
}

// The window system may repaint the meter at any time; what the meter asks for itself shows in
// the level it stores, and draws, when it takes a new reading.
TEST_F (MeterOnTestDevice, TakesOnlyChangesAboveAHalfPercent)
{
    OnScreen onScreen (meter);
    play (0.0f);
    ASSERT_FALSE (look.drawn.empty()) << "the meter was never drawn";
    EXPECT_EQ (Access::level (meter), 0.0f);
    EXPECT_TRUE (drawsOnly (0.0f)) << "silence draws an empty meter";

    ASSERT_TRUE (drawsAfterPlaying (0.5f, (float) std::cbrt (0.5)));
    look.drawn.clear();

    // The manager holds the peak: a louder signal raises its level at once.
    play (0.505f);
    EXPECT_EQ (Access::level (meter), 0.5f);
    EXPECT_TRUE (drawsOnly ((float) std::cbrt (0.5))) << "a change of 0.005 was taken";

    ASSERT_TRUE (drawsAfterPlaying (0.506f, (float) std::cbrt (0.506)));
    ASSERT_TRUE (drawsAfterPlaying (1.0f, 1.0f));
    EXPECT_EQ (look.drawn.back(), 1.0f) << "full scale draws as full scale";
}

TEST_F (MeterOnTestDevice, TicksTwentyTimesASecondAlsoWhileHidden)
{
    EXPECT_FALSE (meter.isShowing());
    EXPECT_TRUE (meter.isTimerRunning());
    EXPECT_EQ (meter.getTimerInterval(), 50);
}

// Being visible itself is not enough: in a hidden page or window, or one not on the screen,
// the meter reads nothing.
TEST_F (MeterOnTestDevice, ReadsNothingWhileItsPageOrWindowIsHidden)
{
    juce::Component window, page;
    window.setBounds (0, 0, 300, 200);
    page.setBounds (0, 0, 300, 200);
    window.addAndMakeVisible (page);
    page.addAndMakeVisible (meter);

    play (0.5f);
    EXPECT_EQ (Access::level (meter), 0.0f) << "in a window that is not on the screen";

    OnScreen onScreen (window);
    ASSERT_TRUE (drawsAfterPlaying (0.5f, (float) std::cbrt (0.5)));

    for (auto* hidden : { &page, &window })
    {
        hidden->setVisible (false);
        look.drawn.clear();
        play (1.0f);
        EXPECT_EQ (Access::level (meter), 0.0f) << (hidden == &page ? "page" : "window") << " hidden";
        EXPECT_TRUE (look.drawn.empty());

        hidden->setVisible (true);
        EXPECT_TRUE (drawsAfterPlaying (1.0f, 1.0f)) << "shown again";
    }
}

//==============================================================================
// JUCE's level decays only inside the audio callback: once no callback runs it keeps its last
// value for good. The meter shows 0 then, not a signal that is not there.
struct SignalLoss
{
    const char* name;
    std::function<void (TestDeviceManager&)> lose, restore;
};

void PrintTo (const SignalLoss& l, std::ostream* s)    { *s << l.name; }

class MeterWithoutSignal  : public MeterOnTestDevice,
                            public testing::WithParamInterface<SignalLoss> {};

TEST_P (MeterWithoutSignal, FallsToZeroUntilTheDevicePlaysAgain)
{
    const auto& l = GetParam();
    OnScreen onScreen (meter);
    ASSERT_TRUE (drawsAfterPlaying (0.5f, (float) std::cbrt (0.5)));

    l.lose (*manager);
    EXPECT_TRUE (runLoopUntil ([&] { return Access::level (meter) == 0.0f && look.drawn.back() == 0.0f; }, 3000))
        << "the meter still shows " << Access::level (meter);

    look.drawn.clear();
    runLoopFor (200);
    EXPECT_EQ (Access::level (meter), 0.0f);
    EXPECT_TRUE (drawsOnly (0.0f));

    l.restore (*manager);
    ASSERT_NE (manager->currentTestDevice(), nullptr);
    EXPECT_TRUE (drawsAfterPlaying (1.0f, 1.0f)) << "no level once the device plays again";
}

namespace
{
    void closeAndRestart (TestDeviceManager& m)
    {
        m.closeAudioDevice();
        m.restartLastAudioDevice();
    }

    /** With no channel on either side the manager stops the device and keeps it. */
    void switchInputs (TestDeviceManager& m, bool on)
    {
        auto setup = m.getAudioDeviceSetup();
        setup.useDefaultInputChannels = false;
        setup.inputChannels.setRange (0, 2, on);
        ASSERT_EQ (m.setAudioDeviceSetup (setup, true), "");
    }
}

INSTANTIATE_TEST_SUITE_P (Losses, MeterWithoutSignal, testing::Values (
    SignalLoss { "NoInput", [] (auto& m) { m.openInput ({}); }, [] (auto& m) { m.openInput ("Device"); } },
    SignalLoss { "TheManagerClosesTheDevice", [] (auto& m) { m.closeAudioDevice(); },
                 [] (auto& m) { m.restartLastAudioDevice(); } },
    // As JUCE's JACK device stops when its server goes.
    SignalLoss { "TheDeviceStopsByItself", [] (auto& m) { m.currentTestDevice()->stop(); }, closeAndRestart },
    SignalLoss { "NoChannelIsOn", [] (auto& m) { switchInputs (m, false); }, [] (auto& m) { switchInputs (m, true); } },
    SignalLoss { "AnotherTypeWithoutDevices", [] (auto& m) { m.setCurrentAudioDeviceType ("Empty", true); },
                 [] (auto& m) { m.setCurrentAudioDeviceType ("Test", true); } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
