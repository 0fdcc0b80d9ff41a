/*
 * Tests Roller::update. It takes a frame from the chosen receiver, runs a pre-roll that sums
 * advances of up to four counts until they reach preRollTarget, then locks. While locked it counts
 * the calls whose reference disagrees with the locked count, relocks through a new pre-roll from
 * the fourth such call, and ends the lock after the post-roll without advancing frames.
 * RollerFixture writes a decoded frame into the LTC receiver's fields as the audio thread would
 * and then calls update with a display count as the reference.
 */
#include <gtest/gtest.h>
#include "StandaloneRoller.h"

namespace
{
    /** A Roller on a device manager with no device, fed through its LTC receiver
        exactly as the audio thread publishes a decoded frame.
    */
    struct RollerFixture  : public testing::Test
    {
        RollerFixture()
        {
            // The fixture publishes through the LTC receiver, so that must be the source update
            // reads.
            roller.inputMode = InputMode::ltc;
        }

        void publish (FrameCount count, int fps)
        {
            // update takes the frame by clearing newFrame, as the MIDI receiver test also shows.
            auto& ltc = roller.ltcReceiver;
            ltc.fps = fps;
            ltc.frame = count;
            ltc.newFrame = true;
            ltc.lastUpdate = juce::Time::getMillisecondCounter();
        }

        /** Publishes one frame and runs one update on it. */
        void frameAndUpdate (FrameCount count, int referenceFrame = -1, int fps = 30)
        {
            publish (count, fps);
            roller.update (referenceFrame);
        }

        /** Runs the frames until the Roller locks; the 1-based index of the locking frame, or 0. */
        int framesUntilLock (const std::vector<FrameCount>& counts, int fps = 30)
        {
            for (size_t i = 0; i < counts.size(); ++i)
            {
                frameAndUpdate (counts[i], -1, fps);

                if (roller.locked)
                    return (int) i + 1;
            }

            return 0;
        }

        // At pre-roll 0 the second, advancing frame locks, leaving lastFrame at count + 1;
        // clearing lockEvent lets tests see only later locks.
        void lockAt (FrameCount count)
        {
            roller.preRoll = 0;
            frameAndUpdate (count);
            frameAndUpdate (count + 1);
            ASSERT_TRUE (roller.locked);
            roller.lockEvent = false;
        }

        StandaloneRoller standalone;
        Roller& roller = standalone.roller;
    };

    /** Counts of a stream running from 01:00:00:00 at the given rate. */
    std::vector<FrameCount> runningStream (int fps, int frames)
    {
        std::vector<FrameCount> counts;

        // toBaseFrames puts each rate's frames on the 30-per-second base, so one second of frames
        // spans 30 counts at any rate.
        for (int i = 0; i < frames; ++i)
            counts.push_back (Timecode::toFrameCount (1, 0, i / fps, Timecode::toBaseFrames (i % fps, fps)));

        return counts;
    }
}

//==============================================================================
struct LockCase
{
    int fps;
    int preRoll;
    int lockingFrame;

    friend std::ostream& operator<< (std::ostream& os, const LockCase& c)
    {
        return os << c.fps << " fps, pre-roll " << c.preRoll;
    }
};

class RollerLock  : public RollerFixture,
                    public testing::WithParamInterface<LockCase> {};

TEST_P (RollerLock, LocksOnTheFrameThatCompletesThePreRoll)
{
    const auto param = GetParam();
    roller.preRoll = param.preRoll;

    const auto counts = runningStream (param.fps, 200);
    const auto lockingFrame = framesUntilLock (counts, param.fps);

    EXPECT_EQ (lockingFrame, param.lockingFrame);
    EXPECT_TRUE (roller.lockEvent);
    EXPECT_FALSE (roller.preRolling);
    EXPECT_EQ (roller.lastFrame, counts[(size_t) lockingFrame - 1]);
    EXPECT_EQ (roller.getFps(), param.fps);
}

// Pre-roll is in tenths of a second, 30 counts per second of it, and the first frame only starts
// the pre-roll. Target 30 therefore locks on frame 31 at 30 fps, and one second on at 25 and 24
// fps, on frames 26 and 25.
INSTANTIATE_TEST_SUITE_P (Rates, RollerLock, testing::Values (
    LockCase { 30, 10, 31 },
    LockCase { 25, 10, 26 },
    LockCase { 24, 10, 25 },
    LockCase { 30, 0, 2 },     // the second advancing frame locks at once
    LockCase { 25, 0, 2 },
    LockCase { 30, 1, 4 },     // target 3
    LockCase { 30, 20, 61 }));

TEST (RollerPreRollTarget, IsTheTimeInCountsOfThirtyThreeMilliseconds)
{
    // Every row equals tenths × 100 / 33 truncated toward zero and held in 64 bits: 50 gives 5000
    // / 33 = 151 and -5 gives -15; the int extremes show the product is not formed in 32 bits.
    const std::vector<std::pair<int, juce::int64>> cases {
        { 0, 0 }, { 1, 3 }, { 5, 15 }, { 10, 30 }, { 20, 60 }, { 50, 151 }, { 100, 303 },
        { -5, -15 },
        { std::numeric_limits<int>::max(), 6507526203LL },
        { std::numeric_limits<int>::min(), -6507526206LL } };

    for (const auto& [tenths, target] : cases)
        EXPECT_EQ (Roller::preRollTarget (tenths), target) << tenths;
}

TEST_F (RollerFixture, AnEnormousPreRollNeverLocksAndANegativeOneLocksAtOnce)
{
    // No sum of 300 frames can reach this target.
    roller.preRoll = std::numeric_limits<int>::max();
    EXPECT_EQ (framesUntilLock (runningStream (30, 300)), 0);

    // Clears the pre-roll the first run left under way; the negative target is then met by the
    // first advance.
    roller.preRolling = false;
    roller.preRoll = -50;
    EXPECT_EQ (framesUntilLock ({ 500, 501 }), 2);
}

//==============================================================================
TEST_F (RollerFixture, AJumpOfFiveCountsStopsThePreRollAndTheNextFrameStartsAnew)
{
    frameAndUpdate (100);
    frameAndUpdate (101);
    EXPECT_TRUE (roller.preRolling);
    EXPECT_EQ (roller.accumulated, 1);

    // A jump of five stops the pre-roll and is not taken, so lastFrame stays 101; 107 then starts
    // afresh with nothing accumulated.
    frameAndUpdate (106);
    EXPECT_FALSE (roller.preRolling);
    EXPECT_EQ (roller.lastFrame, 101);

    frameAndUpdate (107);
    EXPECT_TRUE (roller.preRolling);
    EXPECT_EQ (roller.accumulated, 0);
    EXPECT_EQ (roller.lastFrame, 107);
}

TEST_F (RollerFixture, AnAdvanceOfFourCountsKeepsThePreRoll)
{
    frameAndUpdate (100);
    frameAndUpdate (104);
    EXPECT_TRUE (roller.preRolling);
    EXPECT_EQ (roller.accumulated, 4);
}

TEST_F (RollerFixture, AStandstillOrAStepBackStopsThePreRoll)
{
    // A repeated count, or one that steps back one, ends the pre-roll as a jump does; preRolling
    // is cleared before each round.
    for (const auto second : { 100, 99 })
    {
        roller.preRolling = false;
        frameAndUpdate (100);
        frameAndUpdate (second);
        EXPECT_FALSE (roller.preRolling) << second;
        EXPECT_FALSE (roller.locked);
    }
}

TEST_F (RollerFixture, SilenceDoesNotEndAPreRoll)
{
    frameAndUpdate (100);

    // Updates without a new frame leave the pre-roll and its last frame in place, so 102 adds two.
    for (int i = 0; i < 50; ++i)
        roller.update (-1);

    EXPECT_TRUE (roller.preRolling);
    frameAndUpdate (102);
    EXPECT_EQ (roller.accumulated, 2);
}

//==============================================================================
TEST_F (RollerFixture, ThreeCallsOfDriftAndThenAgreementChangeNothing)
{
    lockAt (1000);

    for (int i = 0; i < 3; ++i)
        roller.update (1003 + 1);   // the source lies 3 counts behind the display

    EXPECT_EQ (roller.driftCount, 3);
    // A reference within two counts resets the drift count, so three drift calls never reach the
    // four that start a relock.
    roller.update (1003);
    EXPECT_EQ (roller.driftCount, 0);

    // In step and below four drift calls, a new frame starts no pre-roll and does not move
    // lastFrame off 1001.
    frameAndUpdate (1200, 1200);
    EXPECT_FALSE (roller.preRolling);
    EXPECT_EQ (roller.lastFrame, 1001);
    EXPECT_FALSE (roller.lockEvent);
}

TEST_F (RollerFixture, FourCallsOfDriftRunANewPreRollAndRelockWithoutUnlocking)
{
    lockAt (1000);
    // Target 30 for the relock, so it locks on its 31st frame, as in RollerLock.
    roller.preRoll = 10;

    for (int i = 0; i < 4; ++i)
        roller.update (5000);

    EXPECT_EQ (roller.driftCount, 4);

    const auto counts = runningStream (30, 31);
    std::vector<FrameCount> relocated;

    for (auto count : counts)
        relocated.push_back (count + 20000);

    // The lock holds all through the relock; only its last frame raises lockEvent.
    for (size_t i = 0; i < relocated.size(); ++i)
    {
        publish (relocated[i], 30);
        roller.update (5000);
        EXPECT_TRUE (roller.locked);
        EXPECT_EQ (roller.lockEvent, i == relocated.size() - 1) << i;
    }

    EXPECT_EQ (roller.lastFrame, relocated.back());

    // A lock does not reset the drift count; the next agreeing call does.
    EXPECT_GE (roller.driftCount, 4);
    roller.update (relocated.back());
    EXPECT_EQ (roller.driftCount, 0);
}

class RollerDriftCalls  : public RollerFixture,
                         public testing::WithParamInterface<int> {};

TEST_P (RollerDriftCalls, AFrameRunsThePreRollFromTheFourthCallOfDriftOn)
{
    // The number of the update, counting from one after lockAt, that carries the first new frame.
    const auto callWithFrame = GetParam();
    lockAt (1000);

    for (int call = 1; call < callWithFrame; ++call)
        roller.update (5000);

    frameAndUpdate (20000, 5000);
    // The call that carries the frame is itself counted, so the frame relocks only on the fourth
    // drift call or later.
    const auto relocking = callWithFrame >= 4;

    EXPECT_EQ (roller.driftCount, callWithFrame);
    EXPECT_EQ (roller.preRolling, relocking);
    EXPECT_EQ (roller.lastFrame, relocking ? 20000 : 1001);
    EXPECT_TRUE (roller.locked);
}

INSTANTIATE_TEST_SUITE_P (OnDriftCall, RollerDriftCalls, testing::Values (3, 4, 5));

TEST_F (RollerFixture, AJumpDuringTheRelockStartsItAnewAndTheLockComesAtTheNewPosition)
{
    lockAt (1000);
    roller.preRoll = 1;     // a target of 3 counts

    for (int i = 0; i < 4; ++i)
        roller.update (5000);

    // The four drift calls above came first, so 20000 starts the relock and 20001 adds one count.
    frameAndUpdate (20000, 5000);
    frameAndUpdate (20001, 5000);
    ASSERT_EQ (roller.accumulated, 1);

    // A jump of 10000 stops the relock as it would any pre-roll; 30001 starts the next, and 30004
    // reaches the three-count target.
    frameAndUpdate (30000, 5000);
    EXPECT_FALSE (roller.preRolling);
    EXPECT_EQ (roller.lastFrame, 20001);

    for (const auto count : { 30001, 30002, 30003, 30004 })
    {
        frameAndUpdate (count, 5000);
        EXPECT_TRUE (roller.locked) << count;
        EXPECT_EQ (roller.lockEvent, count == 30004) << count;
    }

    EXPECT_EQ (roller.lastFrame, 30004);
}

TEST_F (RollerFixture, ADriftOfWeeksStopsCountingAtTheLargestIntAndStillRelocks)
{
    lockAt (1000);

    // Where about 25 days of ticks away from the display leave the count.
    roller.driftCount = std::numeric_limits<int>::max() - 2;

    for (int i = 0; i < 10; ++i)
        roller.update (5000);

    // The count stops at the largest int instead of wrapping negative, so it stays past the
    // four-call threshold.
    EXPECT_EQ (roller.driftCount, std::numeric_limits<int>::max());

    frameAndUpdate (20000, 5000);
    EXPECT_TRUE (roller.preRolling);
    EXPECT_EQ (roller.lastFrame, 20000);
}

TEST_F (RollerFixture, AFrameWithinTwoCountsOfTheDisplayKeepsTheDriftCountAtZero)
{
    lockAt (1000);

    // 999, 1001 and 1003 lie within two of the locked 1001 and reset the count; -1 is compared
    // like any other reference and adds one.
    for (const auto reference : { 999, 1001, 1003, -1 })
    {
        roller.driftCount = 7;
        roller.update (reference);
        EXPECT_EQ (roller.driftCount, std::abs (1001 - reference) <= 2 ? 0 : 8) << reference;
    }
}

//==============================================================================
TEST_F (RollerFixture, ThePostRollEndsTheLockAfterSilence)
{
    lockAt (1000);
    const auto now = juce::Time::getMillisecondCounter();

    // Silence is measured from the receiver's lastUpdate: with the post-roll as constructed, 900
    // ms keeps the lock and 1001 ms ends it, and lastFrame keeps the locked count.
    roller.ltcReceiver.lastUpdate = now - 900;
    roller.update (1001);
    EXPECT_TRUE (roller.locked);

    roller.ltcReceiver.lastUpdate = now - 1001;
    roller.update (1001);
    EXPECT_FALSE (roller.locked);
    EXPECT_EQ (roller.lastFrame, 1001);
}

TEST_F (RollerFixture, APostRollOfZeroEndsTheLockOneMillisecondAfterTheLastFrame)
{
    lockAt (1000);
    roller.postRoll = 0;
    // Post-roll is in tenths of a second, so 0 allows no silence and one millisecond ends the
    // lock.
    roller.ltcReceiver.lastUpdate = juce::Time::getMillisecondCounter() - 1;
    roller.update (1001);
    EXPECT_FALSE (roller.locked);
}

TEST_F (RollerFixture, AHugePostRollIsFormedWithoutOverflow)
{
    lockAt (1000);
    // INT_MAX tenths come to more milliseconds than 32 bits hold; the lock must still survive
    // 0x7fffffff ms of silence.
    roller.postRoll = std::numeric_limits<int>::max();
    roller.ltcReceiver.lastUpdate = juce::Time::getMillisecondCounter() - 0x7fffffffu;
    roller.update (1001);
    EXPECT_TRUE (roller.locked);
}

TEST_F (RollerFixture, ANewFrameWhileLockedAndInStepChangesNothing)
{
    lockAt (1000);
    // Frame and reference agree with the lock, so nothing moves.
    frameAndUpdate (1002, 1002);
    EXPECT_TRUE (roller.locked);
    EXPECT_FALSE (roller.preRolling);
    EXPECT_FALSE (roller.lockEvent);
    EXPECT_EQ (roller.lastFrame, 1001);
}

//==============================================================================
struct StandstillCase
{
    const char* name;
    int step;   // counts from one frame to the next

    friend std::ostream& operator<< (std::ostream& os, const StandstillCase& c)    { return os << c.name; }
};

/** A source that keeps sending frames after the lock, but frames that do not advance,
    against a display that runs on at 30 counts a second from the lock position.
*/
class RollerStandstill  : public RollerFixture,
                          public testing::WithParamInterface<StandstillCase>
{
public:
    static constexpr int postRollMs = 200;

    RollerStandstill()
    {
        // A post-roll of 2 tenths.
        roller.postRoll = postRollMs / 100;
        beforeLock = juce::Time::getMillisecondCounter();
        lockAt (1000);
        lockedAt = juce::Time::getMillisecondCounter();
    }

    int displayCount() const
    {
        // The count a display running at 30 per second from 1001 would show now, or -1 once
        // unlocked.
        return roller.locked ? 1001 + (int) (Timecode::millisecondsSince (lockedAt) * 30 / 1000) : -1;
    }

    /** Sends the next frame of the case; the counter readings just before and after. */
    std::pair<juce::uint32, juce::uint32> sendNext()
    {
        // Step 0 holds the count and -1 runs it backwards, so no frame after the lock advances.
        count += GetParam().step;
        const auto before = juce::Time::getMillisecondCounter();
        frameAndUpdate (count, displayCount());
        return { before, juce::Time::getMillisecondCounter() };
    }

    /** Frames every 5 ms until the lock ends; false when it outlasts the post-roll. */
    bool sendUntilUnlocked()
    {
        for (;;)
        {
            const auto [before, after] = sendNext();

            if (! roller.locked)
            {
                // The last advancing frame, the locking one, came after beforeLock.
                EXPECT_GT (Timecode::millisecondsBetween (beforeLock, after), postRollMs);
                return true;
            }

            // ... and before lockedAt: the lock must have ended by now.
            if (Timecode::millisecondsBetween (lockedAt, before) > postRollMs)
            {
                ADD_FAILURE() << "still locked " << Timecode::millisecondsBetween (lockedAt, before)
                              << " ms after the last advancing frame";
                return false;
            }

            juce::Thread::sleep (5);
        }
    }

    juce::uint32 beforeLock = 0, lockedAt = 0;
    FrameCount count = 1001;
};

TEST_P (RollerStandstill, EndsTheLockAfterThePostRollAndTheDisplayStaysStanding)
{
    ASSERT_TRUE (sendUntilUnlocked());
    // Losing the lock must not raise lockEvent.
    EXPECT_FALSE (roller.lockEvent);

    // The source goes on as it was for twice the post-roll: no lock comes back.
    const auto unlockedAt = juce::Time::getMillisecondCounter();

    // Non-advancing frames keep arriving for 400 ms more and must not bring a lock back.
    while (Timecode::millisecondsSince (unlockedAt) < 2 * postRollMs)
    {
        sendNext();
        EXPECT_FALSE (roller.locked);
        EXPECT_FALSE (roller.lockEvent);
        juce::Thread::sleep (5);
    }
}

TEST_P (RollerStandstill, ASourceThatRunsOnAgainLocksAnewThroughThePreRoll)
{
    ASSERT_TRUE (sendUntilUnlocked());
    roller.preRoll = 10;
    const auto target = (int) Roller::preRollTarget (roller.preRoll);

    std::vector<FrameCount> runningOn;

    for (int i = 1; i <= 100; ++i)
        runningOn.push_back (count + i);

    // The pre-roll covers the target in advances of one count; the first frames may
    // instead stop the one left under way on the standing source, or start a new one.
    const auto lockingFrame = framesUntilLock (runningOn);
    EXPECT_GE (lockingFrame, target);
    EXPECT_LE (lockingFrame, target + 2);
    EXPECT_TRUE (roller.lockEvent);
    // max keeps the index valid when no lock came and lockingFrame is 0, leaving the failure to
    // the earlier expectations.
    EXPECT_EQ (roller.lastFrame, runningOn[(size_t) std::max (lockingFrame, 1) - 1]);
}

INSTANTIATE_TEST_SUITE_P (Sources, RollerStandstill, testing::Values (
    StandstillCase { "Held", 0 },
    StandstillCase { "Reversed", -1 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST_F (RollerFixture, NoSourceChangesNothing)
{
    roller.inputMode = InputMode::none;
    publish (500, 30);

    for (int i = 0; i < 10; ++i)
        roller.update (-1);

    EXPECT_FALSE (roller.preRolling);
    EXPECT_FALSE (roller.locked);
    EXPECT_EQ (roller.lastFrame, 0);
    EXPECT_TRUE (roller.ltcReceiver.newFrame) << "the LTC frame is not taken";
    // With no source the rate reads 24, even though 30 was published on the LTC receiver.
    EXPECT_EQ (roller.getFps(), 24);
}

TEST_F (RollerFixture, AnUnknownSourceNeverEndsALockAndReadsACountOfZero)
{
    lockAt (1000);

    for (const int mode : { (int) InputMode::none, 7, -1 })
    {
        // inputMode takes any int; 7 and -1 match no mode.
        roller.inputMode = mode;
        roller.ltcReceiver.lastUpdate = juce::Time::getMillisecondCounter() - 100000;
        roller.driftCount = 0;
        // Reference 0 agrees with the count of zero an unknown source reads, so the drift count
        // stays 0, and 100 s of LTC silence do not end the lock.
        roller.update (0);
        EXPECT_TRUE (roller.locked) << mode;
        EXPECT_EQ (roller.driftCount, 0) << mode;
    }
}

TEST_F (RollerFixture, ARateThatIsNotYetKnownGivesAnUnchangedCountAndNoLock)
{
    roller.preRoll = 0;

    for (int i = 0; i < 40; ++i)
    {
        // A count of 0 at rate 0 never advances, so even a pre-roll of 0 never locks.
        publish (0, 0);
        roller.update (-1);
    }

    EXPECT_FALSE (roller.locked);
    EXPECT_EQ (roller.getFps(), 0);
}

TEST_F (RollerFixture, TheMidiReceiverIsTakenTheSameWay)
{
    roller.inputMode = InputMode::mtc;
    roller.preRoll = 0;
    auto& mtc = roller.mtcReceiver;

    // 300 then 302, an advance of two, lock at pre-roll 0 as LTC frames do, and update takes each
    // one by clearing the MIDI receiver's flag.
    for (const auto count : { 300, 302 })
    {
        mtc.fps = 25;
        mtc.frame = count;
        mtc.lastUpdate = juce::Time::getMillisecondCounter();
        mtc.newFrame = true;
        roller.update (-1);
        EXPECT_FALSE (mtc.newFrame);
    }

    EXPECT_TRUE (roller.locked);
    EXPECT_EQ (roller.lastFrame, 302);
    EXPECT_EQ (roller.getFps(), 25);
}
