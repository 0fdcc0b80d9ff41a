#include <gtest/gtest.h>
#include <random>
#include "ArtTimecodeReceiver.h"

// Built with AddressSanitizer and UndefinedBehaviourSanitizer: every datagram sits in
// a buffer of exactly its own length, so a read past its end stops the run.

namespace
{
    const std::vector<juce::uint8> header { 'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x97 };

    /** What the receiver should publish, worked out independently of its code. */
    struct Oracle
    {
        static bool accepts (const std::vector<juce::uint8>& d)
        {
            if (d.size() < 19 || ! std::equal (header.begin(), header.end(), d.begin()))
                return false;

            const int lastFrameOfType[] { 23, 24, 29, 29 };
            const auto version = d[10] * 256 + d[11];
            const auto type = d[18];

            return version >= 14 && type <= 3
                && d[14] <= lastFrameOfType[type] && d[15] <= 59 && d[16] <= 59 && d[17] <= 23;
        }

        /** Applies one datagram; true when it should be accepted. */
        bool take (const std::vector<juce::uint8>& d)
        {
            if (! accepts (d))
                return false;

            const double rates[] { 24.0, 25.0, 29.97, 30.0 };
            rate = rates[d[18]];

            const int f = d[14];
            const int scaled = rate == 24.0 ? f * 5 / 4 : (rate == 25.0 ? f * 6 / 5 : f);
            frame = d[17] * 108000 + d[16] * 1800 + d[15] * 30 + scaled;
            return true;
        }

        double rate = 0.0;
        int frame = 0;
    };

    /** Random, mutated and well-formed datagrams of 0 to 600 bytes. */
    struct DatagramSource
    {
        std::vector<juce::uint8> next()
        {
            switch (pick (0, 3))
            {
                case 0:  return randomBytes (pick (0, 600));
                case 1:  return wellFormed (pick (0, 3) == 0 ? pick (0, 600) : 19);
                case 2:  return mutated();
                default: return wellFormed (19);
            }
        }

        int pick (int low, int high)    { return std::uniform_int_distribution<int> (low, high) (random); }
        juce::uint8 byte()              { return (juce::uint8) random(); }

        std::vector<juce::uint8> randomBytes (int size)
        {
            std::vector<juce::uint8> d ((size_t) size);

            for (auto& b : d)
                b = byte();

            return d;
        }

        /** The exact header and random fields, mostly all within their limits and
            otherwise one of them at or past its limit.
        */
        std::vector<juce::uint8> wellFormed (int size)
        {
            auto d = randomBytes (std::max (size, 19));
            std::copy (header.begin(), header.end(), d.begin());

            const int framesOfType[] { 24, 25, 30, 30 };
            const auto type = pick (0, 3);
            d[10] = pick (0, 3) == 0 ? byte() : 0;
            d[11] = (juce::uint8) pick (14, 255);
            d[14] = (juce::uint8) pick (0, framesOfType[type] - 1);
            d[15] = (juce::uint8) pick (0, 59);
            d[16] = (juce::uint8) pick (0, 59);
            d[17] = (juce::uint8) pick (0, 23);
            d[18] = (juce::uint8) type;

            if (pick (0, 3) == 0)
            {
                switch (pick (0, 5))
                {
                    case 0:  d[10] = 0; d[11] = (juce::uint8) pick (0, 13); break;
                    case 1:  d[18] = (juce::uint8) pick (4, 255); break;
                    case 2:  d[14] = (juce::uint8) pick (framesOfType[type], 255); break;
                    case 3:  d[15] = (juce::uint8) pick (60, 255); break;
                    case 4:  d[16] = (juce::uint8) pick (60, 255); break;
                    default: d[17] = (juce::uint8) pick (24, 255); break;
                }
            }

            d.resize ((size_t) size);
            return d;
        }

        /** A well-formed packet with a few bytes changed, or cut short or lengthened. */
        std::vector<juce::uint8> mutated()
        {
            auto d = wellFormed (19);

            for (int i = pick (1, 3); --i >= 0;)
                d[(size_t) pick (0, 18)] ^= (juce::uint8) (1 << pick (0, 7));

            if (pick (0, 3) == 0)
                d.resize ((size_t) pick (0, 40), byte());

            return d;
        }

        std::mt19937 random { 20240611 };
    };

    /** Compares one call of the receiver with the oracle's judgement. */
    testing::AssertionResult agree (const ArtTimecodeReceiver& receiver, const Oracle& oracle,
                                    bool accepted, bool expected, const std::vector<juce::uint8>& d)
    {
        if (accepted != expected)
            return testing::AssertionFailure() << (accepted ? "accepted" : "rejected") << " a datagram of "
                                               << d.size() << " bytes";

        if (receiver.fps != oracle.rate || receiver.getFrame() != oracle.frame)
            return testing::AssertionFailure() << "published " << receiver.getFrame() << " at " << receiver.fps
                                               << " instead of " << oracle.frame << " at " << oracle.rate;

        return testing::AssertionSuccess();
    }
}

//==============================================================================
TEST (ArtTimecodeFuzz, AMillionDatagramsAreJudgedAndConvertedAsTheOracleSays)
{
    ArtTimecodeReceiver receiver;
    Oracle oracle;
    DatagramSource source;
    int acceptedCount = 0;

    for (int i = 0; i < 1000000; ++i)
    {
        const auto d = source.next();

        // An exactly sized copy, so that the sanitizer sees any read past the end.
        auto exact = std::make_unique<juce::uint8[]> (d.size());
        std::copy (d.begin(), d.end(), exact.get());

        // Far from any reading of the counter: a rejected datagram must leave it.
        const auto before = juce::Time::getMillisecondCounter();
        const auto untouched = before + 0x80000000u;
        receiver.lastUpdate = untouched;

        const auto accepted = receiver.acceptPacket (d.empty() ? nullptr : exact.get(), (int) d.size());
        const auto after = juce::Time::getMillisecondCounter();
        ASSERT_TRUE (agree (receiver, oracle, accepted, oracle.take (d), d)) << "datagram " << i;

        if (accepted)
            ASSERT_LE (Timecode::millisecondsBetween (before, receiver.lastUpdate),
                       Timecode::millisecondsBetween (before, after));
        else
            ASSERT_EQ (receiver.lastUpdate, untouched);

        acceptedCount += accepted ? 1 : 0;
    }

    // The mix holds both kinds in plenty, so both paths were exercised.
    EXPECT_GT (acceptedCount, 250000);
    EXPECT_LT (acceptedCount, 750000);
}

TEST (ArtTimecodeFuzz, DatagramsOverTheSocketAreJudgedAsTheOracleSays)
{
    ArtTimecodeReceiver receiver;
    receiver.receiveState (true);
    juce::DatagramSocket sender;
    Oracle oracle;
    DatagramSource source;

    // Each random datagram follows a well-formed one whose count is its index: a call
    // that reads both must publish the random one when it is accepted and the index when
    // not, and calls that read them one at a time pass through the index first.
    for (int i = 0; i < 3000; ++i)
    {
        const auto d = source.next();
        auto sync = header;
        sync.insert (sync.end(), { 0, 14, 0, 0, (juce::uint8) (i % 30), (juce::uint8) (i / 30 % 60),
                                   (juce::uint8) (i / 1800), 0, 3 });

        ASSERT_EQ (sender.write ("127.0.0.1", ArtTimecodeReceiver::port, sync.data(), 19), 19);
        ASSERT_EQ (sender.write ("127.0.0.1", ArtTimecodeReceiver::port, d.data(), (int) d.size()), (int) d.size());

        ASSERT_TRUE (oracle.take (sync));
        const auto afterSync = oracle;
        oracle.take (d);

        const auto start = juce::Time::getMillisecondCounter();
        int idleCalls = 0;
        bool syncSeen = false;

        for (;;)
        {
            ASSERT_LT (Timecode::millisecondsSince (start), 5000) << "datagram " << i << " never arrived";

            if (! receiver.update())
            {
                // Nothing yet: wait only once nothing comes.
                if (++idleCalls > 2)
                    juce::Thread::sleep (1);

                continue;
            }

            idleCalls = 0;

            if (agree (receiver, oracle, true, true, d))
                break;

            ASSERT_FALSE (syncSeen) << "datagram " << i << " accepted but not published";
            ASSERT_TRUE (agree (receiver, afterSync, true, true, sync)) << "datagram " << i;
            syncSeen = true;
        }

        // A rejected datagram read by a call of its own.
        ASSERT_FALSE (receiver.update()) << "datagram " << i;
        ASSERT_TRUE (agree (receiver, oracle, false, false, d)) << "datagram " << i;
    }
}
