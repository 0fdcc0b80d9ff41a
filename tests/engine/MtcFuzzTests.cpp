/*
 * Fuzzes MtcReceiver with up to a million messages per test and checks every one against a
 * separate model of quarter-frame assembly. QuarterFrameOracle decodes each message's raw bytes
 * and reports when a set completes and what count and rate it carries. MtcFuzzFixture::deliver
 * hands the same message to both, takes the receiver's newFrame flag and compares the flag, count
 * and rate. One test pushes random byte chunks through juce::MidiDataConcatenator, which splits
 * them into messages and calls back into the fixture; the other builds malformed, truncated and
 * system-exclusive messages directly.
 */
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_basics/midi/juce_MidiDataConcatenator.h>
#include "MtcReceiver.h"

namespace
{
    // The count and rate of the last complete set; the count is on a base of 30 per second, as
    // timeOfSet builds it.
    struct PublishedTime
    {
        FrameCount count;
        int fps;
    };

    /** Tells from the bytes of each delivered message alone when a complete set of
        quarter frames has arrived, and the time it carries.
    */
    class QuarterFrameOracle
    {
    public:
        std::optional<PublishedTime> deliver (const juce::MidiMessage& message)
        {
            const auto* bytes = message.getRawData();

            // Only a two-byte 0xf1 message with a data byte below 0x80 counts; anything else,
            // including 0xf1 with a status byte as data, leaves the assembly untouched.
            if (message.getRawDataSize() != 2 || bytes[0] != 0xf1 || bytes[1] >= 0x80)
                return {};

            // The data byte is below 0x80, so the piece is 0 to 7 and always within value.
            const auto piece = bytes[1] >> 4;
            value[piece] = bytes[1] & 0x0f;
            // Piece 0 restarts the mask with only its own bit and the other pieces add theirs, so
            // a set completes only when pieces 1 to 6 follow the latest piece 0, in any order, and
            // piece 7 comes after them.
            arrived = (piece == 0 ? 0u : arrived) | (1u << piece);

            if (piece != 7 || arrived != 0xffu)
                return {};

            // With the mask cleared, a lone piece 7 right after a published set finds only bit 7
            // set and publishes nothing.
            arrived = 0;
            return timeOfSet();
        }

    private:
        PublishedTime timeOfSet() const
        {
            // Each field is two nibbles, low piece first; value keeps the latest nibble of each
            // piece across sets.
            const auto frames  = (value[1] << 4) | value[0];
            const auto seconds = (value[3] << 4) | value[2];
            const auto minutes = (value[5] << 4) | value[4];
            // Hours take only bit 0 of piece 7 as their fifth bit; bits 1 and 2 carry the rate
            // code and bit 3 is ignored.
            const auto hours   = ((value[7] & 1) << 4) | value[6];
            // For example, 1 h 2 min 3 s gives 108000 + 3600 + 90 = 111690.
            const auto base    = hours * 108000 + minutes * 1800 + seconds * 30;

            // Frames are scaled onto the 30 base with integer division: frame 23 at 24 fps becomes
            // 23 × 5 / 4 = 28, and frame 24 at 25 fps becomes 24 × 6 / 5 = 28; rate code 2 reports
            // 29 and adds the frames unchanged, as code 3 does.
            switch ((value[7] >> 1) & 3)
            {
                case 0:  return { base + frames * 5 / 4, 24 };
                case 1:  return { base + frames * 6 / 5, 25 };
                case 2:  return { base + frames, 29 };
                default: return { base + frames, 30 };
            }
        }

        int value[8] = {};
        // Bit n is set once piece n has arrived since the latest piece 0; 0xff means all eight are
        // in.
        unsigned int arrived = 0;
    };

    //==============================================================================
    /** Hands every message to the receiver and to the oracle, and checks after each
        that the receiver published exactly when and what the oracle expects.
    */
    struct MtcFuzzFixture  : public testing::Test
    {
        // Returns false on the first mismatch.
        bool deliver (const juce::MidiMessage& message)
        {
            const auto expected = oracle.deliver (message);
            receiver.handleIncomingMidiMessage (nullptr, message);
            ++delivered;

            // Exchanging clears the flag, so each message is judged only on whether it published a
            // set itself.
            const auto signalled = receiver.newFrame.exchange (false);

            if (expected.has_value())
            {
                ++published;
                // Because last holds the latest expected time, messages that publish nothing are
                // also checked, and they must leave the count and rate as they were.
                last = *expected;
            }

            if (signalled != expected.has_value() || receiver.getFrame() != last.count || receiver.getFps() != last.fps)
            {
                ADD_FAILURE() << "message " << delivered << " (" << juce::String::toHexString (message.getRawData(), message.getRawDataSize())
                              << "): signalled " << signalled << ", count " << receiver.getFrame() << " at " << receiver.getFps()
                              << "; expected " << expected.has_value() << ", count " << last.count << " at " << last.fps;
                return false;
            }

            return true;
        }

        // The callback the MIDI thread's byte concatenator hands complete messages to.
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
        {
            // After the first failure, further messages are dropped, so the test reports one
            // mismatch rather than one for every remaining message.
            if (ok)
                ok = deliver (message);
        }

        // System-exclusive fragments are never passed on to the receiver.
        void handlePartialSysexMessage (juce::MidiInput*, const juce::uint8*, int, double) {}

        int randomInt (int lowest, int highest)
        {
            return std::uniform_int_distribution<int> (lowest, highest) (random);
        }

        juce::uint8 randomByte (int lowest = 0, int highest = 255)
        {
            return (juce::uint8) randomInt (lowest, highest);
        }

        /** The next quarter-frame data byte of a forward stream, now and then skipping
            pieces so that some sets stay incomplete.
        */
        juce::uint8 nextQuarterFrameData()
        {
            // Usually the next piece in order; one time in 16 it moves 2 to 7 places on, modulo 8,
            // which leaves pieces out of the set under way. Starting at 7 makes the first piece 0
            // in most runs.
            nextPiece = (nextPiece + (randomInt (0, 15) == 0 ? randomInt (2, 7) : 1)) % 8;
            return (juce::uint8) ((nextPiece << 4) | randomInt (0, 15));
        }

        MtcReceiver receiver;
        QuarterFrameOracle oracle;
        PublishedTime last { 0, 30 };
        // A fixed seed makes the message number in a failure point at the same message on every
        // run.
        std::mt19937 random { 20240611 };
        int nextPiece = 7;
        int delivered = 0, published = 0;
        bool ok = true;
    };
}

//==============================================================================
TEST_F (MtcFuzzFixture, RandomByteStreamsAsTheMidiThreadSplitsThemPublishOnlyCompleteSets)
{
    // Gathers bytes across chunks into complete messages and calls the fixture's
    // handleIncomingMidiMessage for each; 256 is its initial buffer size.
    juce::MidiDataConcatenator concatenator (256);
    std::vector<juce::uint8> chunk;

    while (ok && delivered < 1000000)
    {
        chunk.clear();

        for (auto length = randomInt (1, 64); length > 0; --length)
        {
            // Six cases in ten add a well-formed quarter frame. The others add a random byte, a
            // status byte, a data byte, or a system-exclusive start (one in eight) or end, which
            // can cut up, absorb or change the quarter frames around them.
            switch (randomInt (0, 9))
            {
                case 0:  chunk.push_back (randomByte());                        break;
                case 1:  chunk.push_back (randomByte (0x80, 0xff));             break;
                case 2:  chunk.push_back (randomByte (0, 0x7f));                break;
                case 3:  chunk.push_back (randomInt (0, 7) == 0 ? 0xf0 : 0xf7); break;
                default: chunk.push_back (0xf1); chunk.push_back (nextQuarterFrameData()); break;
            }
        }

        concatenator.pushMidiData (chunk.data(), (int) chunk.size(), 0.0, static_cast<juce::MidiInput*> (nullptr), *this);
    }

    EXPECT_TRUE (ok);
    // The floor on published sets shows that enough quarter frames survive the noise for the
    // checks to mean something.
    EXPECT_GT (published, 10000);
}

TEST_F (MtcFuzzFixture, RandomTruncatedAndSystemExclusiveMessagesPublishOnlyCompleteSets)
{
    juce::uint8 bytes[300];

    while (ok && delivered < 1000000)
    {
        juce::MidiMessage message;

        // Cases 4 to 7, half of all messages, are quarter frames; cases 0 to 3 are noise around
        // them.
        switch (randomInt (0, 7))
        {
            case 0:
            {
                // A short message of the length its status byte calls for.
                const auto status = randomByte (0x80, 0xef);
                const auto length = juce::MidiMessage::getMessageLengthFromFirstByte (status);
                bytes[0] = status;
                bytes[1] = randomByte();
                bytes[2] = randomByte();
                message = juce::MidiMessage (bytes, length);
                break;
            }

            case 1:
            {
                // A system message cut short or run long: one to three bytes.
                bytes[0] = randomByte (0xf1, 0xff);
                bytes[1] = randomByte();
                bytes[2] = randomByte();
                message = juce::MidiMessage (bytes, randomInt (1, 3));
                break;
            }

            case 2:
            {
                // A payload of 0 to 298 random bytes, any of which may be a status byte, wrapped
                // as system exclusive.
                const auto length = randomInt (0, (int) sizeof (bytes) - 2);

                for (int i = 0; i < length; ++i)
                    bytes[i] = randomByte();

                message = juce::MidiMessage::createSysExMessage (bytes, length);
                break;
            }

            case 3:
            {
                // A longer run of bytes under any status byte.
                const auto length = randomInt (4, 40);
                bytes[0] = randomByte (0x80, 0xff);

                for (int i = 1; i < length; ++i)
                    bytes[i] = randomByte();

                message = juce::MidiMessage (bytes, length);
                break;
            }

            case 4:
                // One time in eight the data byte is any byte, including values from 0x80 up that
                // must be rejected, and the stream's piece does not advance; otherwise it carries
                // the stream's next piece.
                message = juce::MidiMessage (0xf1, randomInt (0, 7) == 0 ? (int) randomByte() : (int) nextQuarterFrameData());
                break;

            default:
                message = juce::MidiMessage (0xf1, nextQuarterFrameData());
                break;
        }

        ok = deliver (message);
    }

    EXPECT_TRUE (ok);
    EXPECT_GT (published, 10000);
}
