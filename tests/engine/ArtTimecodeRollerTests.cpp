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

        void send (const TimecodePacket& packet)
        {
            const auto datagram = packet.datagram();
            ASSERT_EQ (sender.write ("127.0.0.1", ArtTimecodeReceiver::port, datagram.data(), (int) datagram.size()),
                       (int) datagram.size());
            lastSent = juce::Time::getMillisecondCounter();
        }

        /** Sends the running stream at its pace and ticks until the Roller locks. */
        void sendUntilLocked()
        {
            const auto start = juce::Time::getMillisecondCounter();

            while (! roller.locked && packetsSent < maxPackets)
            {
                if (Timecode::millisecondsSince (start) * packetsPerSecond / 1000 >= packetsSent)
                    send (RunningEbuStream::packet (packetsSent++));

                tick();
            }
        }

        /** Sends the packet again once a frame's time has passed since the last one, and ticks. */
        void repeatAndTick (const TimecodePacket& packet)
        {
            if (Timecode::millisecondsSince (lastSent) * packetsPerSecond >= 1000)
                send (packet);

            tick();
        }

        static constexpr int packetsPerSecond = 30;
        static constexpr int maxPackets = 300;

        StandaloneRoller standalone;
        Roller& roller = standalone.roller;
        juce::DatagramSocket sender;
        int packetsSent = 0;
        juce::uint32 lastSent = 0;

        FrameCount displayStart = 0;
        juce::uint32 displayTimeBase = 0;
    };
}

TEST_F (ArtNetRoller, LocksOnRunningTimecodeAndGivesTheLockUpAfterThePostRollOfSilence)
{
    sendUntilLocked();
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

TEST_F (ArtNetRoller, AConsoleThatPausesAndRepeatsItsFrameLosesTheLockAfterThePostRoll)
{
    sendUntilLocked();
    ASSERT_TRUE (roller.locked);

    // The console pauses: it goes on sending the frame it stopped on, at the same pace.
    const auto held = RunningEbuStream::packet (packetsSent - 1);
    const auto pausedAt = lastSent;
    const auto postRollMs = (juce::int64) roller.postRoll * 100;

    while (roller.locked && Timecode::millisecondsSince (pausedAt) < postRollMs * 10)
        repeatAndTick (held);

    EXPECT_FALSE (roller.locked);
    EXPECT_GT (Timecode::millisecondsSince (pausedAt), postRollMs);
    EXPECT_LT (roller.artReceiver.getLastupdate(), postRollMs) << "the packets never stopped";

    // Paused on for another second: the clock stands, as after silence.
    const auto unlockedAt = juce::Time::getMillisecondCounter();

    while (Timecode::millisecondsSince (unlockedAt) < 1000)
    {
        repeatAndTick (held);
        ASSERT_FALSE (roller.locked);
        ASSERT_FALSE (roller.lockEvent);
    }
}
