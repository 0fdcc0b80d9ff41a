/*
 * Starts the checked build of the program as a separate process in a temporary home and checks how
 * it quits. It is closed through its window with the preferences in several states, sent SIGTERM
 * or SIGHUP right after a change, or given deeply nested state files it cannot parse. Each run
 * must exit with status zero, and faultsIn must find nothing in its captured output. Each run must
 * also leave the expected files in the data folder. WindowManager closes windows as a user would,
 * and startWithSighup controls the SIGHUP handling the child starts with.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "ProgramWindow.h"
#include "TemporaryHome.h"
#include <csignal>

using namespace ProgramWindow;

namespace
{
    // The program built with JUCE's debug assertions and leak detector, and with
    // AddressSanitizer and UBSan in JUCE as in our own code.
    const juce::String checkedProgramPath { ORLIX_CHECKED_PROGRAM_PATH };
}

//==============================================================================
TEST (Shutdown, QuittingWithThePreferencesOpenOrHiddenLeaksNothingAndFindsNoFault)
{
    // Sets how the preferences window is left before the clock window is closed.
    enum class Before { nothing, openAudioPage, openViewPage, openAndClosed };

    const std::pair<Before, const char*> cases[] {
        { Before::nothing,       "the preferences never shown" },
        { Before::openAudioPage, "the preferences open on the Audio page" },
        { Before::openViewPage,  "the preferences open on the View page" },
        { Before::openAndClosed, "the preferences shown and closed again" } };

    for (const auto& [before, description] : cases)
    {
        SCOPED_TRACE (description);
        // Each case gets a fresh temporary home, so every run starts without saved state and has
        // its own output file and autosave.
        TemporaryHome home;
        WindowManager windowManager;
        const auto output = home.getFolder().getChildFile ("output.txt");
        RunningProgram program (checkedProgramPath, output);

        const auto clock = program.waitForWindow();
        // An empty handle means no window appeared; the program's output is printed to show why.
        ASSERT_TRUE (clock.isNotEmpty()) << output.loadFileAsString();

        if (before != Before::nothing)
        {
            // Ctrl+P opens the preferences window, which is then awaited by its title
            // "Preferences".
            typeKeys (clock, "ctrl+p");
            const auto preferences = program.waitForWindow ("Preferences");
            ASSERT_TRUE (preferences.isNotEmpty());

            if (before == Before::openViewPage)
                click (preferences, { 50, 44 });

            if (before == Before::openAndClosed)
            {
                windowManager.close (preferences);
                // The preferences window must be gone before the clock closes, so this case really
                // quits with it hidden.
                ASSERT_TRUE (waitFor ([&] { return program.findWindow ("Preferences").isEmpty(); }));
            }
        }

        // Long enough for an autosave, so the state is written both ways.
        juce::Thread::sleep (1200);
        ASSERT_TRUE (windowManager.close (clock));
        // The process gets up to 20 s to exit once its last window is closed.
        ASSERT_TRUE (program.waitForExit (20000)) << "still running after its window was closed";
        EXPECT_TRUE (program.exitedWithZero()) << describeStatus (program.status) << "\n" << output.loadFileAsString();
        // faultsIn lists the faults it finds in the output; joined, they must form an empty
        // string.
        EXPECT_EQ (ProgramWindow::faultsIn (output.loadFileAsString()).joinIntoString ("\n"), "");
        EXPECT_TRUE (home.getDataFolder().getChildFile ("Autosave.vykas").existsAsFile());
    }
}

namespace
{
    /** Starts the program with SIGHUP set as given when it starts: a child keeps an ignored
        signal ignored, as under nohup, and this process may itself run under nohup. */
    std::unique_ptr<RunningProgram> startWithSighup (void (*handling) (int), const juce::File& output)
    {
        // std::signal sets this process's SIGHUP handling and returns the previous handling. The
        // child starts while the given handling is in force, and the previous one is restored
        // straight after, so only the child's start sees the change.
        const auto previous = std::signal (SIGHUP, handling);
        auto program = std::make_unique<RunningProgram> (checkedProgramPath, output);
        std::signal (SIGHUP, previous);
        return program;
    }
}

TEST (Shutdown, SigtermOrSighupRightAfterAChangeQuitsAsTheCloseButtonDoesAndWritesBothFiles)
{
    // SIGHUP: the terminal that runs the program closes.
    for (const auto& [signal, name] : { std::pair (SIGTERM, "SIGTERM"), std::pair (SIGHUP, "SIGHUP") })
    {
        SCOPED_TRACE (name);
        TemporaryHome home;
        WindowManager windowManager;
        const auto folder = home.getDataFolder();
        ASSERT_TRUE (folder.createDirectory());

        // Restored at start-up, so the shutdown writes it back, in JUCE's own layout.
        const auto deviceSetup = folder.getChildFile ("audioConfig.vykc");
        // This device setup lacks the XML declaration the test later requires at the start of the
        // file, so the check passes only if the program rewrites the file at shutdown.
        ASSERT_TRUE (deviceSetup.replaceWithText ("<DEVICESETUP deviceType=\"JACK\" audioInputDeviceName=\"nowhere\"/>"));

        const auto output = home.getFolder().getChildFile ("output.txt");
        // SIG_DFL gives the child default SIGHUP handling even when this test itself runs under
        // nohup.
        const auto program = startWithSighup (SIG_DFL, output);
        const auto clock = program->waitForWindow();
        ASSERT_TRUE (clock.isNotEmpty()) << output.loadFileAsString();

        // SMPTE, on at a first start, clicked off: the source becomes none (3).
        const auto smpteLit = [] (bool lit) { return [lit] (const juce::Image& image) { return isLit (image, smpteArea) == lit; }; };
        ASSERT_TRUE (isLit (waitForScreen (clock, smpteLit (true)), smpteArea));
        click (clock, smpteArea.getCentre());
        ASSERT_FALSE (isLit (waitForScreen (clock, smpteLit (false)), smpteArea));
        // The signal follows the change at once, so inputmode 3 in the state file shows that the
        // change was written on the way out.
        ASSERT_EQ (::kill (program->pid, signal), 0);

        ASSERT_TRUE (program->waitForExit (20000)) << "still running after " << name;
        EXPECT_TRUE (program->exitedWithZero()) << describeStatus (program->status) << "\n" << output.loadFileAsString();
        EXPECT_EQ (ProgramWindow::faultsIn (output.loadFileAsString()).joinIntoString ("\n"), "");

        const auto state = juce::parseXML (folder.getChildFile ("Autosave.vykas"));
        ASSERT_TRUE (state != nullptr);
        EXPECT_EQ (state->getIntAttribute ("inputmode"), 3) << "the last change was lost";
        EXPECT_TRUE (deviceSetup.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"))
            << "the device setup was not written at shutdown";
    }
}

TEST (Shutdown, UnderNohupSighupLeavesTheProgramRunning)
{
    TemporaryHome home;
    WindowManager windowManager;
    const auto output = home.getFolder().getChildFile ("output.txt");
    // SIG_IGN stays ignored in the child, as under nohup, so the SIGHUP below must not stop it.
    const auto program = startWithSighup (SIG_IGN, output);
    const auto clock = program->waitForWindow();
    ASSERT_TRUE (clock.isNotEmpty()) << output.loadFileAsString();

    ASSERT_EQ (::kill (program->pid, SIGHUP), 0);
    // After a second for the signal to act, the program must still run and its window titled
    // "Orlix" must still exist.
    juce::Thread::sleep (1000);
    ASSERT_TRUE (program->isRunning()) << describeStatus (program->status);
    EXPECT_TRUE (program->findWindow ("Orlix").isNotEmpty());

    // A normal close must still work after the ignored signal.
    ASSERT_TRUE (windowManager.close (clock));
    ASSERT_TRUE (program->waitForExit (20000)) << "still running after its window was closed";
    EXPECT_TRUE (program->exitedWithZero()) << describeStatus (program->status) << "\n" << output.loadFileAsString();
}

TEST (Shutdown, DeeplyNestedStateFilesAreKeptAsideAndTheProgramRunsWithTheDefaults)
{
    TemporaryHome home;
    WindowManager windowManager;
    const auto folder = home.getDataFolder();
    ASSERT_TRUE (folder.createDirectory());

    // 30,000 levels, about 210 kB: deep enough to overflow the stack of JUCE's recursive parser.
    const auto nested = juce::String::repeatedString ("<a>", 30000) + juce::String::repeatedString ("</a>", 30000);
    const auto stateFile = folder.getChildFile ("Autosave.vykas");
    const auto deviceSetup = folder.getChildFile ("audioConfig.vykc");

    // The state file and the device setup get the same nested text, so both must be set aside.
    for (const auto& file : { stateFile, deviceSetup })
        ASSERT_TRUE (file.replaceWithText (nested));

    const auto output = home.getFolder().getChildFile ("output.txt");
    RunningProgram program (checkedProgramPath, output);
    const auto clock = program.waitForWindow();
    // The window appearing at all shows the program survived loading both files.
    ASSERT_TRUE (clock.isNotEmpty()) << describeStatus (program.status) << "\n" << output.loadFileAsString();

    // The first autosave replaces the state with the defaults while the clock runs (the
    // test's own parser would overflow on the nested file, so the size tells).
    EXPECT_TRUE (waitFor ([&] { return stateFile.getSize() < 1000; })) << "no autosave";
    EXPECT_TRUE (program.isRunning());

    ASSERT_TRUE (windowManager.close (clock));
    ASSERT_TRUE (program.waitForExit (20000)) << "still running after its window was closed";
    EXPECT_TRUE (program.exitedWithZero()) << describeStatus (program.status) << "\n" << output.loadFileAsString();
    EXPECT_EQ (ProgramWindow::faultsIn (output.loadFileAsString()).joinIntoString ("\n"), "");

    // Each unreadable file must be copied unchanged beside itself with ".unreadable" appended, and
    // the output must name the copy's full path after "kept as".
    for (const auto& file : { stateFile, deviceSetup })
    {
        const auto copy = file.getSiblingFile (file.getFileName() + ".unreadable");
        EXPECT_EQ (copy.loadFileAsString(), nested) << copy.getFileName();
        EXPECT_TRUE (output.loadFileAsString().contains ("kept as " + copy.getFullPathName())) << output.loadFileAsString();
    }

    const auto state = juce::parseXML (stateFile);
    ASSERT_TRUE (state != nullptr);
    // The rewritten state holds the defaults, in which preroll is 10.
    EXPECT_EQ (state->getIntAttribute ("preroll"), 10);
}
