/*
 * Drives `ArtTimecodeReceiver` over a real loopback UDP socket. The fixtures send datagrams to its
 * port and poll `update()` the way a 1 ms timer would, then check the published frame count, rate
 * and update stamp. Parameterised suites cover converting valid packets to a count on a 30-frame
 * base, rejecting malformed datagrams, and batches that wait before a single call, where the
 * newest accepted packet wins. Further tests cover the per-call datagram bound, long datagrams,
 * closing and reopening, failed binds and the empty address.
 */
#include <gtest/gtest.h>
#include "ArtTimecodeReceiver.h"
#include "OtherArtNetTraffic.h"

namespace
{
    /** A receiver and a sender that talks to it over the loopback interface only. */
    struct ArtTimecodeSocket  : public testing::Test
    {
        void sendDatagram (const std::vector<juce::uint8>& datagram)
        {
            const auto size = (int) datagram.size();
            // A failed assertion here returns only from this helper, not from the test that called
            // it.
            ASSERT_EQ (sender.write ("127.0.0.1", ArtTimecodeReceiver::port, datagram.data(), size), size);
        }

        void send (const TimecodePacket& packet)    { sendDatagram (packet.datagram()); }

        /** Polls like the 1 ms timer until update accepts a packet; a datagram may take
            a moment to arrive. Every call that rejects must leave the published state alone.
        */
        bool pollUntilAccepted()
        {
            // Snapshot the published state so that every call that rejects can be checked against
            // it.
            const auto start = juce::Time::getMillisecondCounter();
            const auto frameBefore = receiver.frame;
            const auto fpsBefore = receiver.fps;
            const auto lastUpdateBefore = receiver.lastUpdate;

            // After 5 seconds without an accepted packet this returns false, which callers assert
            // against.
            while (Timecode::millisecondsSince (start) < 5000)
            {
                if (receiver.update())
                    return true;

                // `EXPECT` rather than `ASSERT` keeps the loop polling and reports every call that
                // disturbed the state.
                EXPECT_EQ (receiver.frame, frameBefore);
                EXPECT_EQ (receiver.fps, fpsBefore);
                EXPECT_EQ (receiver.lastUpdate, lastUpdateBefore);
                juce::Thread::sleep (1);
            }

            return false;
        }

        /** A few calls over some milliseconds, all of which must return false. */
        void expectNothingAccepted()
        {
            // Twenty calls with 1 ms sleeps cover roughly 20 ms in which a stray datagram could
            // still arrive.
            for (int i = 0; i < 20; ++i)
            {
                EXPECT_FALSE (receiver.update());
                juce::Thread::sleep (1);
            }
        }

        ArtTimecodeReceiver receiver;
        juce::DatagramSocket sender;
    };

    /** The same, listening from the start. */
    struct ArtTimecodeListening  : public ArtTimecodeSocket
    {
        // Opening the socket in the constructor means every test on this fixture starts listening;
        // plain `ArtTimecodeSocket` tests start with no socket.
        ArtTimecodeListening()      { receiver.receiveState (true); }
    };

    // The fields are hours, minutes, seconds, frames, type: 1×108000 + 2×1800 + 3×30 + 4 = 111694,
    // with type 3 leaving the frames unscaled.
    const TimecodePacket marker { 1, 2, 3, 4, 3 };    // 111,694 at 30 fps
    constexpr FrameCount markerCount = 111694;
}

//==============================================================================
struct ConversionCase
{
    const char* name;
    std::vector<TimecodePacket> packets;    // all accepted; the last one is checked
    FrameCount frame;
    // Compared with `getFps()`, which yields an int, so drop frame is expected as 29.
    int fps;

    // Lets gtest print a failing case by its name.
    friend std::ostream& operator<< (std::ostream& os, const ConversionCase& c)    { return os << c.name; }
};

class ArtTimecodeConversion  : public ArtTimecodeListening,
                               public testing::WithParamInterface<ConversionCase> {};

TEST_P (ArtTimecodeConversion, PublishesTheCountOnTheThirtyFrameBaseAndTheRateOfTheType)
{
    const auto& param = GetParam();

    // Each packet is accepted before the next is sent, so each is read by a call of its own.
    for (const auto& packet : param.packets)
    {
        const auto before = juce::Time::getMillisecondCounter();
        send (packet);
        ASSERT_TRUE (pollUntilAccepted());

        const auto after = juce::Time::getMillisecondCounter();
        // Measured from `before`, this holds only if the stamp was taken between the send and the
        // return of the accepting call.
        EXPECT_LE (Timecode::millisecondsBetween (before, receiver.lastUpdate),
                   Timecode::millisecondsBetween (before, after));
    }

    // Only the last packet's count and rate are checked.
    EXPECT_EQ (receiver.getFrame(), param.frame);
    EXPECT_EQ (receiver.getFps(), param.fps);
    // Nothing may be left waiting after the last accepted packet.
    EXPECT_FALSE (receiver.update());
}

// For example, Ebu is 23:59:59 = 2591970 plus 24 frames scaled by 6/5 to 28, giving 2591998.
// Film's 23 frames scale by 5/4 to 28, giving the same count. Drop frame adds its 29 frames
// unchanged: 111690 + 29 = 111719.
INSTANTIATE_TEST_SUITE_P (Packets, ArtTimecodeConversion, testing::Values (
    ConversionCase { "Ebu", { { 23, 59, 59, 24, 1 } }, 2591998, 25 },
    ConversionCase { "Film", { { 23, 59, 59, 23, 0 } }, 2591998, 24 },
    ConversionCase { "Smpte", { { 1, 2, 3, 4, 3 } }, 111694, 30 },
    ConversionCase { "SmpteAtItsLastFrame", { { 23, 59, 59, 29, 3 } }, 2591999, 30 },
    ConversionCase { "FilmScalesTheFrames", { { 1, 2, 3, 4, 0 } }, 111695, 24 },
    ConversionCase { "DropFrameCountsTheFramesUnchanged", { { 1, 2, 3, 29, 2 } }, 111719, 29 },
    ConversionCase { "EachPacketTakesTheRateOfItsOwnType", { { 0, 0, 0, 0, 0 }, { 1, 2, 3, 4, 1 } }, 111694, 25 },
    ConversionCase { "ProtocolVersionFourteenOrLater", { { 1, 2, 3, 4, 3, 0, 14 }, { 1, 2, 3, 4, 3, 1, 0 },
                                                         { 1, 2, 3, 4, 3, 0xff, 0xff } }, 111694, 30 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
struct RejectionCase
{
    const char* name;
    // Mutates the 19-byte datagram of a valid packet in place before it is sent.
    std::function<void (std::vector<juce::uint8>&)> spoil;

    friend std::ostream& operator<< (std::ostream& os, const RejectionCase& c)    { return os << c.name; }
};

class ArtTimecodeRejection  : public ArtTimecodeListening,
                              public testing::WithParamInterface<RejectionCase> {};

TEST_P (ArtTimecodeRejection, DropsTheDatagramAndKeepsThePacketBeforeIt)
{
    // 10:00:00:00 at 25 fps, spoilt, sent after the marker: were it taken, it would be
    // the newest packet and replace the marker, whether one call reads both or each its own.
    auto spoilt = TimecodePacket { 10, 0, 0, 0, 1 }.datagram();
    GetParam().spoil (spoilt);

    send (marker);
    sendDatagram (spoilt);
    // The accepted packet must be the marker; the spoilt datagram must be rejected whether it is
    // read in the same call or a later one.
    ASSERT_TRUE (pollUntilAccepted());
    // A call that reads only the spoilt datagram must report nothing accepted.
    EXPECT_FALSE (receiver.update());

    EXPECT_EQ (receiver.getFrame(), markerCount);
    EXPECT_EQ (receiver.getFps(), 30);
}

// The indices follow the datagram layout the cases rely on: bytes 0–7 the id, 8–9 the opcode,
// 10–11 the version, 14–17 frames, seconds, minutes and hours, and 18 the type.
INSTANTIATE_TEST_SUITE_P (Datagrams, ArtTimecodeRejection, testing::Values (
    RejectionCase { "EighteenBytes", [] (auto& d) { d.pop_back(); } },
    RejectionCase { "Empty", [] (auto& d) { d.clear(); } },
    RejectionCase { "SwappedOpCode", [] (auto& d) { std::swap (d[8], d[9]); } },
    RejectionCase { "OpCodeOfArtDmx", [] (auto& d) { d[9] = 0x50; } },
    RejectionCase { "IdInLowerCase", [] (auto& d) { d[0] = 'a'; } },
    RejectionCase { "IdWithoutItsNul", [] (auto& d) { d[7] = ' '; } },
    RejectionCase { "ProtocolVersionZero", [] (auto& d) { d[11] = 0; } },
    RejectionCase { "ProtocolVersionThirteen", [] (auto& d) { d[11] = 13; } },
    RejectionCase { "TypeFour", [] (auto& d) { d[18] = 4; } },
    RejectionCase { "TypeSeven", [] (auto& d) { d[18] = 7; } },
    RejectionCase { "TypeTwoHundredFiftyFive", [] (auto& d) { d[18] = 255; } },
    RejectionCase { "FrameTwentyFourAtFilm", [] (auto& d) { d[18] = 0; d[14] = 24; } },
    RejectionCase { "FrameTwentyFiveAtEbu", [] (auto& d) { d[14] = 25; } },
    RejectionCase { "FrameThirtyAtDropFrame", [] (auto& d) { d[18] = 2; d[14] = 30; } },
    RejectionCase { "FrameThirtyAtSmpte", [] (auto& d) { d[18] = 3; d[14] = 30; } },
    RejectionCase { "FramesNinetyNine", [] (auto& d) { d[14] = 99; } },
    RejectionCase { "SecondsSixty", [] (auto& d) { d[15] = 60; } },
    RejectionCase { "MinutesSixty", [] (auto& d) { d[16] = 60; } },
    RejectionCase { "HoursTwentyFour", [] (auto& d) { d[17] = 24; } },
    RejectionCase { "HoursTwoHundred", [] (auto& d) { d[17] = 200; } },
    RejectionCase { "EveryFieldAtItsLargest", [] (auto& d) { std::fill (d.begin() + 14, d.begin() + 18, 0xff); } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST_F (ArtTimecodeListening, ALongerDatagramIsReadOnItsFirstNineteenBytesAndTheRestDiscarded)
{
    // Forty bytes: the marker, a second whole packet, two more bytes.
    auto datagram = marker.datagram();
    const auto second = TimecodePacket { 9, 0, 0, 0, 3 }.datagram();
    datagram.insert (datagram.end(), second.begin(), second.end());
    datagram.insert (datagram.end(), { 0xab, 0xab });
    // 19 + 19 + 2 bytes.
    ASSERT_EQ (datagram.size(), 40u);

    sendDatagram (datagram);
    ASSERT_TRUE (pollUntilAccepted());
    // Had the embedded second packet been read, the count would be 9×108000 = 972000.
    EXPECT_EQ (receiver.getFrame(), markerCount);

    // A fresh packet is accepted on its own, which shows the tail was not left queued as a further
    // datagram.
    send ({ 2, 0, 0, 0, 3 });
    ASSERT_TRUE (pollUntilAccepted());
    EXPECT_EQ (receiver.getFrame(), 216000);
}

//==============================================================================
namespace
{
    namespace Junk
    {
        // The batch cases expect each of these datagrams to be rejected.
        const auto poll = OtherArtNetTraffic::poll();
        const auto dmx = OtherArtNetTraffic::dmx();
        const auto hoursTwentyFour = OtherArtNetTraffic::timecodeOutOfRange();
        const std::vector<juce::uint8> empty;
    }
}

struct BatchCase
{
    const char* name;
    std::vector<std::vector<juce::uint8>> datagrams;    // all waiting before the first call
    bool accepted;
    FrameCount frame;       // published by that call, or left at the marker's when none was accepted
    int fps;

    friend std::ostream& operator<< (std::ostream& os, const BatchCase& c)    { return os << c.name; }
};

class ArtTimecodeBatch  : public ArtTimecodeListening,
                          public testing::WithParamInterface<BatchCase> {};

TEST_P (ArtTimecodeBatch, OneCallReadsAllThatWaitsAndPublishesTheNewestPacket)
{
    // Accepting the marker first gives a known count for a batch that accepts nothing to leave in
    // place.
    send (marker);
    ASSERT_TRUE (pollUntilAccepted());
    const auto lastUpdateBefore = receiver.lastUpdate;

    for (const auto& datagram : GetParam().datagrams)
        sendDatagram (datagram);

    // Without this pause a datagram arriving after the call would show up as a wrong result.
    juce::Thread::sleep (50);   // lets them all arrive before the call
    EXPECT_EQ (receiver.update(), GetParam().accepted);
    EXPECT_EQ (receiver.getFrame(), GetParam().frame);
    EXPECT_EQ (receiver.getFps(), GetParam().fps);

    if (! GetParam().accepted)
    {
        // The stamp is checked only when nothing was accepted, since an accepting call may move
        // it.
        EXPECT_EQ (receiver.lastUpdate, lastUpdateBefore);
    }

    EXPECT_FALSE (receiver.update()) << "the first call left a datagram waiting";
}

// In `TheNewestPacketsRate`, 1:00:00 with 4 film frames gives 108000 + 4×5/4 = 108005 at 24,
// overriding the 30 fps packet before it.
INSTANTIATE_TEST_SUITE_P (Waiting, ArtTimecodeBatch, testing::Values (
    BatchCase { "TwoPackets", { TimecodePacket { 1, 0, 0, 0, 3 }.datagram(), TimecodePacket { 2, 0, 0, 0, 3 }.datagram() },
                true, 216000, 30 },
    BatchCase { "TheNewestPacketsRate", { TimecodePacket { 1, 0, 0, 0, 3 }.datagram(), TimecodePacket { 1, 0, 0, 4, 0 }.datagram() },
                true, 108005, 24 },
    BatchCase { "JunkAroundThePacket", { Junk::poll, Junk::dmx, TimecodePacket { 2, 0, 0, 0, 1 }.datagram(),
                                         Junk::dmx, Junk::poll },
                true, 216000, 25 },
    BatchCase { "AnEmptyDatagramDoesNotEndTheRead", { Junk::empty, TimecodePacket { 2, 0, 0, 0, 3 }.datagram() },
                true, 216000, 30 },
    BatchCase { "AnInvalidTimecodeAfterTheNewestValid", { TimecodePacket { 2, 0, 0, 0, 3 }.datagram(), Junk::hoursTwentyFour },
                true, 216000, 30 },
    BatchCase { "OnlyJunk", { Junk::poll, Junk::dmx, Junk::empty, Junk::hoursTwentyFour },
                false, markerCount, 30 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (ArtTimecodeListening, ACallReadsAtMostItsBoundOfDatagrams)
{
    // Junk as long as the bound hides the packet behind it from the first call; one
    // datagram shorter does not. The socket's queue holds more than both.
    constexpr auto bound = ArtTimecodeReceiver::maxDatagramsPerUpdate;

    for (const auto junkBefore : { bound - 1, bound })
    {
        SCOPED_TRACE (junkBefore);
        // Reset on each pass, so a call that misses the marker shows as 0 instead of keeping the
        // previous pass's count.
        receiver.frame = 0;

        for (int i = 0; i < junkBefore; ++i)
            sendDatagram (Junk::poll);

        send (marker);
        juce::Thread::sleep (50);

        // With exactly `bound` junk datagrams ahead, the first call uses its whole allowance on
        // junk.
        if (junkBefore == bound)
        {
            EXPECT_FALSE (receiver.update());
            // The rejected junk must not touch the frame.
            EXPECT_EQ (receiver.frame, 0);
        }

        // For `bound − 1`, this is the first call and reads the marker as its last datagram; for
        // `bound`, it is the second call.
        EXPECT_TRUE (receiver.update());
        EXPECT_EQ (receiver.getFrame(), markerCount);
        EXPECT_FALSE (receiver.update());
    }
}

//==============================================================================
TEST_F (ArtTimecodeSocket, UpdateBeforeAnySocketReturnsFalse)
{
    // `receiveState` is never called, so there is no socket to read.
    expectNothingAccepted();
}

TEST_F (ArtTimecodeSocket, AfterShutdownUpdateReturnsFalseAndTheTimeSurvivesAReopen)
{
    receiver.receiveState (true);
    send ({ 1, 0, 0, 0, 1 });
    // 1:00:00:00 at type 1 is published as 108000 at 25 fps, checked below.
    ASSERT_TRUE (pollUntilAccepted());

    // Closing the socket keeps the published frame and rate.
    receiver.receiveState (false);
    expectNothingAccepted();
    EXPECT_EQ (receiver.getFrame(), 108000);
    EXPECT_EQ (receiver.getFps(), 25);

    receiver.receiveState (true);
    // Reopening alone must not reset the published time either.
    receiver.receiveState (true);   // replaces the fresh socket with another
    EXPECT_EQ (receiver.getFrame(), 108000);
    EXPECT_EQ (receiver.getFps(), 25);

    send (marker);
    ASSERT_TRUE (pollUntilAccepted());
    EXPECT_EQ (receiver.getFrame(), markerCount);
}

TEST_F (ArtTimecodeSocket, AFailedBindLeavesTheReceiverSilentUntilABindThatWorks)
{
    // A documentation address that no interface here has: the bind fails, nothing is sent.
    receiver.setIpReceive ("192.0.2.1");
    // The address is stored even though binding to it fails below.
    EXPECT_EQ (receiver.ipReceive, "192.0.2.1");
    receiver.receiveState (true);
    expectNothingAccepted();

    // A later `receiveState(true)` binds afresh to the new address.
    receiver.setIpReceive ("127.0.0.1");
    receiver.receiveState (true);
    send (marker);
    ASSERT_TRUE (pollUntilAccepted());
    EXPECT_EQ (receiver.getFrame(), markerCount);
}

TEST_F (ArtTimecodeSocket, AnEmptyAddressListensOnEveryLocalInterface)
{
    // An empty address still receives the loopback sender's marker.
    receiver.setIpReceive ({});
    receiver.receiveState (true);
    send (marker);
    ASSERT_TRUE (pollUntilAccepted());
    EXPECT_EQ (receiver.getFrame(), markerCount);
}
