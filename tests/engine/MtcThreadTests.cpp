/*
 * Runs MtcReceiver with a producer thread sending quarter frames in real time while the test
 * thread polls it each millisecond. The producer sends 15 sets at 30 fps, hour 2, with frames two
 * apart. The reader checks that every count it takes rises, stays in range and is an even step
 * from the first, and that the rate reads 30. ThreadSanitizer reports any races it sees between
 * the two threads.
 */
#include <gtest/gtest.h>
#include <thread>
#include "MtcReceiver.h"

// Built twice, plainly and under ThreadSanitizer; each build names its own suite.
#ifndef MTC_THREAD_SUITE
 #define MTC_THREAD_SUITE MtcReceiverThreads
#endif

namespace
{
    constexpr int quarterFramesPerSecond = 120;     // a 30 fps stream
    constexpr int numSets = 15;                     // one second of it

    // Each set of eight quarter frames spans two frames, so set n publishes 2 hours on the 30 base
    // plus 2n.
    FrameCount countOfSet (int set)
    {
        return Timecode::toFrameCount (2, 0, 0, 0) + set * 2;
    }
}

//==============================================================================
TEST (MTC_THREAD_SUITE, AProducerThreadAndAReaderLikeTheRollerShareOnlyThePublishedAtomics)
{
    MtcReceiver receiver;
    std::atomic<bool> producing { true };

    std::thread producer ([&]
    {
        const auto start = std::chrono::steady_clock::now();
        int sent = 0;

        for (int set = 0; set < numSets; ++set)
        {
            const auto frames = set * 2;
            // Piece 6 gives hour 2 and piece 7 gives rate code 3, so each set decodes to
            // countOfSet (set) at 30 fps.
            const int nibbles[] = { frames & 15, frames >> 4, 0, 0, 0, 0, 2, 3 << 1 };

            for (int piece = 0; piece < 8; ++piece)
            {
                // Sleeping until each piece's own slot from start keeps timing errors from adding
                // up, so the 120 pieces take about one second.
                std::this_thread::sleep_until (start + std::chrono::microseconds (1000000 * sent++ / quarterFramesPerSecond));
                receiver.handleIncomingMidiMessage (nullptr, juce::MidiMessage::quarterFrame (piece, nibbles[piece]));
            }
        }

        producing = false;
    });

    int taken = 0;
    FrameCount previous = -1;
    bool ordered = true, rateRight = true;

    // What the Roller does on each tick: newFrame, then getFps, clear, then the count.
    const auto tick = [&]
    {
        if (! receiver.newFrame.load())
            return;

        rateRight = rateRight && receiver.getFps() == 30;
        receiver.newFrame = false;

        const auto count = receiver.getFrame();
        ordered = ordered && count > previous && count <= countOfSet (numSets - 1) && (count - countOfSet (0)) % 2 == 0;
        previous = count;
        ++taken;

        EXPECT_LT (receiver.getLastupdate(), 60000);
    };

    while (producing)
    {
        tick();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    producer.join();
    // The last set may arrive after the last poll; one more tick takes it so the flag ends clear.
    tick();

    EXPECT_TRUE (ordered);
    EXPECT_TRUE (rateRight);
    EXPECT_GE (taken, 1);
    EXPECT_LE (taken, numSets);
    EXPECT_EQ (receiver.getFrame(), countOfSet (numSets - 1));
    EXPECT_FALSE (receiver.newFrame);
}
