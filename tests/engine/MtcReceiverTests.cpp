/*
 * Tests how MtcReceiver assembles eight quarter-frame pieces into a count on a base of 30 per
 * second and a rate, and how it publishes them through the newFrame flag and lastUpdate. The
 * fixture hands each message straight to handleIncomingMidiMessage and takes the flag by exchange.
 * The cases cover decoding at each rate; incomplete, repeated and reordered sets; other messages
 * mixed into a set; and opening and switching MIDI inputs.
 */
#include <gtest/gtest.h>
#include "MtcReceiver.h"

namespace
{
    /** The value nibbles of pieces 0 to 7. */
    using Nibbles = std::array<int, 8>;

    // Pieces in the order a forward-running source sends them.
    constexpr std::array<int, 8> forwards { 0, 1, 2, 3, 4, 5, 6, 7 };

    /** The nibbles of a time; rateCode 0 to 3 is 24, 25, drop-frame and 30 fps. */
    Nibbles nibblesOf (int hours, int minutes, int seconds, int frames, int rateCode)
    {
        // Piece 7 holds hours bit 4 in bit 0 and the rate code in bits 1 and 2; for example,
        // nibblesOf (1, 0, 0, 29, 2) gives { 13, 1, 0, 0, 0, 0, 1, 4 }.
        return { frames & 15, frames >> 4, seconds & 15, seconds >> 4,
                 minutes & 15, minutes >> 4, hours & 15, (hours >> 4) | (rateCode << 1) };
    }

    struct MtcReceiverFixture  : public testing::Test
    {
        void send (const juce::MidiMessage& message)
        {
            receiver.handleIncomingMidiMessage (nullptr, message);
        }

        /** Sends the pieces in the given order, one quarter frame each. */
        template <typename Order>
        void sendPieces (const Nibbles& nibbles, const Order& order)
        {
            for (const auto piece : order)
                send (juce::MidiMessage::quarterFrame (piece, nibbles[(size_t) piece]));
        }

        void sendSet (const Nibbles& nibbles)
        {
            sendPieces (nibbles, forwards);
        }

        /** Takes the new-frame signal as the Roller does. */
        bool takeNewFrame()
        {
            // Clearing the flag lets each later check see only the sets published after this call.
            return receiver.newFrame.exchange (false);
        }

        MtcReceiver receiver;
    };
}

//==============================================================================
struct AssemblyCase
{
    // Also used as the test's name suffix and printed by gtest for the case.
    const char* name;
    Nibbles nibbles;
    // The expected count on the 30-per-second base.
    FrameCount frame;
    int fps;

    friend std::ostream& operator<< (std::ostream& os, const AssemblyCase& c)    { return os << c.name; }
};

class MtcAssembly  : public MtcReceiverFixture,
                     public testing::WithParamInterface<AssemblyCase> {};

TEST_P (MtcAssembly, PublishesTheTimeOfACompleteSetAtItsPieceSeven)
{
    const auto param = GetParam();
    // This reading and the one after piece 7 bound the moment at which lastUpdate may have been
    // stamped.
    const auto before = juce::Time::getMillisecondCounter();

    for (int piece = 0; piece < 7; ++piece)
    {
        send (juce::MidiMessage::quarterFrame (piece, param.nibbles[(size_t) piece]));
        EXPECT_FALSE (receiver.newFrame) << "piece " << piece;
    }

    send (juce::MidiMessage::quarterFrame (7, param.nibbles[7]));
    const auto after = juce::Time::getMillisecondCounter();

    EXPECT_TRUE (takeNewFrame());
    EXPECT_EQ (receiver.getFrame(), param.frame);
    EXPECT_EQ (receiver.getFps(), param.fps);
    // The stamp must lie no further from before than the reading taken after piece 7.
    EXPECT_LE (Timecode::millisecondsBetween (before, receiver.lastUpdate), Timecode::millisecondsBetween (before, after));
    // The set was stamped after before, so the elapsed time getLastupdate reports cannot exceed
    // the time since before.
    EXPECT_LE (receiver.getLastupdate(), Timecode::millisecondsSince (before));
}

// For Example25, frames 0x18 = 24, seconds and minutes 0x3b = 59, hours 16 × (3 & 1) + 7 = 23 and
// rate code 1 give 2484000 + 106200 + 1770 + 24 × 6 / 5 = 2591998.
INSTANTIATE_TEST_SUITE_P (Times, MtcAssembly, testing::Values (
    AssemblyCase { "Example30", { 4, 0, 3, 0, 2, 0, 1, 6 }, 111694, 30 },
    AssemblyCase { "Example25", { 8, 1, 11, 3, 11, 3, 7, 3 }, 2591998, 25 },
    AssemblyCase { "Example24", { 0, 0, 0, 0, 0, 0, 4, 1 }, 2160000, 24 },
    AssemblyCase { "LastFrameAt24", nibblesOf (0, 0, 0, 23, 0), 28, 24 },
    AssemblyCase { "DropFrame", nibblesOf (1, 0, 0, 29, 2), 108029, 29 },
    // Whole high nibbles, hours bit 4 and the unused bit 3 of piece 7 all set.
    AssemblyCase { "EveryNibble15", { 15, 15, 15, 15, 15, 15, 15, 15 }, 31 * 108000 + 255 * 1800 + 255 * 30 + 255, 30 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST_F (MtcReceiverFixture, BeforeTheFirstTimeNothingIsPublishedAndTheTimeCountsFromZero)
{
    const auto before = juce::Time::getMillisecondCounter();
    // No set has been stamped yet and lastUpdate is still 0, so the reported elapsed time equals
    // the counter itself and must lie between readings taken around it.
    const auto lastUpdate = receiver.getLastupdate();

    EXPECT_FALSE (receiver.newFrame);
    EXPECT_EQ (receiver.getFrame(), 0);
    EXPECT_EQ (receiver.getFps(), 30);
    EXPECT_GE (lastUpdate, (juce::int64) before);
    EXPECT_LE (lastUpdate, (juce::int64) juce::Time::getMillisecondCounter());
}

TEST_F (MtcReceiverFixture, DropFrameCountsUnchangedOnTheThirtyBaseWhateverRateCameBefore)
{
    // A set at each of the other rate codes goes first, which shows that no leftover rate scales
    // the drop-frame frames: 22 stays 22, giving 10 × 30 + 22 = 322.
    for (const auto previousCode : { 0, 1, 3 })
    {
        sendSet (nibblesOf (0, 0, 10, 20, previousCode));
        ASSERT_TRUE (takeNewFrame());

        sendSet (nibblesOf (0, 0, 10, 22, 2));
        EXPECT_TRUE (takeNewFrame());
        EXPECT_EQ (receiver.getFrame(), 10 * 30 + 22) << "after rate code " << previousCode;
        EXPECT_EQ (receiver.getFps(), 29) << "after rate code " << previousCode;
    }

    // Back at 25 fps the frames are scaled again: 24 × 6 / 5 = 28, giving 328.
    sendSet (nibblesOf (0, 0, 10, 24, 1));
    EXPECT_EQ (receiver.getFrame(), 10 * 30 + 28);
    EXPECT_EQ (receiver.getFps(), 25);
}

//==============================================================================
TEST_F (MtcReceiverFixture, ASetWithAnyPieceMissingPublishesNothingAndTheNextCompleteSetDoes)
{
    const auto first = nibblesOf (1, 0, 0, 0, 3);
    const auto incomplete = nibblesOf (2, 0, 0, 0, 3);
    const auto next = nibblesOf (3, 0, 0, 0, 3);

    // Without piece 0, pieces 1 to 7 follow the reset left by the previous publish; without piece
    // 7 nothing closes the set. Either way the count stays at hour 1, 108000, and the next full
    // set gives 3 × 108000.
    for (int missing = 0; missing < 8; ++missing)
    {
        sendSet (first);
        ASSERT_TRUE (takeNewFrame());

        std::vector<int> pieces;
        std::copy_if (forwards.begin(), forwards.end(), std::back_inserter (pieces), [=] (int p) { return p != missing; });
        sendPieces (incomplete, pieces);

        EXPECT_FALSE (receiver.newFrame) << "piece " << missing << " missing";
        EXPECT_EQ (receiver.getFrame(), 108000) << "piece " << missing << " missing";

        sendSet (next);
        EXPECT_TRUE (takeNewFrame()) << "piece " << missing << " missing";
        EXPECT_EQ (receiver.getFrame(), 3 * 108000) << "piece " << missing << " missing";
    }
}

TEST_F (MtcReceiverFixture, APieceSevenRightAfterACompleteSetPublishesNothing)
{
    const auto nibbles = nibblesOf (1, 2, 3, 4, 3);
    sendSet (nibbles);
    ASSERT_TRUE (takeNewFrame());

    // Piece 7 needs pieces 0 to 6 again after a publish, so repeating it alone must not publish
    // the same time again.
    send (juce::MidiMessage::quarterFrame (7, nibbles[7]));
    EXPECT_FALSE (receiver.newFrame);
}

TEST_F (MtcReceiverFixture, PiecesInReverseOrderNeverPublish)
{
    const std::array<int, 8> backwards { 7, 6, 5, 4, 3, 2, 1, 0 };

    // Each set's piece 7 comes before the rest of the set, and its piece 0 comes last and restarts
    // assembly, so no piece 7 ever completes a set.
    for (int i = 0; i < 20; ++i)
        sendPieces (nibblesOf (1, 0, 0, 40 - 2 * i, 3), backwards);

    EXPECT_FALSE (receiver.newFrame);
    EXPECT_EQ (receiver.getFrame(), 0);
    // lastUpdate is stamped only when a set is published.
    EXPECT_EQ (receiver.lastUpdate, 0u);
}

TEST_F (MtcReceiverFixture, PiecesOneToSixMayArriveInAnyOrder)
{
    const auto nibbles = Nibbles { 4, 0, 3, 0, 2, 0, 1, 6 };
    // It starts sorted, so next_permutation visits all 6! = 720 orders before it returns false.
    std::array<int, 6> middle { 1, 2, 3, 4, 5, 6 };
    int orders = 0;

    do
    {
        send (juce::MidiMessage::quarterFrame (0, nibbles[0]));
        sendPieces (nibbles, middle);
        send (juce::MidiMessage::quarterFrame (7, nibbles[7]));

        ASSERT_TRUE (takeNewFrame()) << orders;
        ASSERT_EQ (receiver.getFrame(), 111694) << orders;
        ++orders;
    }
    while (std::next_permutation (middle.begin(), middle.end()));

    EXPECT_EQ (orders, 720);
}

//==============================================================================
namespace
{
    // Messages a receiver must ignore. The data bytes 0x71 and 0x12 would read as pieces 7 and 1
    // if the status byte were skipped; the last four are 0xf1 with no data, with a status byte as
    // data (pieces 8 and 15), and with a third byte.
    std::vector<std::pair<const char*, juce::MidiMessage>> messagesThatAreNotQuarterFrames()
    {
        const juce::uint8 sysex[] = { 0x7e, 0x00, 0x06, 0x01 };
        const juce::uint8 strayByte[] = { 0xf1, 0x12, 0x34 };

        return {
            { "note-on",                       juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
            { "note-off",                      juce::MidiMessage::noteOff (1, 60) },
            { "controller",                    juce::MidiMessage::controllerEvent (3, 7, 0x71) },
            { "program change",                juce::MidiMessage::programChange (2, 0x71) },
            { "song position",                 juce::MidiMessage::songPositionPointer (0x71) },
            { "clock",                         juce::MidiMessage::midiClock() },
            { "system exclusive",              juce::MidiMessage::createSysExMessage (sysex, (int) sizeof (sysex)) },
            { "full frame",                    juce::MidiMessage::fullFrame (5, 6, 7, 8, juce::MidiMessage::fps30) },
            { "quarter frame without data",    juce::MidiMessage (0xf1, 0.0) },
            { "status byte for data",          juce::MidiMessage (0xf1, 0x81) },
            { "status byte for data, piece 15", juce::MidiMessage (0xf1, 0xf7) },
            { "three bytes",                   juce::MidiMessage (strayByte, (int) sizeof (strayByte)) } };
    }
}

TEST_F (MtcReceiverFixture, MessagesThatAreNotQuarterFramesChangeNothing)
{
    for (const auto& [name, message] : messagesThatAreNotQuarterFrames())
    {
        send (message);
        EXPECT_FALSE (receiver.newFrame) << name;
        EXPECT_EQ (receiver.getFrame(), 0) << name;
        EXPECT_EQ (receiver.getFps(), 30) << name;
    }
}

TEST_F (MtcReceiverFixture, MessagesThatAreNotQuarterFramesLeaveASetBeingAssembledAlone)
{
    // Hours 23 with bit 4 clear, 59 min, 59 s and frame 24 at 25 fps: 2484000 + 106200 + 1770 + 28
    // = 2591998.
    const auto nibbles = nibblesOf (23, 59, 59, 24, 1);

    for (const auto& [name, message] : messagesThatAreNotQuarterFrames())
    {
        for (const auto piece : forwards)
        {
            // An unrelated message before every piece must neither reset nor change the set being
            // built.
            send (message);
            send (juce::MidiMessage::quarterFrame (piece, nibbles[(size_t) piece]));
        }

        EXPECT_TRUE (takeNewFrame()) << name;
        EXPECT_EQ (receiver.getFrame(), 2591998) << name;
        EXPECT_EQ (receiver.getFps(), 25) << name;
    }
}

//==============================================================================
TEST (MtcReceiverDevices, OpensTheSecondInputAtStartAndTheChosenOneOnEverySwitch)
{
    // Runs against whatever MIDI inputs the machine has, none on a machine without MIDI.
    const auto devices = juce::MidiInput::getAvailableDevices();

    // Empty for any index outside the device list, which is what the receiver must report after
    // switching to such an index.
    const auto identifierAt = [&devices] (int index)
    {
        return juce::isPositiveAndBelow (index, devices.size()) ? devices.getReference (index).identifier
                                                                : juce::String();
    };

    MtcReceiver receiver;
    // Construction opens the second input, or none when there are fewer than two.
    EXPECT_EQ (receiver.getDeviceIdentifier(), devices.size() >= 2 ? identifierAt (1) : juce::String());

    // Repeats, negatives, one past the end, far past it and both int extremes; each switch must
    // land on exactly the chosen index, or on no device.
    for (const auto index : { -1, -1, 0, 0, 1, 1, 0, devices.size(), devices.size() + 1,
                              std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), 1, -1 })
    {
        receiver.switchDevice (index);
        EXPECT_EQ (receiver.getDeviceIdentifier(), identifierAt (index)) << "index " << index;
    }

    // After any number of switches the receiver assembles what it is handed as before.
    for (int piece = 0; piece < 8; ++piece)
        receiver.handleIncomingMidiMessage (nullptr, juce::MidiMessage::quarterFrame (piece, piece == 7 ? 6 : 1));

    EXPECT_TRUE (receiver.newFrame);
    // Nibble 1 in pieces 0 to 6 and 6 in piece 7 give 17 frames, 17 s, 17 min and hour 1 at rate
    // code 3, i.e. 30 fps.
    EXPECT_EQ (receiver.getFrame(), Timecode::toFrameCount (1, 17, 17, 17));
}
