#include <gtest/gtest.h>
#include "StandaloneRoller.h"

namespace
{
    /** A Roller chasing its MIDI receiver, which is handed quarter frames as the
        MIDI thread delivers them, with the timer's updates in between.
    */
    struct MtcRollerFixture  : public testing::Test
    {
        MtcRollerFixture()
        {
            roller.inputMode = InputMode::mtc;
        }

        /** One quarter frame, then the timer ticks that pass until the next one. */
        void quarterFrameAndTicks (int piece, int value)
        {
            roller.mtcReceiver.handleIncomingMidiMessage (nullptr, juce::MidiMessage::quarterFrame (piece, value));

            for (int i = 0; i < ticksPerQuarterFrame; ++i)
                roller.update (-1);
        }

        /** The quarter frames of pieces [firstPiece, 8) of a time at 25 fps. */
        void sendTime (int hours, int minutes, int seconds, int frames, int firstPiece = 0)
        {
            const int nibbles[] = { frames & 15, frames >> 4, seconds & 15, seconds >> 4,
                                    minutes & 15, minutes >> 4, hours & 15, (hours >> 4) | (rateCode25 << 1) };

            for (int piece = firstPiece; piece < 8; ++piece)
                quarterFrameAndTicks (piece, nibbles[piece]);
        }

        static constexpr int rateCode25 = 1;
        static constexpr int ticksPerQuarterFrame = 10;   // a 1 kHz timer against 100 quarter frames a second

        StandaloneRoller standalone;
        Roller& roller = standalone.roller;
    };
}

//==============================================================================
TEST_F (MtcRollerFixture, ARunningQuarterFrameStreamLocksAfterThePreRollAtTheLastPublishedCount)
{
    // Each set of eight quarter frames spans two frames of the stream and carries
    // the time at which its piece 0 was sent.
    std::vector<FrameCount> published;

    for (int frames = 0; frames < 25 * 3; frames += 2)
        published.push_back (Timecode::toFrameCount (10, 0, frames / 25, Timecode::toBaseFrames (frames % 25, 25)));

    const auto target = Roller::preRollTarget (roller.preRoll);
    const auto locking = (size_t) std::distance (published.begin(),
                                                 std::find_if (published.begin(), published.end(),
                                                               [&] (FrameCount c) { return c - published.front() >= target; }));
    ASSERT_LT (locking, published.size());

    // The stream is joined in the middle of a set, which publishes nothing.
    sendTime (9, 59, 59, 23, 4);
    EXPECT_FALSE (roller.preRolling);

    for (size_t set = 0; set <= locking; ++set)
    {
        const auto frames = (int) set * 2;
        sendTime (10, 0, frames / 25, frames % 25);

        EXPECT_EQ (roller.mtcReceiver.getFrame(), published[set]);
        EXPECT_FALSE (roller.mtcReceiver.newFrame) << "the Roller took the frame";
        EXPECT_EQ (roller.locked, set == locking) << "set " << set;
    }

    EXPECT_TRUE (roller.lockEvent);
    EXPECT_EQ (roller.lastFrame, published[locking]);
    EXPECT_EQ (roller.getFps(), 25);
}

TEST_F (MtcRollerFixture, SilenceAfterTheLockEndsItAfterThePostRoll)
{
    roller.preRoll = 0;
    sendTime (1, 0, 0, 0);
    sendTime (1, 0, 0, 2);
    ASSERT_TRUE (roller.locked);

    roller.mtcReceiver.lastUpdate = juce::Time::getMillisecondCounter() - (juce::uint32) roller.postRoll * 100 - 1;
    roller.update (roller.mtcReceiver.getFrame());
    EXPECT_FALSE (roller.locked);
}
