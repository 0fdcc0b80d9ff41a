#include <gtest/gtest.h>
#include <jack/jack.h>
#include <cstdlib>
#include "LtcJackServer.h"
#include "ProgramWindow.h"
#include "TemporaryHome.h"

using namespace ProgramWindow;

namespace
{
    const juce::String programPath { ORLIX_PROGRAM_PATH };
    const juce::String playerName ("ltcplayer");
    constexpr int popupGuardMs = 350;

    // Points of the preferences window (600 x 400, no title bar without a window manager). The
    // Audio page starts 100 to the right; on Linux the type box takes the first row, so the
    // settings panel starts at 15 + 24 + 18 = 57. Its column starts at 0.35 of the page's 500.
    const juce::Point<int> inputBox { 100 + 175 + 122, 57 + 12 };
    const juce::Point<int> secondChannelTick { 100 + 175 + 10, 57 + 30 + 22 + 11 };
    const juce::Rectangle<int> meterArea { 100 + 425, 57, 50, 24 };
    const juce::Point<int> firstChannelTick { 100 + 175 + 10, 57 + 30 + 11 };

    // The SMPTE list in the settings strip, a point of the clock window below its menu bar.
    const auto smpteList = inWindow ({ 75, 95, 200, 35 }).getCentre();

    // The JACK inputs as JUCE scanned them: the dummy driver's capture ports, then the player.
    enum InputItem { systemItem, playerItem, noInputItem, numInputItems };

    /** Points JUCE's JACK back-end, in the program started from here, at the test's own server. */
    struct DefaultJackServer
    {
        explicit DefaultJackServer (const juce::String& name)   { setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1); }
        ~DefaultJackServer()                                    { unsetenv ("JACK_DEFAULT_SERVER"); }
    };

    /** The connections of the player's ports, as JACK itself reports them. */
    juce::StringArray connectionsOf (const juce::String& serverName, const juce::String& port)
    {
        jack_status_t status {};
        auto* client = jack_client_open ("orlix_graph", (jack_options_t) (JackNoStartServer | JackServerName),
                                         &status, serverName.toRawUTF8());
        juce::StringArray names;

        if (client == nullptr)
            return names;

        if (auto* p = jack_port_by_name (client, port.toRawUTF8()))
        {
            if (auto** connections = jack_port_get_all_connections (client, p))
            {
                for (auto** c = connections; *c != nullptr; ++c)
                    names.add (*c);

                jack_free (connections);
            }
        }

        jack_client_close (client);
        return names;
    }

    /** Polls the condition for up to the given time; true once it holds. The waits are long
        for a loaded machine, and end as soon as the condition holds. */
    bool within (int milliseconds, const std::function<bool()>& condition)
    {
        for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
             juce::Time::getMillisecondCounter() < end;)
        {
            if (condition())
                return true;

            juce::Thread::sleep (50);
        }

        return condition();
    }

    /** Screenshots of the program's window until one meets the condition, for up to the given
        time; the last one taken. The program is woken between them, as waitForScreen does. */
    juce::Image screenWhen (RunningProgram& program, const juce::String& window, int milliseconds,
                            const std::function<bool (const juce::Image&)>& condition)
    {
        juce::Image image;

        within (milliseconds, [&]
        {
            image = screenshot (window);
            program.wakeAll();
            return image.isValid() && condition (image);
        });

        return image;
    }

    /** Whether anything in the area is drawn in full light green: a lit block of the meter,
        the square of a channel that is on. */
    bool showsLitGreen (const juce::Image& image, juce::Rectangle<int> area)
    {
        return countPixels (image, area, juce::Colours::lightgreen) > 0;
    }

    /** The clock label as the program draws it, over the window's background. */
    juce::Image drawClock (const juce::String& text)
    {
        juce::Label label;
        label.setText (text, juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, juce::Colours::lightgreen);
        label.setJustificationType (juce::Justification::centred);
        label.setFont (juce::Font (50.0f, juce::Font::bold));
        label.setSize (clockArea.getWidth(), clockArea.getHeight());

        juce::Image image (juce::Image::RGB, label.getWidth(), label.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (juce::Colour (40, 40, 40));
        label.paintEntireComponent (g, false);
        return image;
    }

    int differences (const juce::Image& a, juce::Point<int> originInA, const juce::Image& b, juce::Rectangle<int> area)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (std::abs (a.getPixelAt (originInA.x + x, originInA.y + y).getGreen() - b.getPixelAt (x, y).getGreen()) > 40)
                    ++count;

        return count;
    }

    /** Whether the clock shows the hour 11 in green: its second digit is drawn as a 1, not a 0. */
    bool showsHourElevenInGreen (const juce::Image& window)
    {
        static const auto ten = drawClock ("10:00:00.00");
        static const auto eleven = drawClock ("11:00:00.00");
        static const auto digit = [&]
        {
            juce::Rectangle<int> area;

            for (int y = 0; y < ten.getHeight(); ++y)
                for (int x = 0; x < ten.getWidth(); ++x)
                    if (ten.getPixelAt (x, y) != eleven.getPixelAt (x, y))
                        area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });

            return area;
        }();

        const auto origin = clockArea.getPosition();
        return countPixels (window, clockArea, juce::Colours::lightgreen) > 500
            && differences (window, origin, eleven, digit) * 4 < differences (window, origin, ten, digit);
    }

    //==============================================================================
    /** The real program on the test display, with a JACK server of the test's own on which a
        player offers two ports: LTC from 10:00:00 on "out" and from 11:00:00 on "out2".
    */
    struct AudioPageEndToEnd  : public testing::Test
    {
        void SetUp() override
        {
            ASSERT_TRUE (windowManager.isConnected());
            ASSERT_TRUE (server.isRunning()) << "jackd did not come up";
            ASSERT_TRUE (server.startPlayer (playerName, 25, { 10, 0, 0, 0 }, 2)) << "the player did not come up";
            ASSERT_TRUE (home.getDataFolder().createDirectory());
        }

        /** What an earlier run left: the device set-up, as JUCE's manager writes it. */
        void writeDeviceSetup (const juce::String& inputDevice, const juce::String& channels)
        {
            juce::XmlElement setup ("DEVICESETUP");
            setup.setAttribute ("deviceType", "JACK");
            setup.setAttribute ("audioOutputDeviceName", juce::String());
            setup.setAttribute ("audioInputDeviceName", inputDevice);
            setup.setAttribute ("audioDeviceRate", 48000.0);
            setup.setAttribute ("audioDeviceInChans", channels);
            ASSERT_TRUE (setup.writeTo (deviceSetupFile()));
        }

        juce::File deviceSetupFile() const      { return home.getDataFolder().getChildFile ("audioConfig.vykc"); }

        /** Shows the preferences with Ctrl+P and moves them off the clock, which they cover
            when they open, as a user would drag them aside. */
        juce::String openPreferences (RunningProgram& program, const juce::String& clock)
        {
            // Keys typed before the clock window has drawn itself may go nowhere.
            screenWhen (program, clock, 10000, [] (const juce::Image& i)
            {
                return countPixels (i, clockArea, juce::Colours::lightblue) + countPixels (i, clockArea, juce::Colours::lightgreen) > 500;
            });

            move (clock, { 0, 0 });
            typeKeys (clock, "ctrl+p");
            juce::String window;

            if (within (10000, [&] { return (window = program.findWindow ("Preferences")).isNotEmpty(); }))
                move (window, { 400, 360 });

            return window;
        }

        /** Opens a box's pop-up with a click and clicks its item, as the user does. */
        void pickFromPopup (RunningProgram& program, const juce::String& window, juce::Point<int> box,
                            int item, int numItems)
        {
            juce::String menu;
            const auto popupOpens = [&] { return (menu = program.findWindow ("menu")).isNotEmpty(); };

            click (window, box);
            ASSERT_TRUE (within (5000, popupOpens)) << "no pop-up";
            const auto popup = geometry (menu);

            // JUCE's pop-up takes no click in its first 250 ms, lest the click that opened it
            // choose an item; nothing outside it shows when that time is over.
            juce::Thread::sleep (popupGuardMs);

            // A border of two pixels round rows of equal height.
            const auto rowHeight = (popup.getHeight() - 4) / numItems;
            const juce::Point<int> itemCentre { 40, 2 + item * rowHeight + rowHeight / 2 };
            click (menu, itemCentre);
            ASSERT_TRUE (popupClosesWithin (program, 5000)) << "the pop-up stayed";
        }

        static bool popupClosesWithin (RunningProgram& program, int milliseconds)
        {
            return within (milliseconds, [&] { return program.findWindow ("menu").isEmpty(); });
        }

        bool meterShowsALevel (RunningProgram& program, const juce::String& preferences)
        {
            return showsLitGreen (screenWhen (program, preferences, 10000, [] (const juce::Image& i) { return showsLitGreen (i, meterArea); }), meterArea);
        }

        /** Opens the settings strip and picks the second of the two channels in its SMPTE list. */
        void pickSecondChannelInTheStrip (RunningProgram& program, const juce::String& clock)
        {
            click (clock, settingsArea.getCentre());
            pickFromPopup (program, clock, smpteList, 1, 2);
        }

        /** Waits for the clock to run green on the second channel's timecode, the hour 11. */
        bool locksOnTheSecondChannel (RunningProgram& program, const juce::String& clock)
        {
            return showsHourElevenInGreen (screenWhen (program, clock, 20000, showsHourElevenInGreen));
        }

        bool playerConnected (const char* port, bool connected)
        {
            return within (10000, [&] { return connectionsOf (server.getName(), playerName + ":" + port).isEmpty() != connected; });
        }

        void quit (RunningProgram& program, const juce::String& clock)
        {
            ASSERT_TRUE (windowManager.close (clock));
            ASSERT_TRUE (program.waitForExit (5000)) << "the program was still running after its window was closed";
            EXPECT_TRUE (program.exitedWithZero()) << describeStatus (program.status);
        }

        WindowManager windowManager;
        TemporaryHome home;
        LtcJackServer server { 48000, 1024 };
        DefaultJackServer defaultServer { server.getName() };
    };
}

//==============================================================================
// An earlier run used one channel of the dummy driver's capture, so a newly chosen device
// opens with one channel too.
TEST_F (AudioPageEndToEnd, ADeviceAndChannelChosenOnThePageReachTheClockAndComeBackAfterARestart)
{
    writeDeviceSetup ("system", "1");
    ASSERT_FALSE (HasFatalFailure());

    {
        RunningProgram program (programPath);
        const auto clock = program.waitForWindow();
        ASSERT_TRUE (clock.isNotEmpty()) << "no window titled Orlix appeared";
        const auto preferences = openPreferences (program, clock);
        ASSERT_TRUE (preferences.isNotEmpty()) << "Ctrl+P showed no preferences";

        pickFromPopup (program, preferences, inputBox, playerItem, numInputItems);
        ASSERT_FALSE (HasFatalFailure());
        ASSERT_TRUE (playerConnected ("out", true)) << "the player was not opened";
        EXPECT_TRUE (playerConnected ("out2", false));

        click (preferences, secondChannelTick);
        ASSERT_TRUE (playerConnected ("out2", true)) << "the second channel was not switched on";
        EXPECT_TRUE (playerConnected ("out", true));

        EXPECT_TRUE (meterShowsALevel (program, preferences)) << "the level meter shows no level";
        EXPECT_TRUE (showsLitGreen (screenshot (preferences), { secondChannelTick, secondChannelTick.translated (1, 1) }));

        pickSecondChannelInTheStrip (program, clock);
        ASSERT_FALSE (HasFatalFailure());
        EXPECT_TRUE (locksOnTheSecondChannel (program, clock)) << "the clock did not lock on the second channel's timecode";

        quit (program, clock);
    }

    const auto setup = juce::parseXML (deviceSetupFile());
    ASSERT_NE (setup, nullptr) << "no device set-up written on the way out";
    EXPECT_EQ (setup->getStringAttribute ("deviceType"), "JACK");
    EXPECT_EQ (setup->getStringAttribute ("audioInputDeviceName"), playerName);
    EXPECT_EQ (setup->getStringAttribute ("audioDeviceInChans"), "11");

    RunningProgram program (programPath);
    const auto clock = program.waitForWindow();
    ASSERT_TRUE (clock.isNotEmpty()) << "no window titled Orlix appeared after the restart";
    EXPECT_TRUE (playerConnected ("out", true));
    EXPECT_TRUE (playerConnected ("out2", true)) << "the second channel did not come back";

    EXPECT_TRUE (locksOnTheSecondChannel (program, clock)) << "the clock did not lock on the second channel after the restart";

    const auto preferences = openPreferences (program, clock);
    ASSERT_TRUE (preferences.isNotEmpty());
    EXPECT_TRUE (meterShowsALevel (program, preferences));
    const auto page = screenshot (preferences);
    EXPECT_TRUE (showsLitGreen (page, { firstChannelTick, firstChannelTick.translated (1, 1) }));
    EXPECT_TRUE (showsLitGreen (page, { secondChannelTick, secondChannelTick.translated (1, 1) }));

    quit (program, clock);
}

// JUCE's JACK back-end closes its device from JACK's own thread when the server goes. The
// program keeps running; once the server is back, the device chosen again on the page brings
// the timecode back. A combo box ignores a click on its selected item, so the user goes
// through another device. The settings strip empties its channel list while the device has
// no channels and forgets its choice, so the channel is picked there again.
TEST_F (AudioPageEndToEnd, TheProgramOutlivesItsJackServerAndTheDeviceChosenAgainBringsTheClockBack)
{
    writeDeviceSetup (playerName, "11");
    juce::XmlElement state ("Config");
    state.setAttribute ("prefinputchannel", 1);
    state.setAttribute ("inputmode", 0);
    state.setAttribute ("preroll", 10);
    state.setAttribute ("afterroll", 10);
    ASSERT_TRUE (state.writeTo (home.getDataFolder().getChildFile ("Autosave.vykas")));

    RunningProgram program (programPath);
    const auto clock = program.waitForWindow();
    ASSERT_TRUE (clock.isNotEmpty()) << "no window titled Orlix appeared";
    ASSERT_TRUE (locksOnTheSecondChannel (program, clock)) << "no lock at the start";

    const auto preferences = openPreferences (program, clock);
    ASSERT_TRUE (preferences.isNotEmpty());

    server.stop();

    // The page rebuilds every second while the clock runs out its post-roll and stands.
    const auto standing = screenWhen (program, clock, 10000, [] (const juce::Image& i)
    {
        return countPixels (i, clockArea, juce::Colours::lightblue) > 500;
    });
    EXPECT_GT (countPixels (standing, clockArea, juce::Colours::lightblue), 500) << "the clock did not stand";
    juce::Thread::sleep (1000);
    ASSERT_TRUE (program.isRunning()) << describeStatus (program.status);
    EXPECT_TRUE (screenshot (preferences).isValid());

    ASSERT_TRUE (server.restart()) << "jackd did not come back";
    ASSERT_TRUE (server.startPlayer (playerName, 25, { 10, 0, 0, 0 }, 2));

    // Each choice is seen through, in JACK's graph, before the next: choices made faster than
    // the program takes them reach it as one.
    pickFromPopup (program, preferences, inputBox, systemItem, numInputItems);
    ASSERT_FALSE (HasFatalFailure());
    ASSERT_TRUE (within (10000, [&] { return ! connectionsOf (server.getName(), "system:capture_1").isEmpty(); }))
        << "the other device did not open";

    pickFromPopup (program, preferences, inputBox, playerItem, numInputItems);
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_TRUE (playerConnected ("out", true));
    EXPECT_TRUE (playerConnected ("out2", true));

    EXPECT_TRUE (meterShowsALevel (program, preferences)) << "no level after the server came back";

    pickSecondChannelInTheStrip (program, clock);
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_TRUE (locksOnTheSecondChannel (program, clock)) << "the clock did not lock again";

    quit (program, clock);
}
