#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "TemporaryHome.h"

namespace
{
    const juce::String programPath { ORLIX_PROGRAM_PATH };

    juce::String runTool (const juce::StringArray& command)
    {
        juce::ChildProcess tool;

        if (! tool.start (command))
            return {};

        auto output = tool.readAllProcessOutput();
        tool.waitForProcessToFinish (5000);
        return output.trim();
    }

    /** The program in a process of its own, on the display that the tests run on. */
    struct RunningProgram
    {
        RunningProgram()
        {
            // Started through a shell that tells its process id, so the test finds its own windows
            // among those of other tests on the same display.
            EXPECT_TRUE (process.start (juce::StringArray { "sh", "-c", "echo $$ > \"$0\"; exec \"$1\"",
                                                            pidFile.getFile().getFullPathName(), programPath }, 0));
        }

        ~RunningProgram()
        {
            process.kill();
        }

        /** The id of this program's window titled "Orlix", waiting up to ten seconds for it. */
        juce::String waitForWindow()
        {
            for (int attempt = 0; attempt < 100; ++attempt)
            {
                const auto pid = pidFile.getFile().loadFileAsString().trim();

                if (pid.isNotEmpty())
                {
                    const auto found = runTool ({ "xdotool", "search", "--onlyvisible", "--pid", pid, "--name", "^Orlix$" });

                    if (found.isNotEmpty())
                        return juce::StringArray::fromLines (found)[0];
                }

                juce::Thread::sleep (100);
            }

            return {};
        }

        juce::TemporaryFile pidFile;
        juce::ChildProcess process;
    };

    int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).withAlpha (1.0f) == colour)
                    ++count;

        return count;
    }
}

//==============================================================================
TEST (ApplicationWindow, OpensAsAFixedClockWindowTitledOrlixInLightBlue)
{
    TemporaryHome home;
    RunningProgram program;
    const auto window = program.waitForWindow();
    ASSERT_TRUE (window.isNotEmpty()) << "no window titled Orlix appeared";

    EXPECT_EQ (runTool ({ "xdotool", "getwindowname", window }), "Orlix");

    const auto geometry = runTool ({ "xdotool", "getwindowgeometry", "--shell", window });
    EXPECT_TRUE (geometry.contains ("WIDTH=350")) << geometry;
    EXPECT_TRUE (geometry.contains ("HEIGHT=322")) << geometry;

    // Give the first ticks time to write the clock, then look at the window.
    juce::Thread::sleep (500);
    const auto shot = juce::File::createTempFile (".png");
    runTool ({ "import", "-window", window, shot.getFullPathName() });
    const auto image = juce::ImageFileFormat::loadFrom (shot);
    shot.deleteFile();

    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 350);

    const juce::Rectangle<int> clockArea { 25, 136, 300, 50 };
    EXPECT_GT (countPixels (image, clockArea, juce::Colours::lightblue), 500);
    EXPECT_EQ (countPixels (image, clockArea, juce::Colours::lightgreen), 0);
    EXPECT_EQ (image.getPixelAt (5, 5).withAlpha (1.0f), juce::Colour (40, 40, 40));
}

TEST (ApplicationWindow, ExitsWithAMessageWhenThereIsNoDisplay)
{
    TemporaryHome home;
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { "env", "-u", "DISPLAY", programPath }));

    const auto output = process.readAllProcessOutput();
    ASSERT_TRUE (process.waitForProcessToFinish (10000));
    EXPECT_EQ (process.getExitCode(), 1u);
    EXPECT_TRUE (output.contains ("no display")) << output;
}

TEST (ApplicationWindow, TwoInstancesRunSideBySideAndTheStateFileIsAlwaysWhole)
{
    TemporaryHome home;
    RunningProgram first, second;
    ASSERT_TRUE (first.waitForWindow().isNotEmpty());
    ASSERT_TRUE (second.waitForWindow().isNotEmpty());

    const auto stateFile = home.getDataFolder().getChildFile ("Autosave.vykas");
    int readings = 0;

    // Both rewrite the file about once a second; every reading must be a whole document.
    for (const auto end = juce::Time::getMillisecondCounter() + 3000; juce::Time::getMillisecondCounter() < end;)
    {
        if (stateFile.existsAsFile())
        {
            const auto text = stateFile.loadFileAsString();
            const auto state = juce::parseXML (text);
            ASSERT_TRUE (state != nullptr) << text;
            EXPECT_EQ (state->getNumAttributes(), 7) << text;
            EXPECT_TRUE (text.endsWith ("/>\r\n")) << text;
            ++readings;
        }

        juce::Thread::sleep (1);
    }

    EXPECT_GT (readings, 100);
    EXPECT_TRUE (first.process.isRunning());
    EXPECT_TRUE (second.process.isRunning());
}
