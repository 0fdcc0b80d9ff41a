#include <gtest/gtest.h>
#include <limits>
#include "MainComponentTestAccess.h"
#include "MessageLoop.h"
#include "OtherArtNetTraffic.h"
#include "TemporaryHome.h"

namespace
{
    /** Plays running 25 fps ArtTimeCode to 127.0.0.1 in real time, one packet a frame,
        and between the packets, when asked, other datagrams at a steady rate: ArtDmx,
        ArtPoll, ArtTimeCode out of range and random bytes in turn. Each datagram goes at
        its own due time; a late thread catches up in their order.
    */
    class EbuSender  : private juce::Thread
    {
    public:
        explicit EbuSender (int otherDatagramsPerSecond = 0)
            : juce::Thread ("Art-Net sender"), otherRate (otherDatagramsPerSecond)
        {
            startThread();
        }

        ~EbuSender() override               { stop(); }

        void stop()                         { stopThread (2000); }

        /** Goes on with the other datagrams only. */
        void stopTimecode()                 { timecodeStopped = true; }

        /** The count of the last packet sent. */
        FrameCount lastCount() const        { return RunningEbuStream::count (framesSent.load() - 1); }

        int otherDatagramsSent() const      { return othersSent.load(); }

    private:
        static constexpr juce::int64 microsecondsPerFrame = 40000;

        void run() override
        {
            juce::DatagramSocket socket;
            const auto start = juce::Time::getHighResolutionTicks();
            const auto ticksPerMicrosecond = (double) juce::Time::getHighResolutionTicksPerSecond() / 1.0e6;
            juce::Random random (6454);

            while (! threadShouldExit())
            {
                const auto now = (juce::int64) ((double) (juce::Time::getHighResolutionTicks() - start) / ticksPerMicrosecond);

                for (;;)
                {
                    const auto frameDue = timecodeStopped ? std::numeric_limits<juce::int64>::max()
                                                          : framesSent.load() * microsecondsPerFrame;
                    const auto otherDue = otherRate > 0 ? (juce::int64) othersSent.load() * 1000000 / otherRate
                                                        : std::numeric_limits<juce::int64>::max();

                    if (std::min (frameDue, otherDue) > now)
                        break;

                    if (frameDue <= otherDue)
                    {
                        send (socket, RunningEbuStream::packet (framesSent.load()).datagram());
                        ++framesSent;
                    }
                    else
                    {
                        send (socket, otherDatagram (othersSent.load(), random));
                        ++othersSent;
                    }
                }

                wait (1);
            }
        }

        static void send (juce::DatagramSocket& socket, const std::vector<juce::uint8>& datagram)
        {
            socket.write ("127.0.0.1", 6454, datagram.data(), (int) datagram.size());
        }

        std::vector<juce::uint8> otherDatagram (int index, juce::Random& random) const
        {
            switch (index % 4)
            {
                case 0:  return dmx;
                case 1:  return poll;
                case 2:  return outOfRange;
                default: return OtherArtNetTraffic::randomBytes (random);
            }
        }

        const int otherRate;
        const std::vector<juce::uint8> dmx = OtherArtNetTraffic::dmx(), poll = OtherArtNetTraffic::poll(),
                                       outOfRange = OtherArtNetTraffic::timecodeOutOfRange();
        std::atomic<int> framesSent { 0 }, othersSent { 0 };
        std::atomic<bool> timecodeStopped { false };
    };

    /** Clicks "Art-Net" as a user would; the IP list's own first address, 127.0.0.1, is bound. */
    void chooseArtNet (MainComponent& c)
    {
        Access::artNetButton (c).triggerClick();
        runLoopUntil ([&] { return Access::roller (c).inputMode == InputMode::artNet; }, 1000);
        ASSERT_EQ (Access::settings (c).ipCombo.getText(), "127.0.0.1");
    }

    /** The count that a clock text "hh:mm:ss.hh" stands for, to the nearest count. */
    FrameCount countOfClockText (const juce::String& text)
    {
        const auto fields = juce::StringArray::fromTokens (text, ":.", {});

        if (fields.size() != 4)
            return -1;

        return Timecode::toFrameCount (fields[0].getIntValue(), fields[1].getIntValue(), fields[2].getIntValue(),
                                       (fields[3].getIntValue() * 30 + 50) / 100);
    }
}

//==============================================================================
TEST (ArtNetEndToEnd, TheClockChasesArtNetInGreenAndStandsInBlueWhenTheSenderStops)
{
    TemporaryHome home;
    MainComponent c;
    auto& clock = Access::clockLabel (c);
    const auto clockColour = [&clock] { return clock.findColour (juce::Label::textColourId); };

    ASSERT_NO_FATAL_FAILURE (chooseArtNet (c));

    EbuSender sender;
    const auto start = juce::Time::getMillisecondCounter();
    runLoopUntil ([&] { return clockColour() == juce::Colours::lightgreen; }, 2000);
    ASSERT_EQ (clockColour(), juce::Colours::lightgreen) << "no lock within two seconds";
    EXPECT_LT (Timecode::millisecondsSince (start), 2000u);

    // Runs on its own, in step with the sender.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    EXPECT_EQ (Access::fpsLabel (c).getText(), "25FPS");
    EXPECT_NEAR (countOfClockText (clock.getText()), sender.lastCount(), 3) << clock.getText();
    EXPECT_TRUE (clock.getText().startsWith ("10:00:0"));

    sender.stop();
    const auto stopped = juce::Time::getMillisecondCounter();
    runLoopUntil ([&] { return clockColour() == juce::Colours::lightblue; }, 3000);
    ASSERT_EQ (clockColour(), juce::Colours::lightblue);
    EXPECT_GT (Timecode::millisecondsSince (stopped), 950u) << "the post-roll of a second runs from the last packet";
    EXPECT_TRUE (Access::fpsLabel (c).getText().isEmpty());

    const auto standing = clock.getText();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (clock.getText(), standing) << "the clock stands";
    EXPECT_NEAR (countOfClockText (standing), sender.lastCount(), 40);
}

//==============================================================================
class ArtNetBesideOtherTraffic  : public testing::TestWithParam<int> {};

TEST_P (ArtNetBesideOtherTraffic, TheClockLocksWithinThePreRollAndShowsTheSentTime)
{
    const auto otherRate = GetParam();
    TemporaryHome home;
    MainComponent c;
    auto& clock = Access::clockLabel (c);
    const auto clockColour = [&clock] { return clock.findColour (juce::Label::textColourId); };

    ASSERT_NO_FATAL_FAILURE (chooseArtNet (c));

    // A lock needs a pre-roll of steady timecode from the first packet read; the rest
    // of the allowance is for the ticks, not for datagrams left waiting.
    const auto allowedMs = (juce::int64) Access::roller (c).preRoll * 100 + 200;
    const auto start = juce::Time::getMillisecondCounter();
    EbuSender sender (otherRate);
    runLoopUntil ([&] { return clockColour() == juce::Colours::lightgreen; }, 3000);
    const auto lockedAfter = Timecode::millisecondsSince (start);
    ASSERT_EQ (clockColour(), juce::Colours::lightgreen) << "no lock within three seconds";
    EXPECT_LE (lockedAfter, allowedMs);
    RecordProperty ("lockedAfterMs", (int) lockedAfter);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    EXPECT_EQ (Access::fpsLabel (c).getText(), "25FPS");
    EXPECT_NEAR (countOfClockText (clock.getText()), sender.lastCount(), 3) << clock.getText();
    EXPECT_TRUE (clock.getText().startsWith ("10:00:0"));

    // The traffic really ran at its rate beside the timecode.
    const auto sentMs = Timecode::millisecondsSince (start);
    EXPECT_GE (sender.otherDatagramsSent(), otherRate * (sentMs - 100) / 1000);

    // None of it is timecode: with the timecode gone, the lock ends after the post-roll,
    // counted from the last timecode read. Under load the system drops datagrams from the
    // full queue, timecode among them, so that may come before the last one sent.
    sender.stopTimecode();
    juce::int64 sinceLastRead = -1;
    runLoopUntil ([&]
    {
        sinceLastRead = Access::roller (c).artReceiver.getLastupdate();
        return clockColour() == juce::Colours::lightblue;
    }, 3000);

    ASSERT_EQ (clockColour(), juce::Colours::lightblue);
    EXPECT_GT (sinceLastRead, 950);
    EXPECT_NEAR (countOfClockText (clock.getText()), sender.lastCount(), 40);
}

INSTANTIATE_TEST_SUITE_P (DatagramsASecond, ArtNetBesideOtherTraffic, testing::Values (2000, 20000),
                          [] (const auto& testInfo) { return std::to_string (testInfo.param); });

//==============================================================================
// The program stood still (a suspend, a debugger, a machine under load) while the sender
// went on beside other traffic, which fills the socket's queue within a tenth of a second:
// what waits there afterwards came first and is up to seconds old. Once the loop runs again,
// the clock may stand in blue, but whenever it is green it shows the sender's time.
TEST (ArtNetEndToEnd, AfterTheLoopStoodStillAGreenClockShowsOnlyTheSendersTime)
{
    // Shorter and longer than the post-roll of a second.
    for (const int stallMs : { 600, 3000 })
    {
        SCOPED_TRACE ("a stall of " + std::to_string (stallMs) + " ms");
        TemporaryHome home;
        MainComponent c;
        auto& clock = Access::clockLabel (c);
        const auto green = [&clock] { return clock.findColour (juce::Label::textColourId) == juce::Colours::lightgreen; };

        ASSERT_NO_FATAL_FAILURE (chooseArtNet (c));
        EbuSender sender (2000);
        runLoopUntil (green, 3000);
        ASSERT_TRUE (green()) << "no lock within three seconds";
        runLoopFor (300);

        juce::Thread::sleep (stallMs);

        int greenReadings = 0, wrongReadings = 0;
        juce::String firstWrong;

        for (const auto end = juce::Time::getMillisecondCounter() + 3000; juce::Time::getMillisecondCounter() < end;)
        {
            runLoopFor (1);

            if (! green())
                continue;

            ++greenReadings;
            const auto shown = countOfClockText (clock.getText());
            const auto sent = sender.lastCount();

            if (std::abs (shown - sent) > 4 && wrongReadings++ == 0)
                firstWrong = clock.getText() + " while the sender was at count " + juce::String (sent)
                               + ", " + juce::String (shown - sent) + " counts away";
        }

        EXPECT_EQ (wrongReadings, 0) << "of " << greenReadings << " green readings; the first: " << firstWrong;
        EXPECT_TRUE (green()) << "not locked again three seconds after the stall";
    }
}
