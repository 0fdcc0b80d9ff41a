#include <gtest/gtest.h>
#include <jack/jack.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "LtcJackServer.h"
#include "ProgramWindow.h"
#include "TemporaryHome.h"
#include "VirtualDisplay.h"
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace ProgramWindow;

namespace
{
    // The program built with JUCE's debug assertions and leak detector, and with
    // AddressSanitizer and UBSan: a freed device that is used again is found every time.
    const juce::String checkedProgramPath { ORLIX_CHECKED_PROGRAM_PATH };
    const juce::String programPath { ORLIX_PROGRAM_PATH };
    const juce::String playerName ("ltcplayer");

    // The tick of the second of the player's two channels on the preferences' Audio page, a
    // point of that window (600 x 400, no title bar without a window manager).
    const juce::Point<int> secondChannelTick { 100 + 175 + 10, 57 + 30 + 22 + 11 };

    /** Whether the player's port is connected, as JACK itself reports it. */
    bool isConnected (const juce::String& serverName, const juce::String& port)
    {
        jack_status_t status {};
        auto* client = jack_client_open ("orlix_graph", (jack_options_t) (JackNoStartServer | JackServerName),
                                         &status, serverName.toRawUTF8());

        if (client == nullptr)
            return false;

        bool connected = false;

        if (auto* p = jack_port_by_name (client, port.toRawUTF8()))
            connected = jack_port_connected (p) > 0;

        jack_client_close (client);
        return connected;
    }

    //==============================================================================
    /** What a user does on one display: the test's own, or a VirtualDisplay. xdotool and
        ImageMagick act on it; a small pointer move after each action wakes the program, whose
        X11 loop wakes only when new data reaches its connection. */
    struct Desktop
    {
        juce::String run (const juce::StringArray& command) const
        {
            return display != nullptr ? display->run (command) : runTool (command);
        }

        juce::StringArray environment() const
        {
            return display != nullptr ? juce::StringArray (display->environment()) : juce::StringArray();
        }

        /** The program's visible window with the title, once it has the size it is built with. */
        juce::String waitForWindow (RunningProgram& program, const juce::String& title, juce::Point<int> size,
                                    int attempts = 200) const
        {
            for (int attempt = 0; attempt < attempts && program.isRunning(); ++attempt)
            {
                const auto window = juce::StringArray::fromLines (run ({ "xdotool", "search", "--all", "--onlyvisible",
                                                                         "--pid", juce::String (program.pid),
                                                                         "--name", "^" + title + "$" })).strings.getLast();

                if (window.isNotEmpty() && sizeOf (window) == size)
                    return window;

                juce::Thread::sleep (50);
            }

            return {};
        }

        juce::Point<int> sizeOf (const juce::String& window) const
        {
            juce::StringPairArray values;

            for (auto& line : juce::StringArray::fromLines (run ({ "xdotool", "getwindowgeometry", "--shell", window })))
                values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));

            return { values["WIDTH"].getIntValue(), values["HEIGHT"].getIntValue() };
        }

        void click (const juce::String& window, juce::Point<int> position) const
        {
            run ({ "xdotool", "mousemove", "--window", window, juce::String (position.x), juce::String (position.y), "click", "1" });
            wake();
        }

        void typeKeys (const juce::String& window, const juce::String& keys) const
        {
            run ({ "xdotool", "windowfocus", "--sync", window });
            run ({ "xdotool", "key", keys });
            wake();
        }

        void wake() const
        {
            run ({ "xdotool", "mousemove_relative", "--", "1", "0" });
        }

        juce::Image screenshot (const juce::String& window) const
        {
            const auto shot = juce::File::createTempFile (".png");
            run ({ "import", "-window", window, shot.getFullPathName() });
            auto image = juce::ImageFileFormat::loadFrom (shot);
            shot.deleteFile();
            return image;
        }

        /** Whether the SMPTE button comes to be lit (or not), within five seconds. */
        bool showsSmpteLit (const juce::String& clock, bool lit) const
        {
            return waitUntil (5000, [&]
            {
                const auto image = screenshot (clock);
                wake();
                return image.isValid() && isLit (image, smpteArea) == lit;
            });
        }

        static bool waitUntil (int milliseconds, const std::function<bool()>& condition)
        {
            for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
                 juce::Time::getMillisecondCounter() < end;)
            {
                if (condition())
                    return true;

                juce::Thread::sleep (20);
            }

            return condition();
        }

        const VirtualDisplay* display = nullptr;
    };

    //==============================================================================
    /** The real program on a JACK server of the test's own, whose player offers two ports;
        the device setup of an earlier run has the player as input with its first channel on.
        A round starts the program and makes two changes: the channels (the second switched on,
        on the Audio page) and then the source (SMPTE clicked off, so none).
    */
    struct SessionEnd  : public testing::Test
    {
        void SetUp() override
        {
            ASSERT_TRUE (server.isRunning()) << "jackd did not come up";
            ASSERT_TRUE (home.getDataFolder().createDirectory());
        }

        juce::File stateFile() const        { return home.getDataFolder().getChildFile ("Autosave.vykas"); }
        juce::File deviceSetupFile() const  { return home.getDataFolder().getChildFile ("audioConfig.vykc"); }
        juce::File outputFile() const       { return home.getFolder().getChildFile ("output.txt"); }

        /** Starts the program with the files of an earlier run and makes the two changes; it
            gets the variables given ("NAME=value") beside the display's and the server's. */
        std::unique_ptr<RunningProgram> startAndChange (const juce::String& path, const Desktop& desktop, int outputDescriptor = -1,
                                                        const juce::StringArray& variables = {})
        {
            if (! server.isRunning() && ! server.restart())
                return fail ("jackd did not come up again");

            if (! server.startPlayer (playerName, 25, { 10, 0, 0, 0 }, 2))
                return fail ("the player did not come up");

            stateFile().deleteFile();
            juce::XmlElement setup ("DEVICESETUP");
            setup.setAttribute ("deviceType", "JACK");
            setup.setAttribute ("audioOutputDeviceName", juce::String());
            setup.setAttribute ("audioInputDeviceName", playerName);
            setup.setAttribute ("audioDeviceRate", 48000.0);
            setup.setAttribute ("audioDeviceInChans", "1");

            if (! setup.writeTo (deviceSetupFile()))
                return fail ("no device setup written");

            auto environment = desktop.environment();
            environment.add ("JACK_DEFAULT_SERVER=" + server.getName());
            environment.addArray (variables);
            auto program = outputDescriptor >= 0 ? std::make_unique<RunningProgram> (path, outputDescriptor, environment)
                                                 : std::make_unique<RunningProgram> (path, outputFile(), environment);

            const auto clock = desktop.waitForWindow (*program, "Orlix", { 350, 322 + menuBarHeight });

            if (clock.isEmpty())
                return fail ("no clock window");

            if (! desktop.showsSmpteLit (clock, true))
                return fail ("SMPTE is not lit at the start");

            desktop.typeKeys (clock, "ctrl+p");
            const auto preferences = desktop.waitForWindow (*program, "Preferences", { 600, 400 });

            if (preferences.isEmpty())
                return fail ("no preferences window");

            // A click that comes while the page is still being built is lost: once more then.
            for (int attempt = 0; attempt < 3 && ! secondChannelIsOn (2000); ++attempt)
                desktop.click (preferences, secondChannelTick);

            if (! secondChannelIsOn (0))
                return fail ("the second channel was not switched on");

            // Hidden again, as they cover the clock; the source is the last change.
            desktop.typeKeys (clock, "ctrl+p");

            if (! Desktop::waitUntil (5000, [&] { return desktop.waitForWindow (*program, "Preferences", { 600, 400 }, 1).isEmpty(); }))
                return fail ("the preferences stayed");

            desktop.click (clock, smpteArea.getCentre());

            if (! desktop.showsSmpteLit (clock, false))
                return fail ("SMPTE stayed lit");

            return program;
        }

        bool secondChannelIsOn (int withinMilliseconds)
        {
            return Desktop::waitUntil (withinMilliseconds, [this] { return isConnected (server.getName(), playerName + ":out2"); });
        }

        std::unique_ptr<RunningProgram> fail (const juce::String& what)
        {
            ADD_FAILURE() << what << "\n" << outputFile().loadFileAsString();
            return {};
        }

        /** Whether both files hold the two changes. */
        void expectBothChangesSaved()
        {
            const auto state = juce::parseXML (stateFile());
            ASSERT_TRUE (state != nullptr) << "no state file";
            EXPECT_EQ (state->getIntAttribute ("inputmode"), 3) << "the change of source was lost";

            const auto setup = juce::parseXML (deviceSetupFile());
            ASSERT_TRUE (setup != nullptr) << "no device setup file";
            EXPECT_EQ (setup->getStringAttribute ("audioDeviceInChans"), "11") << "the change of channels was lost";
        }

        TemporaryHome home;
        LtcJackServer server { 48000, 1024 };
    };
}

//==============================================================================
// At a logout the JACK server and the program both get SIGTERM. JUCE's JACK device, closed
// while its server ends, was called back by libjack's thread when half closed or freed.
TEST_F (SessionEnd, TheJackServerEndingMillisecondsBeforeTheProgramCrashesNothingAndLosesNoChange)
{
    constexpr int rounds = 9;   // the delays 0 to 8 ms
    const Desktop desktop;

    // Each costs about ten seconds: the server, in its own end, keeps the program's last
    // request waiting for five.
    for (int round = 0; round < rounds; ++round)
    {
        const auto delayMs = round % 9;
        SCOPED_TRACE ("round " + juce::String (round) + ": the server " + juce::String (delayMs) + " ms before the program");

        const auto program = startAndChange (checkedProgramPath, desktop);
        ASSERT_TRUE (program != nullptr);

        server.terminateServer();
        juce::Thread::sleep (delayMs);
        ASSERT_EQ (::kill (program->pid, SIGTERM), 0);

        ASSERT_TRUE (program->waitForExit (20000)) << "still running after SIGTERM";
        const auto output = outputFile().loadFileAsString();
        EXPECT_TRUE (program->exitedWithZero()) << describeStatus (program->status) << "\n" << output;
        EXPECT_EQ (ProgramWindow::faultsIn (output).joinIntoString ("\n"), "");
        expectBothChangesSaved();

        server.stop();

        if (HasFailure())
            break;
    }
}

//==============================================================================
// libjack ends its notification thread with an asynchronous pthread_cancel in
// jack_client_close. A cancel that came while a callback ran with cancellation off acted
// when the callback turned it on again, in a destructor, which is noexcept: std::terminate.
// A preloaded library ends the server after jack_deactivate and holds libjack's thread in
// the callback that tells of the server's end until the cancel has been sent.
TEST_F (SessionEnd, AJackThreadCancelledInsideACallbackEndsNothing)
{
    constexpr int rounds = 2;
    const Desktop desktop;
    const auto serverFile = home.getFolder().getChildFile ("server.pid");

    // AddressSanitizer wants its library first, and lets a preloaded one come before it when told.
    const auto sanitizerOptions = juce::SystemStats::getEnvironmentVariable ("ASAN_OPTIONS", {});
    const auto allowPreloading = "ASAN_OPTIONS=" + sanitizerOptions + (sanitizerOptions.isEmpty() ? "" : ":")
                                   + "verify_asan_link_order=0";

    for (const auto& path : { programPath, checkedProgramPath })
    {
        for (const auto* callback : { "error", "shutdown" })
        {
            const juce::StringArray variables { "LD_PRELOAD=" ORLIX_JACK_CANCEL_IN_CALLBACK,
                                                "JACK_CANCEL_IN_CALLBACK_SERVER_FILE=" + serverFile.getFullPathName(),
                                                "JACK_CANCEL_IN_CALLBACK_HOLD_IN=" + juce::String (callback),
                                                allowPreloading };

            for (int round = 0; round < rounds; ++round)
            {
                SCOPED_TRACE (path + ", cancelled in the " + callback + " callback, round " + juce::String (round));
                serverFile.deleteFile();

                const auto program = startAndChange (path, desktop, -1, variables);
                ASSERT_TRUE (program != nullptr);

                // Armed only now: the change of channels closes and opens the device too.
                ASSERT_TRUE (serverFile.replaceWithText (juce::String (server.getServerProcessId())));
                ASSERT_EQ (::kill (program->pid, SIGTERM), 0);

                ASSERT_TRUE (program->waitForExit (20000)) << "still running after SIGTERM";
                const auto output = outputFile().loadFileAsString();
                ASSERT_TRUE (output.contains ("held with cancellation off in the " + juce::String (callback) + " callback")
                             && output.contains ("a cancel was sent to the thread held with cancellation off"))
                    << "the cancel did not land in the callback\n" << output;
                EXPECT_TRUE (program->exitedWithZero()) << describeStatus (program->status) << "\n" << output;
                EXPECT_EQ (ProgramWindow::faultsIn (output).joinIntoString ("\n"), "");
                expectBothChangesSaved();

                server.stop();

                if (HasFailure())
                    return;
            }
        }
    }
}

//==============================================================================
// Xlib ends a program that lost its X server as soon as the I/O error handler returns: the
// state of the last second and the device setup, written only at quitting, were lost.
TEST_F (SessionEnd, ALostDisplaySavesBothFilesSaysSoAndEnds)
{
    struct Case { int afterMs; bool readerGone; const char* description; };

    const Case cases[] {
        { 300,  false, "0.3 s after the changes, before the next autosave" },
        { 3000, false, "3 s after the changes, after the next autosaves" },
        { 300,  true,  "0.3 s after the changes, with a standard error that nobody reads" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        VirtualDisplay display;
        ASSERT_TRUE (display.isRunning()) << "Xvfb did not come up";
        const Desktop desktop { &display };

        int errorPipe[2] = { -1, -1 };
        ASSERT_EQ (::pipe2 (errorPipe, O_CLOEXEC), 0);   // the program gets only the write end
        const auto program = startAndChange (programPath, desktop, c.readerGone ? errorPipe[1] : -1);
        ::close (errorPipe[1]);
        ::close (errorPipe[0]);
        ASSERT_TRUE (program != nullptr);

        juce::Thread::sleep (c.afterMs);
        display.kill();

        ASSERT_TRUE (program->waitForExit (20000)) << "still running after its display went";
        const auto output = outputFile().loadFileAsString();
        EXPECT_TRUE (WIFEXITED (program->status) && WEXITSTATUS (program->status) == 1)
            << describeStatus (program->status) << "\n" << output;

        if (! c.readerGone)
        {
            EXPECT_TRUE (output.contains ("Orlix: the connection to the display was lost")) << output;
        }

        expectBothChangesSaved();
        server.stop();
    }
}

//==============================================================================
// "Orlix 2>&1 | true", or a log pipe whose reader went: a write there raised SIGPIPE, which
// ended the program (status 141) at start, or at its next "Orlix:" line, without a save.
TEST (ClosedStandardError, AStandardErrorThatNobodyReadsNeverEndsTheProgram)
{
    enum class Gone { beforeTheStart, beforeAMessage };

    for (const auto gone : { Gone::beforeTheStart, Gone::beforeAMessage })
    {
        SCOPED_TRACE (gone == Gone::beforeTheStart ? "the reader gone before the start" : "the reader gone while it runs");
        TemporaryHome home;
        WindowManager windowManager;
        const auto stateFile = home.getDataFolder().getChildFile ("Autosave.vykas");
        ASSERT_TRUE (home.getDataFolder().createDirectory());

        // Said on standard error at the start: the file is kept aside.
        ASSERT_TRUE (stateFile.replaceWithText ("not a state"));

        int errorPipe[2] = { -1, -1 };
        ASSERT_EQ (::pipe2 (errorPipe, O_CLOEXEC), 0);   // the program gets only the write end

        if (gone == Gone::beforeTheStart)
            ::close (errorPipe[0]);

        RunningProgram program (programPath, errorPipe[1]);
        ::close (errorPipe[1]);

        const auto clock = program.waitForWindow();
        ASSERT_TRUE (clock.isNotEmpty()) << describeStatus (program.status);

        if (gone == Gone::beforeAMessage)
        {
            ::close (errorPipe[0]);

            // The next autosave cannot write the state there, and says so.
            ASSERT_TRUE (stateFile.deleteFile());
            ASSERT_TRUE (stateFile.createDirectory());
            juce::Thread::sleep (2500);
            ASSERT_TRUE (program.isRunning()) << describeStatus (program.status);
            ASSERT_TRUE (stateFile.deleteRecursively());
        }

        ASSERT_TRUE (isLit (waitForScreen (clock, [] (const juce::Image& i) { return isLit (i, smpteArea); }), smpteArea));
        click (clock, smpteArea.getCentre());
        ASSERT_FALSE (isLit (waitForScreen (clock, [] (const juce::Image& i) { return ! isLit (i, smpteArea); }), smpteArea));

        ASSERT_TRUE (windowManager.close (clock));
        ASSERT_TRUE (program.waitForExit (20000)) << "still running after its window was closed";
        EXPECT_TRUE (program.exitedWithZero()) << describeStatus (program.status);

        const auto state = juce::parseXML (stateFile);
        ASSERT_TRUE (state != nullptr) << "no state saved at quitting";
        EXPECT_EQ (state->getIntAttribute ("inputmode"), 3);
    }
}

//==============================================================================
// Started by a launcher, a cron job or a service that closes its descriptors ("Orlix 2>&-"):
// JUCE's message queue took the closed numbers, so every message written to standard error
// went into its wake-up socket; the loop spun, then blocked, and SIGTERM was never acted on.
TEST (ClosedStandardStreams, StartedWithThemClosedTheProgramRunsSavesAndEndsOnSigterm)
{
    struct Case { std::vector<int> closed; const char* description; };

    const Case cases[] {
        { { STDERR_FILENO },                              "standard error closed" },
        { { STDOUT_FILENO },                              "standard output closed" },
        { { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO }, "all three closed" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        TemporaryHome home;
        WindowManager windowManager;
        const auto stateFile = home.getDataFolder().getChildFile ("Autosave.vykas");
        const auto output = home.getFolder().getChildFile ("output.txt");

        RunningProgram program (programPath, output, {}, c.closed);
        const auto clock = program.waitForWindow();
        ASSERT_TRUE (clock.isNotEmpty()) << describeStatus (program.status);

        ASSERT_TRUE (isLit (waitForScreen (clock, [] (const juce::Image& i) { return isLit (i, smpteArea); }), smpteArea));
        click (clock, smpteArea.getCentre());
        ASSERT_FALSE (isLit (waitForScreen (clock, [] (const juce::Image& i) { return ! isLit (i, smpteArea); }), smpteArea));

        ASSERT_EQ (::kill (program.pid, SIGTERM), 0);
        ASSERT_TRUE (program.waitForExit (10000)) << "still running after SIGTERM\n" << program.describeThreads();
        EXPECT_TRUE (program.exitedWithZero()) << describeStatus (program.status);

        const auto state = juce::parseXML (stateFile);
        ASSERT_TRUE (state != nullptr) << "no state saved at quitting";
        EXPECT_EQ (state->getIntAttribute ("inputmode"), 3);
    }
}

//==============================================================================
// An X server that stops answering without the connection ending (a frozen server, a
// stalled "ssh -X"): quitting took the windows down first, and the menu bar's destructor
// waited on the server for ever, so the files were never written; the session manager's
// SIGKILL then lost the change.
TEST (HungDisplay, SigtermOrSighupSavesBeforeAnyWindowIsTakenDown)
{
    for (const auto signalNumber : { SIGTERM, SIGHUP, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (signalNumber == SIGTERM ? "SIGTERM" : "SIGHUP");
        TemporaryHome home;
        VirtualDisplay display;
        ASSERT_TRUE (display.isRunning()) << "Xvfb did not come up";
        const Desktop desktop { &display };
        const auto stateFile = home.getDataFolder().getChildFile ("Autosave.vykas");
        const auto output = home.getFolder().getChildFile ("output.txt");

        RunningProgram program (programPath, output, desktop.environment());
        const auto clock = desktop.waitForWindow (program, "Orlix", { 350, 322 + menuBarHeight });
        ASSERT_TRUE (clock.isNotEmpty()) << output.loadFileAsString();
        ASSERT_TRUE (desktop.showsSmpteLit (clock, true));

        desktop.click (clock, smpteArea.getCentre());
        ASSERT_TRUE (desktop.showsSmpteLit (clock, false));
        display.freeze();
        ASSERT_EQ (::kill (program.pid, signalNumber), 0);

        const auto saved = Desktop::waitUntil (1000, [&]
        {
            const auto state = juce::parseXML (stateFile);
            return state != nullptr && state->getIntAttribute ("inputmode") == 3;
        });

        EXPECT_TRUE (saved) << "the change was not on disk within a second of the signal";

        // Once the server answers again, the program ends as it always does.
        display.thaw();
        ASSERT_TRUE (program.waitForExit (10000)) << "still running after its display answered again";
        EXPECT_TRUE (program.exitedWithZero()) << describeStatus (program.status) << "\n" << output.loadFileAsString();
    }
}
