/*
 * Tests MainComponent by driving its timer callback, clock rendering and display stepping by hand,
 * each test on a fresh component built inside a temporary home. The fixture stops the component's
 * timer, so only the test moves time forward. Tests set private state through
 * MainComponentTestAccess and read back the clock label's text and colour, the display count and
 * the display state. The expected texts follow 30 display counts a second, with hundredths cut
 * rather than rounded.
 */
#include <gtest/gtest.h>
#include "MainComponentTestAccess.h"
#include "MessageLoop.h"
#include "TemporaryHome.h"

namespace
{
    struct MainComponentFixture  : public testing::Test
    {
        MainComponentFixture()
        {
            // The main loop is driven by hand here, one call at a time.
            component->stopTimer();
        }

        /** The Roller as a lock at the count leaves it, with no source, so no post-roll ends it. */
        Roller& lockAt (FrameCount count)
        {
            auto& roller = Access::roller (*component);
            roller.inputMode = InputMode::none;
            roller.locked = true;
            roller.lockEvent = true;
            roller.lastFrame = count;
            return roller;
        }

        juce::String clockText()        { return Access::clockLabel (*component).getText(); }
        juce::Colour clockColour()      { return Access::clockLabel (*component).findColour (juce::Label::textColourId); }

        // Declared before the component, so the temporary home exists before MainComponent is
        // built and is destroyed after it.
        TemporaryHome home;
        std::unique_ptr<MainComponent> component = std::make_unique<MainComponent>();
    };
}

//==============================================================================
TEST_F (MainComponentFixture, StartsFrozenInLightBlueAtZero)
{
    EXPECT_EQ (component->getWidth(), 350);
    EXPECT_EQ (component->getHeight(), 322);
    EXPECT_EQ (clockText(), "00:00:00:00");
    EXPECT_EQ (clockColour(), juce::Colours::lightblue);

    // The first tick replaces the colon-separated start text with the hundredths form of the
    // default clock mode.
    component->timerCallback();
    EXPECT_EQ (clockText(), "00:00:00.00");
    EXPECT_EQ (Access::displayState (*component), (int) DisplayState::frozen);
    EXPECT_TRUE (Access::fpsLabel (*component).getText().isEmpty());
}

TEST_F (MainComponentFixture, WritesTheCountAsTheClockModeSays)
{
    struct Case { FrameCount count; int mode; const char* text; };

    // At 30 counts a second, 111719 is 3723 seconds and 29 counts: 01:02:03, and 29/30 = 0.966 cut
    // to .96. 2592000 is exactly 24 hours and wraps to zero, negative counts show zero, and the
    // unknown mode 7 shows like hh:mm:ss.
    const Case cases[] {
        { 111719,   ClockMode::hhmmssms, "01:02:03.96" },
        { 111719,   ClockMode::hhmmss,   "01:02:03" },
        { 2591999,  ClockMode::hhmmssms, "23:59:59.96" },
        { 2592000,  ClockMode::hhmmssms, "00:00:00.00" },
        { 2592000,  ClockMode::hhmmss,   "00:00:00" },
        { -1,       ClockMode::hhmmssms, "00:00:00.00" },
        { std::numeric_limits<int>::min(), ClockMode::hhmmss, "00:00:00" },
        { 1,        ClockMode::hhmmssms, "00:00:00.03" },
        { 3,        ClockMode::hhmmssms, "00:00:00.10" },
        { 29,       ClockMode::hhmmssms, "00:00:00.96" },
        { 0,        ClockMode::hhmmss,   "00:00:00" },
        { 45,       7,                   "00:00:01" } };

    for (const auto& c : cases)
    {
        Access::displayCount (*component) = c.count;
        // XOR with 1 always gives a different value, even for INT_MIN, so updateClock sees a new
        // count and rewrites the label.
        Access::lastRenderedCount (*component) = c.count ^ 1;
        Access::clockMode (*component) = c.mode;
        component->updateClock();
        EXPECT_EQ (clockText(), c.text) << c.count << " in mode " << c.mode;
    }
}

TEST_F (MainComponentFixture, AChangeOfClockModeShowsWithTheNextCountButAtOnceAtZero)
{
    Access::displayCount (*component) = 111719;
    component->updateClock();

    // A mode change alone does not rewrite a nonzero count: the hundredths stay until the count
    // moves on to 111720.
    Access::clockMode (*component) = ClockMode::hhmmss;
    component->updateClock();
    EXPECT_EQ (clockText(), "01:02:03.96");

    Access::displayCount (*component) = 111720;
    component->updateClock();
    EXPECT_EQ (clockText(), "01:02:04");

    Access::displayCount (*component) = 0;
    component->updateClock();
    // At count zero the changed mode shows at the very next updateClock, without waiting for a new
    // count.
    Access::clockMode (*component) = ClockMode::hhmmssms;
    component->updateClock();
    EXPECT_EQ (clockText(), "00:00:00.00");
}

//==============================================================================
TEST_F (MainComponentFixture, StepsComeAtThirtyOneSixtyFourNinetySevenAndOneHundredThirtyOneMilliseconds)
{
    // 0xffffff80 is 128 ms before the 32-bit counter wraps, so offsets from 128 on are small
    // counter values; the same step offsets are expected on both sides of the wrap.
    for (const juce::uint32 start : { 5000u, 0xffffff80u })   // the second crosses the counter's wrap
    {
        Access::timeBase (*component) = start;
        Access::stepPhase (*component) = 0;
        Access::displayCount (*component) = 0;

        std::vector<juce::uint32> stepTimes;

        for (juce::uint32 offset = 0; offset <= 200; ++offset)
        {
            const auto before = Access::displayCount (*component);
            Access::stepDisplay (*component, start + offset);

            if (Access::displayCount (*component) != before)
                stepTimes.push_back (offset);
        }

        // Six steps in 200 ms, 33 or 34 ms apart, make 30 steps a second.
        EXPECT_EQ (stepTimes, (std::vector<juce::uint32> { 31, 64, 97, 131, 164, 197 })) << start;
    }
}

TEST_F (MainComponentFixture, ATimeBaseAheadOfTheCounterIsNotElapsed)
{
    Access::timeBase (*component) = 10000;
    // A counter 5 ms behind the time base would give a huge unsigned difference; the display must
    // not step on it.
    Access::stepDisplay (*component, 9995);
    EXPECT_EQ (Access::displayCount (*component), 0);
}

TEST_F (MainComponentFixture, ALateTickMakesOneStepAndTheNextTicksCatchUp)
{
    Access::timeBase (*component) = 1000;
    // Though the call comes 200 ms after the base, when six steps are due, it advances by one.
    Access::stepDisplay (*component, 1200);
    EXPECT_EQ (Access::displayCount (*component), 1);

    // Each further call at the same time adds one step until the six due by 200 ms are made, and
    // no more.
    for (int i = 0; i < 10; ++i)
        Access::stepDisplay (*component, 1200);

    EXPECT_EQ (Access::displayCount (*component), 6);
}

//==============================================================================
TEST_F (MainComponentFixture, ALockFreeRunsTheDisplayInGreenAndTheLossFreezesItInBlue)
{
    auto& roller = lockAt (1000);

    component->timerCallback();
    EXPECT_EQ (Access::displayState (*component), (int) DisplayState::freeRunning);
    EXPECT_EQ (clockColour(), juce::Colours::lightgreen);
    EXPECT_EQ (Access::displayCount (*component), 1000);
    EXPECT_TRUE (roller.lockEvent) << "the next tick takes the lock event";

    // A count moved off the lock frame is set back to 1000 by the tick that takes the lock event.
    Access::displayCount (*component) = 1010;
    component->timerCallback();
    EXPECT_FALSE (roller.lockEvent);
    EXPECT_EQ (Access::displayCount (*component), 1000);
    EXPECT_EQ (Access::fpsLabel (*component).getText(), "24FPS");

    roller.locked = false;
    component->timerCallback();
    EXPECT_EQ (Access::displayState (*component), (int) DisplayState::frozen);
    EXPECT_EQ (clockColour(), juce::Colours::lightblue);
    EXPECT_TRUE (Access::fpsLabel (*component).getText().isEmpty());
}

TEST_F (MainComponentFixture, ADisplayLockedAtOneThousandShowsOneThousandThirtyASecondLater)
{
    lockAt (1000);

    // Runs the real timer at 1000 Hz and the message loop in 1 ms slices until the lock has been
    // taken.
    component->startTimerHz (1000);

    while (Access::displayState (*component) != DisplayState::freeRunning)
        runLoopFor (1);

    // The time base at the lock is taken as the start of the second being measured.
    const auto lockTime = Access::timeBase (*component);

    // Steps are due up to 997 ms after the lock and the next one at 1031 ms.
    while (Timecode::millisecondsSince (lockTime) < 1015)
        runLoopFor (1);

    component->stopTimer();
    const auto count = Access::displayCount (*component);
    EXPECT_GE (count, 1029) << "the display lags";
    EXPECT_LE (count, 1030) << "the display runs fast";
    // 1030 counts at 30 a second are 34 seconds and 10 counts, and 10/30 shows as .33.
    EXPECT_EQ (clockText(), "00:00:34.33");
}
