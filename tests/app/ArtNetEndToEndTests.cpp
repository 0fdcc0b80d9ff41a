#include <gtest/gtest.h>
#include "ArtNetPackets.h"
#include "MainComponentTestAccess.h"
#include "TemporaryHome.h"

namespace
{
    /** Plays running 25 fps ArtTimeCode to 127.0.0.1 in real time, one packet a frame. */
    class EbuSender  : private juce::Thread
    {
    public:
        EbuSender() : juce::Thread ("Art-Net sender")  { startThread(); }
        ~EbuSender() override                           { stop(); }

        void stop()                         { stopThread (2000); }

        /** The count of the last packet sent. */
        FrameCount lastCount() const        { return RunningEbuStream::count (framesSent.load() - 1); }

    private:
        void run() override
        {
            juce::DatagramSocket socket;
            const auto start = juce::Time::getMillisecondCounter();

            while (! threadShouldExit())
            {
                const auto frame = framesSent.load();
                const auto datagram = RunningEbuStream::packet (frame).datagram();
                socket.write ("127.0.0.1", 6454, datagram.data(), (int) datagram.size());
                framesSent = frame + 1;

                const auto due = start + (juce::uint32) (framesSent.load() * 40);
                const auto untilDue = (juce::int32) (due - juce::Time::getMillisecondCounter());

                if (untilDue > 0)
                    wait (untilDue);
            }
        }

        std::atomic<int> framesSent { 0 };
    };

    /** The count that a clock text "hh:mm:ss.hh" stands for, to the nearest count. */
    FrameCount countOfClockText (const juce::String& text)
    {
        const auto fields = juce::StringArray::fromTokens (text, ":.", {});

        if (fields.size() != 4)
            return -1;

        return Timecode::toFrameCount (fields[0].getIntValue(), fields[1].getIntValue(), fields[2].getIntValue(),
                                       (fields[3].getIntValue() * 30 + 50) / 100);
    }

    void runLoopUntil (std::function<bool()> condition, int timeoutMs)
    {
        const auto start = juce::Time::getMillisecondCounter();

        while (! condition() && Timecode::millisecondsSince (start) < timeoutMs)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
}

//==============================================================================
TEST (ArtNetEndToEnd, TheClockChasesArtNetInGreenAndStandsInBlueWhenTheSenderStops)
{
    TemporaryHome home;
    MainComponent c;
    auto& clock = Access::clockLabel (c);
    const auto clockColour = [&clock] { return clock.findColour (juce::Label::textColourId); };

    // A user clicks "Art-Net"; the IP list's own first address, 127.0.0.1, is bound.
    Access::artNetButton (c).triggerClick();
    runLoopUntil ([&] { return Access::roller (c).inputMode == InputMode::artNet; }, 1000);
    ASSERT_EQ (Access::settings (c).ipCombo.getText(), "127.0.0.1");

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
