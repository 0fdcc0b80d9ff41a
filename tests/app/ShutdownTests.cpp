#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "ProgramWindow.h"
#include "TemporaryHome.h"

using namespace ProgramWindow;

namespace
{
    // The program built with JUCE's debug assertions and leak detector, and with
    // AddressSanitizer and UBSan in JUCE as in our own code.
    const juce::String checkedProgramPath { ORLIX_CHECKED_PROGRAM_PATH };

    /** The lines of the program's output that tell of a fault found on the way. */
    juce::StringArray faultsIn (const juce::String& output)
    {
        juce::StringArray faults;

        for (auto& line : juce::StringArray::fromLines (output))
            for (auto* sign : { "Leaked objects", "JUCE Assertion failure", "AddressSanitizer", "LeakSanitizer",
                                "runtime error:" })
                if (line.contains (sign))
                    faults.add (line);

        return faults;
    }
}

//==============================================================================
TEST (Shutdown, QuittingWithThePreferencesOpenOrHiddenLeaksNothingAndFindsNoFault)
{
    enum class Before { nothing, openAudioPage, openViewPage, openAndClosed };

    const std::pair<Before, const char*> cases[] {
        { Before::nothing,       "the preferences never shown" },
        { Before::openAudioPage, "the preferences open on the Audio page" },
        { Before::openViewPage,  "the preferences open on the View page" },
        { Before::openAndClosed, "the preferences shown and closed again" } };

    for (const auto& [before, description] : cases)
    {
        SCOPED_TRACE (description);
        TemporaryHome home;
        WindowManager windowManager;
        const auto output = home.getFolder().getChildFile ("output.txt");
        RunningProgram program (checkedProgramPath, output);

        const auto clock = program.waitForWindow();
        ASSERT_TRUE (clock.isNotEmpty()) << output.loadFileAsString();

        if (before != Before::nothing)
        {
            typeKeys (clock, "ctrl+p");
            const auto preferences = program.waitForWindow ("Preferences");
            ASSERT_TRUE (preferences.isNotEmpty());

            if (before == Before::openViewPage)
                click (preferences, { 50, 44 });

            if (before == Before::openAndClosed)
            {
                windowManager.close (preferences);
                ASSERT_TRUE (waitFor ([&] { return program.findWindow ("Preferences").isEmpty(); }));
            }
        }

        // Long enough for an autosave, so the state is written both ways.
        juce::Thread::sleep (1200);
        ASSERT_TRUE (windowManager.close (clock));
        ASSERT_TRUE (program.waitForExit (20000)) << "still running after its window was closed";
        EXPECT_TRUE (program.exitedWithZero()) << describeStatus (program.status) << "\n" << output.loadFileAsString();
        EXPECT_EQ (faultsIn (output.loadFileAsString()).joinIntoString ("\n"), "");
        EXPECT_TRUE (home.getDataFolder().getChildFile ("Autosave.vykas").existsAsFile());
    }
}
