#include <gtest/gtest.h>
#include "ArtNetPackets.h"
#include "StandaloneRoller.h"

namespace
{
    /** A Roller chasing Art-Net on the loopback interface, ticked about every millisecond. */
    struct ArtNetRoller  : public testing::Test
    {
        ArtNetRoller()
        {
            roller.inputMode = InputMode::artNet;
            roller.artReceiver.receiveState (true);
        }

        /** The display's count as the main loop passes it: -1 while frozen, otherwise
            running at 30 counts a second from the lock position.
        */
        int referenceFrame() const
        {
            if (! roller.locked)
                return -1;

            return displayStart + (int) (Timecode::millisecondsSince (displayTimeBase) * 30 / 1000);
        }

        void tick()
        {
            roller.update (referenceFrame());

            if (roller.lockEvent)
            {
                roller.lockEvent = false;
                displayStart = roller.lastFrame;
                displayTimeBase = juce::Time::getMillisecondCounter();
            }

            juce::Thread::sleep (1);
        }

        StandaloneRoller standalone;
        Roller& roller = standalone.roller;
        juce::DatagramSocket sender;

        FrameCount displayStart = 0;
        juce::uint32 displayTimeBase = 0;
    };
}

TEST_F (ArtNetRoller, LocksOnRunningTimecodeAndGivesTheLockUpAfterThePostRollOfSilence)
{
    constexpr int packetsPerSecond = 30;
    constexpr int maxPackets = 300;

    // Sends the packets at their pace and ticks until the Roller locks.
    const auto start = juce::Time::getMillisecondCounter();
    int packetsSent = 0;
    juce::uint32 lastSent = 0;

    while (! roller.locked && packetsSent < maxPackets)
    {
        if (Timecode::millisecondsSince (start) * packetsPerSecond / 1000 >= packetsSent)
        {
            const auto packet = RunningEbuStream::packet (packetsSent++).datagram();
            ASSERT_EQ (sender.write ("127.0.0.1", ArtTimecodeReceiver::port, packet.data(), (int) packet.size()),
                       (int) packet.size());
            lastSent = juce::Time::getMillisecondCounter();
        }

        tick();
    }

    ASSERT_TRUE (roller.locked);
    EXPECT_EQ (roller.getFps(), 25);

    // Advances of 1, 1, 1, 1, 2 counts: the 26th frame completes the 30 counts, and
    // the lock position is the count of that packet, the last one read.
    EXPECT_EQ (roller.lastFrame, RunningEbuStream::count (25));
    EXPECT_EQ (roller.artReceiver.getFrame(), RunningEbuStream::count (25));
    EXPECT_EQ (displayStart, RunningEbuStream::count (25));

    // Silence: the lock ends only once more than the post-roll has passed since the last packet.
    const auto postRollMs = (juce::int64) roller.postRoll * 100;

    while (roller.locked && Timecode::millisecondsSince (lastSent) < postRollMs * 10)
        tick();

    EXPECT_FALSE (roller.locked);
    EXPECT_GT (roller.artReceiver.getLastupdate(), postRollMs);
    EXPECT_GT (Timecode::millisecondsSince (lastSent), postRollMs);
}
