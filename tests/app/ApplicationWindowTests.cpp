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
            EXPECT_TRUE (process.start (programPath, 0));
        }

        ~RunningProgram()
        {
            process.kill();
        }

        /** The id of the window titled "Orlix", waiting for it for up to ten seconds. */
        juce::String waitForWindow()
        {
            for (int attempt = 0; attempt < 100; ++attempt)
            {
                const auto found = runTool ({ "xdotool", "search", "--onlyvisible", "--name", "^Orlix$" });

                if (found.isNotEmpty())
                    return juce::StringArray::fromLines (found)[0];

                juce::Thread::sleep (100);
            }

            return {};
        }

        TemporaryHome home;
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
