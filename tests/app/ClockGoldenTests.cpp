#include <gtest/gtest.h>
#include "ArtNetPackets.h"
#include "GoldenPicture.h"
#include "MainComponentTestAccess.h"
#include "MessageLoop.h"
#include "Palette.h"
#include "Pixels.h"
#include "TemporaryHome.h"

// The whole clock window's content compared with reference pictures in tests/app/golden/
// (GoldenPicture.h tells what they hold). After a change of the look that is meant, write
// them anew with
//     ORLIX_UPDATE_GOLDEN=1 xvfb-run -a build/tests/app/orlix_clock_golden_tests
// and look at the pictures before committing them.

namespace
{
    const juce::File goldenFolder { ORLIX_GOLDEN_DIR };

    /** The content as the window shows it: over the window's own background. */
    juce::Image renderInWindow (juce::Component& content)
    {
        return Pixels::draw (content.getWidth(), content.getHeight(), [&] (juce::Graphics& g)
        {
            g.fillAll (Palette::background);
            content.paintEntireComponent (g, false);
        });
    }

    /** Whether the picture matches the reference picture of the name in golden/. */
    testing::AssertionResult matchesGolden (const juce::Image& actual, const juce::String& name)
    {
        return GoldenPicture::matches (actual, goldenFolder, name);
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
