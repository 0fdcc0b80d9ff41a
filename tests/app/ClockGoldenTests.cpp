#include <gtest/gtest.h>
#include "ArtNetPackets.h"
#include "MainComponentTestAccess.h"
#include "Palette.h"
#include "Pixels.h"
#include "TemporaryHome.h"

// The whole clock window's content compared with reference pictures in tests/app/golden/.
// They hold what JUCE's software renderer draws here, with DejaVu Sans from Debian's
// fonts-dejavu-core. After a change of the look that is meant, write them anew with
//     ORLIX_UPDATE_GOLDEN=1 xvfb-run -a build/tests/app/orlix_clock_golden_tests
// and look at the pictures before committing them. A rendering that does not match is
// written to orlix-golden/ in the temporary folder, for a look.

namespace
{
    const juce::File goldenFolder { ORLIX_GOLDEN_DIR };

    // Anti-aliasing may move a channel by a few steps and leave a few edge pixels further
    // off; a colour, a font size or a position changes far more, and in many pixels.
    constexpr int channelTolerance = 4;
    constexpr int differingPixelsAllowed = 20;

    /** The content as the window shows it: over the window's own background. */
    juce::Image renderInWindow (juce::Component& content)
    {
        return Pixels::draw (content.getWidth(), content.getHeight(), [&] (juce::Graphics& g)
        {
            g.fillAll (Palette::background);
            content.paintEntireComponent (g, false);
        });
    }

    int largestChannelDifference (juce::Colour a, juce::Colour b)
    {
        return std::max ({ std::abs (a.getAlpha() - b.getAlpha()), std::abs (a.getRed() - b.getRed()),
                           std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
    }

    /** Whether the picture matches the reference picture of the name; when ORLIX_UPDATE_GOLDEN
        is set, writes the reference picture instead. */
    testing::AssertionResult matchesGolden (const juce::Image& actual, const juce::String& name)
    {
        const auto golden = goldenFolder.getChildFile (name + ".png");

        if (juce::SystemStats::getEnvironmentVariable ("ORLIX_UPDATE_GOLDEN", {}).isNotEmpty())
        {
            golden.deleteFile();
            juce::FileOutputStream out (golden);
            juce::PNGImageFormat png;
            return out.openedOk() && png.writeImageToStream (actual, out)
                       ? testing::AssertionSuccess() << "wrote " << golden.getFullPathName()
                       : testing::AssertionFailure() << "cannot write " << golden.getFullPathName();
        }

        const auto expected = juce::ImageFileFormat::loadFrom (golden);

        if (! expected.isValid())
            return testing::AssertionFailure() << "no reference picture " << golden.getFullPathName();

        if (expected.getBounds() != actual.getBounds())
            return testing::AssertionFailure() << "size " << actual.getBounds().toString().toStdString()
                                               << ", the reference " << expected.getBounds().toString().toStdString();

        int differing = 0, largest = 0;
        juce::Rectangle<int> where;

        for (int y = 0; y < actual.getHeight(); ++y)
        {
            for (int x = 0; x < actual.getWidth(); ++x)
            {
                const auto difference = largestChannelDifference (actual.getPixelAt (x, y), expected.getPixelAt (x, y));
                largest = std::max (largest, difference);

                if (difference > channelTolerance)
                {
                    ++differing;
                    where = where.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : where.getUnion ({ x, y, 1, 1 });
                }
            }
        }

        if (differing <= differingPixelsAllowed)
            return testing::AssertionSuccess();

        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orlix-golden");
        const auto written = folder.getChildFile (name + "-actual.png");
        folder.createDirectory();
        written.deleteFile();
        juce::FileOutputStream out (written);
        juce::PNGImageFormat().writeImageToStream (actual, out);

        return testing::AssertionFailure() << differing << " pixels differ from " << golden.getFullPathName()
                                           << " by more than " << channelTolerance << " (at most " << largest
                                           << ") within " << where.toString().toStdString()
                                           << "; this rendering is in " << written.getFullPathName();
    }

    void runLoopFor (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** A clock window's content from a first start, on a real message loop. */
    struct ClockGolden  : public testing::Test
    {
        TemporaryHome home;
        std::unique_ptr<MainComponent> component = std::make_unique<MainComponent>();
        MainComponent& c = *component;
    };
}

//==============================================================================
TEST_F (ClockGolden, StandingAtAFirstStart)
{
    // The lists' first reports and the first ticks of the main loop.
    runLoopFor (100);
    c.stopTimer();
    ASSERT_EQ (Access::clockLabel (c).getText(), "00:00:00.00");

    EXPECT_TRUE (matchesGolden (renderInWindow (c), "standing"));
}

TEST_F (ClockGolden, LockedToArtNetWithTheStripOpen)
{
    Access::artNetButton (c).triggerClick();
    Access::settingsButton (c).triggerClick();
    runLoopFor (20);
    ASSERT_EQ (Access::settings (c).ipCombo.getText(), "127.0.0.1");

    // Running 25 fps timecode sent to the chosen address, one packet a frame, until the clock locks.
    juce::DatagramSocket sender;

    for (int frame = 0; frame < 100 && Access::displayState (c) != DisplayState::freeRunning; ++frame)
    {
        const auto datagram = RunningEbuStream::packet (frame).datagram();
        sender.write ("127.0.0.1", ArtTimecodeReceiver::port, datagram.data(), (int) datagram.size());
        runLoopFor (40);
    }

    // The display runs on by itself: it is stopped and shows a fixed frame, 10:00:02:00.
    c.stopTimer();
    ASSERT_EQ (Access::displayState (c), (int) DisplayState::freeRunning) << "no lock within four seconds";
    Access::displayCount (c) = RunningEbuStream::count (50);
    Access::lastRenderedCount (c) = Access::displayCount (c) ^ 1;
    c.updateClock();
    ASSERT_EQ (Access::clockLabel (c).getText(), "10:00:02.00");
    ASSERT_EQ (Access::fpsLabel (c).getText(), "25FPS");

    EXPECT_TRUE (matchesGolden (renderInWindow (c), "locked-artnet-strip-open"));
}
