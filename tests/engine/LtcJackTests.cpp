/*
 * Checks end to end that LTC played by a JACK client reaches LtcReceiver through JUCE's JACK
 * device with the right counts and rate. The test starts its own jackd and player, opens the
 * player's output as input channel 0, and collects frames on the message thread until 90 arrive or
 * 30 s pass. It then rebuilds the player's frame sequence locally and checks that each collected
 * count was sent, in sending order, with few gaps.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <map>
#include "LtcJackServer.h"
#include "LtcReceiver.h"

namespace
{
    struct JackStream
    {
        double fps;
        int detectedFps;
        LtcSignal::Time start;
    };

    void PrintTo (const JackStream& stream, std::ostream* s)
    {
        *s << stream.fps << " fps";
    }

    /** The count of every frame the player sends in the first minute, by count. */
    std::map<FrameCount, int> frameIndicesByCount (const JackStream& stream, double sampleRate)
    {
        // Same sample rate, rate and start time as the player, so index i here is the i-th frame
        // the player sends.
        LtcSignal signal (sampleRate, stream.fps, stream.start);
        std::vector<float> scratch;
        std::map<FrameCount, int> indices;

        for (int i = 0; i < 60 * 30; ++i)
        {
            const auto t = signal.appendFrame (scratch);
            scratch.clear();

            // Frame numbers are scaled onto a 30-count second. At 25 fps frame 24 gives 24 * 6 / 5
            // = 28, and at 24 fps frame 23 gives 23 * 5 / 4 = 28.
            const auto baseFrames = stream.detectedFps == 25 ? t.frames * 6 / 5
                                  : stream.detectedFps == 24 ? t.frames * 5 / 4
                                                             : t.frames;
            indices[t.hours * 108000 + t.minutes * 1800 + t.seconds * 30 + baseFrames] = i;
        }

        return indices;
    }
}

//==============================================================================
class LtcOverJack  : public testing::TestWithParam<JackStream> {};

TEST_P (LtcOverJack, FramesFromAJackClientArriveWithTheirCountsAndRate)
{
    const auto stream = GetParam();
    constexpr double sampleRate = 48000;
    constexpr int framesWanted = 90;

    LtcJackServer server ((int) sampleRate, 1024);
    ASSERT_TRUE (server.isRunning()) << "jackd did not come up";
    ASSERT_TRUE (server.startPlayer ("ltcplayer", stream.fps, stream.start)) << "the LTC player did not come up";

    // JUCE's JACK back-end opens its client on the default server.
    setenv ("JACK_DEFAULT_SERVER", server.getName().toRawUTF8(), 1);

    // Outlives the device manager, which stops calling it when it goes.
    LtcReceiver receiver;
    juce::AudioDeviceManager deviceManager;

    // Fills the list of device types, which the next line searches for "JACK".
    deviceManager.getAvailableDeviceTypes();
    deviceManager.setCurrentAudioDeviceType ("JACK", true);

    auto setup = deviceManager.getAudioDeviceSetup();
    setup.inputDeviceName = "ltcplayer";
    setup.outputDeviceName = {};
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    setup.inputChannels.setBit (0);
    setup.useDefaultOutputChannels = false;
    setup.outputChannels.clear();
    // An empty string means the setup was applied.
    ASSERT_EQ (deviceManager.setAudioDeviceSetup (setup, true), juce::String());
    ASSERT_NE (deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (deviceManager.getCurrentAudioDevice()->getCurrentSampleRate(), sampleRate);

    deviceManager.addAudioCallback (&receiver);

    // Taken on the message thread as the Roller takes them, once the rate is known.
    std::vector<FrameCount> counts;
    std::vector<int> rates;
    const auto started = juce::Time::getMillisecondCounter();

    // The unsigned difference of the millisecond counter stays correct across its wrap.
    while ((int) counts.size() < framesWanted && juce::Time::getMillisecondCounter() - started < 30000)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        if (! receiver.newFrame)
            continue;

        // The rate is read before the flag is cleared and the count after it, so a frame that
        // lands in between is at worst read twice.
        const auto fps = receiver.getFps();
        receiver.newFrame = false;
        const auto count = receiver.getFrame();

        // A frame published between the flag and the count is read twice.
        if (fps != 0 && (counts.empty() || counts.back() != count))
        {
            counts.push_back (count);
            rates.push_back (fps);
        }
    }

    deviceManager.removeAudioCallback (&receiver);
    deviceManager.closeAudioDevice();

    ASSERT_EQ ((int) counts.size(), framesWanted) << "too few frames arrived";
    EXPECT_EQ (rates, std::vector<int> (rates.size(), stream.detectedFps));

    // Every count is one the player sent, in the order it sent them; a dropped
    // buffer now and then may lose a frame.
    const auto indices = frameIndicesByCount (stream, sampleRate);
    auto previous = -1;
    auto first = -1;

    for (auto count : counts)
    {
        const auto found = indices.find (count);
        ASSERT_NE (found, indices.end()) << "count " << count << " was never sent";
        // The strictly increasing index rules out both repeats and reordering.
        ASSERT_GT (found->second, previous) << "count " << count << " out of order";
        previous = found->second;

        if (first < 0)
            first = found->second;
    }

    // The span of sent frames minus those collected. For example, indices 5 to 100 cover 96
    // frames, so 6 were missed, within the limit of 90 / 10 + 3 = 12.
    const auto missed = previous - first + 1 - framesWanted;
    EXPECT_LE (missed, framesWanted / 10 + 3);
}

// The 25 fps stream crosses an hour boundary after two seconds. The 29.97 stream enters minute
// 10:01, whose first two frames drop-frame skips, and the receiver detects it as 30 fps.
INSTANTIATE_TEST_SUITE_P (Rates, LtcOverJack,
                          testing::Values (JackStream { 25, 25, { 10, 59, 58, 0 } },
                                           JackStream { 29.97, 30, { 10, 0, 58, 0 } }),
                          [] (const testing::TestParamInfo<JackStream>& testInfo)
                          {
                              return testInfo.param.fps == 25 ? std::string ("25fps") : std::string ("29_97DF");
                          });
