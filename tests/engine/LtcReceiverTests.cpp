#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include "LtcReceiver.h"
#include "LtcSignal.h"
#include "LtcTestDevice.h"

namespace
{
    //==============================================================================
    void startAt (LtcReceiver& receiver, double sampleRate)
    {
        LtcTestDevice device (sampleRate);
        receiver.audioDeviceAboutToStart (&device);
    }

    //==============================================================================
    struct Published
    {
        FrameCount count;
        int fps;

        bool operator== (const Published& other) const  { return count == other.count && fps == other.fps; }
    };

    std::ostream& operator<< (std::ostream& s, const Published& p)
    {
        return s << "count " << p.count << " at " << p.fps << " fps";
    }

    /** Feeds the samples on a single input channel in buffers of the given size and,
        after each buffer, takes a published frame as the Roller does.
    */
    std::vector<Published> decode (LtcReceiver& receiver, const std::vector<float>& samples, int bufferSize)
    {
        std::vector<Published> published;

        for (size_t start = 0; start < samples.size(); start += (size_t) bufferSize)
        {
            const float* channels[] = { samples.data() + start };
            const auto numSamples = (int) std::min ((size_t) bufferSize, samples.size() - start);
            receiver.audioDeviceIOCallbackWithContext (channels, 1, nullptr, 0, numSamples, {});

            if (receiver.newFrame)
            {
                const auto fps = receiver.getFps();
                receiver.newFrame = false;
                published.push_back ({ receiver.getFrame(), fps });
            }
        }

        return published;
    }

    /** The count of a time at a rate, worked out here rather than with the engine's helpers. */
    FrameCount expectedCount (LtcSignal::Time t, int fps)
    {
        const auto baseFrames = fps == 24 ? t.frames * 5 / 4
                              : fps == 25 ? t.frames * 6 / 5
                                          : t.frames;

        return t.hours * 108000 + t.minutes * 1800 + t.seconds * 30 + baseFrames;
    }

    /** Samples of a stream of whole frames, and the time of each frame. */
    struct Stream
    {
        std::vector<float> samples;
        std::vector<LtcSignal::Time> times;
    };

    Stream makeStream (double sampleRate, double fps, LtcSignal::Time start, int numFrames, float gain = 1.0f)
    {
        LtcSignal signal (sampleRate, fps, start, gain);
        Stream stream;

        for (int i = 0; i < numFrames; ++i)
            stream.times.push_back (signal.appendFrame (stream.samples));

        return stream;
    }

    //==============================================================================
    /** A square wave whose polarity flips after each interval. A one-sample
        half-wave leads (too short to be a bit) so that the first interval is
        counted from a crossing, and a closing sample ends the last one.
    */
    std::vector<float> squareWave (const std::vector<int>& intervals, float level = 0.5f)
    {
        std::vector<float> samples { level };

        for (auto length : intervals)
        {
            level = -level;
            samples.insert (samples.end(), (size_t) length, level);
        }

        samples.push_back (-level);
        return samples;
    }

    /** The intervals of the biphase-mark code of a frame: one full interval for a
        '0', two half intervals for a '1'.
    */
    std::vector<int> biphaseIntervals (const std::array<std::uint8_t, 10>& frame, int half, int full)
    {
        std::vector<int> intervals;

        for (int n = 0; n < 80; ++n)
        {
            if ((frame[(size_t) n / 8] >> (n % 8)) & 1)
                intervals.insert (intervals.end(), { half, half });
            else
                intervals.push_back (full);
        }

        return intervals;
    }

    void shiftIn (LtcReceiver& receiver, const std::array<std::uint8_t, 10>& frame, int firstBit = 0)
    {
        for (int n = firstBit; n < 80; ++n)
            receiver.addBit ((juce::uint8) ((frame[(size_t) n / 8] >> (n % 8)) & 1));
    }

    bool decodesFrame (LtcReceiver& receiver, const std::vector<float>& samples, int bufferSize = 512)
    {
        receiver.newFrame = false;
        return ! decode (receiver, samples, bufferSize).empty();
    }
}

//==============================================================================
struct StreamFormat
{
    double sampleRate;
    double fps;
};

void PrintTo (const StreamFormat& format, std::ostream* s)
{
    *s << format.fps << " fps at " << format.sampleRate << " Hz";
}

class LtcStreams  : public testing::TestWithParam<StreamFormat> {};

TEST_P (LtcStreams, EveryFrameIsPublishedWithItsCountOnceTheRateIsKnown)
{
    const auto [sampleRate, fps] = GetParam();
    const auto dropFrame = fps == 29.97;
    const auto nominalFps = (int) std::ceil (fps);

    // Three frames before a second boundary; drop-frame just before a minute that skips frames 0 and 1.
    const auto start = dropFrame ? LtcSignal::Time { 1, 2, 59, 27 }
                                 : LtcSignal::Time { 1, 2, 2, nominalFps - 3 };

    for (const auto bufferSize : { 64, 256, 512, 333 })
    {
        for (const auto gain : { 1.0f, 0.1f, 0.016f, -1.0f, -0.016f })
        {
            SCOPED_TRACE (testing::Message() << "buffers of " << bufferSize << ", gain " << gain);

            const auto stream = makeStream (sampleRate, fps, start, 70, gain);
            LtcReceiver receiver;
            startAt (receiver, sampleRate);
            const auto published = decode (receiver, stream.samples, bufferSize);

            // Every frame but the last, whose end no following transition marks. The
            // rate is known from the first frame 0, which follows the previous second's
            // last frame; before it nothing but the flag changes.
            std::vector<Published> expected;
            auto rateKnown = false;

            for (size_t i = 0; i + 1 < stream.times.size(); ++i)
            {
                rateKnown = rateKnown || stream.times[i].frames == 0;
                expected.push_back (rateKnown ? Published { expectedCount (stream.times[i], nominalFps), nominalFps }
                                              : Published { 0, 0 });
            }

            ASSERT_TRUE (rateKnown);
            EXPECT_EQ (published, expected);
            EXPECT_LT (receiver.getLastupdate(), 60000);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (AllRates, LtcStreams,
                          testing::Values (StreamFormat { 44100, 24 }, StreamFormat { 44100, 25 },
                                           StreamFormat { 44100, 29.97 }, StreamFormat { 44100, 30 },
                                           StreamFormat { 48000, 24 }, StreamFormat { 48000, 25 },
                                           StreamFormat { 48000, 29.97 }, StreamFormat { 48000, 30 },
                                           StreamFormat { 96000, 24 }, StreamFormat { 96000, 25 },
                                           StreamFormat { 96000, 29.97 }, StreamFormat { 96000, 30 }),
                          [] (const testing::TestParamInfo<StreamFormat>& testInfo)
                          {
                              return std::to_string ((int) testInfo.param.sampleRate) + "Hz_"
                                   + (testInfo.param.fps == 29.97 ? std::string ("29_97DF")
                                                              : std::to_string ((int) testInfo.param.fps) + "fps");
                          });

TEST (LtcStreams, AReversedStreamIsNeverDecoded)
{
    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto fps : { 24.0, 25.0, 29.97, 30.0 })
        {
            SCOPED_TRACE (testing::Message() << fps << " fps at " << sampleRate << " Hz");

            auto stream = makeStream (sampleRate, fps, { 1, 2, 3, 4 }, 60);
            std::reverse (stream.samples.begin(), stream.samples.end());

            LtcReceiver receiver;
            startAt (receiver, sampleRate);
            EXPECT_FALSE (decodesFrame (receiver, stream.samples));
        }
    }
}

TEST (LtcStreams, PeaksWithinTheThresholdGiveNothing)
{
    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto gain : { 0.0149f, -0.0149f })
        {
            SCOPED_TRACE (testing::Message() << "gain " << gain << " at " << sampleRate << " Hz");

            LtcReceiver receiver;
            startAt (receiver, sampleRate);
            EXPECT_FALSE (decodesFrame (receiver, makeStream (sampleRate, 30, { 1, 2, 3, 4 }, 40, gain).samples));
        }
    }
}

TEST (LtcStreams, DecodingResumesAfterTheDeviceRestarts)
{
    const auto stream = makeStream (48000, 25, { 1, 2, 3, 20 }, 30);
    const auto half = std::vector<float> (stream.samples.begin(), stream.samples.begin() + 20000);
    const auto rest = std::vector<float> (stream.samples.begin() + 20000, stream.samples.end());

    LtcReceiver uninterrupted, restarted;
    startAt (uninterrupted, 48000);
    startAt (restarted, 48000);

    auto published = decode (restarted, half, 256);
    restarted.audioDeviceStopped();
    startAt (restarted, 48000);
    const auto afterRestart = decode (restarted, rest, 256);
    published.insert (published.end(), afterRestart.begin(), afterRestart.end());

    EXPECT_EQ (published, decode (uninterrupted, stream.samples, 256));
}

//==============================================================================
TEST (LtcBitTiming, TheWindowsFollowTheSampleRate)
{
    struct Windows { double sampleRate; int halfMin, halfMax, fullMin; };

    const std::vector<Windows> table {
        { 22050, 2, 7, 7 },    { 32000, 3, 10, 11 },  { 44100, 4, 14, 15 },  { 48000, 5, 16, 17 },
        { 88200, 9, 29, 31 },  { 96000, 10, 32, 34 }, { 176400, 18, 58, 62 }, { 192000, 20, 64, 68 } };

    const auto frame = LtcSignal::frameBytes ({ 1, 2, 3, 4 }, 30);

    for (const auto& w : table)
    {
        SCOPED_TRACE (testing::Message() << w.sampleRate << " Hz");

        const auto decodesWith = [&] (int half, int full)
        {
            LtcReceiver receiver;
            startAt (receiver, w.sampleRate);
            return decodesFrame (receiver, squareWave (biphaseIntervals (frame, half, full)));
        };

        // A half bit lies strictly inside (halfMin, halfMax), a '0' beyond fullMin.
        EXPECT_TRUE  (decodesWith (w.halfMin + 1, w.fullMin + 1));
        EXPECT_TRUE  (decodesWith (w.halfMax - 1, w.fullMin + 1));
        EXPECT_FALSE (decodesWith (w.halfMin,     w.fullMin + 1));
        EXPECT_FALSE (decodesWith (w.halfMax,     w.fullMin + 1));
        EXPECT_FALSE (decodesWith (w.halfMin + 1, w.fullMin));
    }
}

TEST (LtcBitTiming, AHalfBitWaitsAcrossAZeroBit)
{
    // Frame units 2: bit 0 is a '0', bit 1 a '1', sent as full, half, half.
    const auto time = LtcSignal::Time { 1, 2, 3, 2 };
    auto intervals = biphaseIntervals (LtcSignal::frameBytes (time, 30), 10, 20);
    ASSERT_EQ (std::vector<int> (intervals.begin(), intervals.begin() + 3), (std::vector<int> { 20, 10, 10 }));

    // Half, full, half: the '0' comes first, and the second half completes the '1'.
    intervals[0] = 10;
    intervals[1] = 20;

    LtcReceiver receiver;
    startAt (receiver, 48000);
    receiver.fps = 30;
    ASSERT_TRUE (decodesFrame (receiver, squareWave (intervals)));
    EXPECT_EQ (receiver.getFrame(), expectedCount (time, 30));
}

TEST (LtcBitTiming, HoursOfSilenceLeaveTheDecoderWorking)
{
    // More samples without a crossing than an int counts: a channel without a buffer
    // brings the count close to the largest int, zeros then carry it past (counted one
    // sample at a time), and a further channel without a buffer adds to a full count.
    LtcReceiver receiver;
    startAt (receiver, 48000);

    const std::vector<float> silence ((size_t) 1 << 22, 0.0f);
    const float* silent[] = { silence.data() };
    const float* missing[] = { nullptr };
    const auto maxInt = std::numeric_limits<int>::max();

    receiver.audioDeviceIOCallbackWithContext (missing, 1, nullptr, 0, maxInt - (int) silence.size() / 2, {});
    receiver.audioDeviceIOCallbackWithContext (silent, 1, nullptr, 0, (int) silence.size(), {});
    receiver.audioDeviceIOCallbackWithContext (missing, 1, nullptr, 0, maxInt, {});

    // The first crossing ends an interval of unknown length, so the first frame may
    // be lost; from the rate detection at 01:02:04:00 on every frame comes through.
    const auto stream = makeStream (48000, 30, { 1, 2, 3, 27 }, 10);
    const auto published = decode (receiver, stream.samples, 512);

    for (size_t i = 3; i + 1 < stream.times.size(); ++i)
    {
        const auto expected = Published { expectedCount (stream.times[i], 30), 30 };
        EXPECT_NE (std::find (published.begin(), published.end(), expected), published.end()) << expected;
    }
}

TEST (LtcBitTiming, AnIntervalLongerThanAnIntCountsIsStillAZeroBit)
{
    // A frame whose bit k, a '0' after a '1', is stretched by the silence: if the counter
    // wrapped instead of stopping at its largest value, that bit would be lost and the
    // bits before it would land one place off.
    const auto time = LtcSignal::Time { 1, 2, 3, 4 };
    const auto frame = LtcSignal::frameBytes (time, 30);
    const auto bitOf = [&] (int n) { return (frame[(size_t) n / 8] >> (n % 8)) & 1; };
    const auto samples = squareWave (biphaseIntervals (frame, 10, 20));

    int k = 1;

    while (! (bitOf (k) == 0 && bitOf (k - 1) == 1))
        ++k;

    ASSERT_LT (k, 64) << "the stretched bit lies before the sync word";

    // The first sample of bit k's interval: every bit takes 20 samples, as one full
    // interval or two halves, after the leading sample.
    const auto intervalStart = (size_t) (1 + 20 * k);

    const auto maxInt = std::numeric_limits<int>::max();
    const std::vector<float> zeros (4096, 0.0f);

    struct Case
    {
        const char* name;
        std::vector<std::pair<const float*, int>> silence;  // buffers: samples (null for none) and length
    };

    const std::vector<Case> cases {
        { "zeros carry the count past the largest int", { { nullptr, maxInt - 1000 }, { zeros.data(), (int) zeros.size() } } },
        { "a channel without a buffer does",            { { nullptr, maxInt }, { nullptr, 1000 } } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        LtcReceiver receiver;
        startAt (receiver, 48000);
        receiver.fps = 30;

        const auto feed = [&] (const float* data, int numSamples)
        {
            const float* channels[] = { data };
            receiver.audioDeviceIOCallbackWithContext (channels, 1, nullptr, 0, numSamples, {});
        };

        feed (samples.data(), (int) intervalStart + 1);

        for (const auto& [data, numSamples] : c.silence)
            feed (data, numSamples);

        feed (samples.data() + intervalStart + 1, (int) (samples.size() - intervalStart - 1));

        EXPECT_TRUE (receiver.newFrame);
        EXPECT_EQ (receiver.getFrame(), expectedCount (time, 30));
    }
}

//==============================================================================
TEST (LtcChannels, OnlyTheChosenChannelIsDecodedAndEveryOutputIsSilenced)
{
    const auto ltc = makeStream (48000, 30, { 1, 2, 3, 4 }, 10).samples;
    const std::vector<float> silence (ltc.size(), 0.0f);

    struct Case { int inputChannel; bool ltcBufferMissing; bool decodes; };

    const std::vector<Case> cases {
        { 1, false, true },     // LTC is on the second input
        { 0, false, false },    // the first input is silent
        { -1, false, false },   // no channel chosen
        { 2, false, false },    // as many as there are inputs: out of range
        { 1, true, false } };   // the chosen input has no buffer

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "input channel " << c.inputChannel << (c.ltcBufferMissing ? " without a buffer" : ""));

        LtcReceiver receiver;
        startAt (receiver, 48000);
        receiver.inputChannel = c.inputChannel;

        std::vector<float> left (256), right (256);
        float* outputs[] = { left.data(), nullptr, right.data() };
        auto decoded = false;
        auto outputsSilent = true;

        for (size_t start = 0; start + 256 <= ltc.size(); start += 256)
        {
            const float* inputs[] = { silence.data() + start, c.ltcBufferMissing ? nullptr : ltc.data() + start };
            std::fill (left.begin(), left.end(), 1.0f);
            std::fill (right.begin(), right.end(), 1.0f);

            receiver.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 3, 256, {});

            decoded = decoded || receiver.newFrame;
            outputsSilent = outputsSilent && std::all_of (left.begin(), left.end(), [] (float s) { return s == 0.0f; })
                                          && std::all_of (right.begin(), right.end(), [] (float s) { return s == 0.0f; });
        }

        EXPECT_EQ (decoded, c.decodes);
        EXPECT_TRUE (outputsSilent);
    }
}

//==============================================================================
TEST (LtcRegister, ASyncWordSixteenBitsAfterAFrameIsAFrameZero)
{
    LtcReceiver receiver;

    // 25 fps up to frame 00:00:02:23, so the highest frame number is that of 24 fps.
    for (int f = 20; f < 25; ++f)
        shiftIn (receiver, LtcSignal::frameBytes ({ 0, 0, 1, f }, 25));

    for (int f = 0; f < 24; ++f)
        shiftIn (receiver, LtcSignal::frameBytes ({ 0, 0, 2, f }, 25));

    ASSERT_EQ (receiver.getFps(), 25);
    ASSERT_EQ (receiver.getFrame(), expectedCount ({ 0, 0, 2, 23 }, 25));
    receiver.newFrame = false;

    // The register was cleared: only the sync word arrives, and it reads as 00:00:00:00.
    shiftIn (receiver, LtcSignal::frameBytes ({ 1, 2, 3, 4 }, 25), 64);

    EXPECT_TRUE (receiver.newFrame);
    EXPECT_EQ (receiver.getFps(), 24);
    EXPECT_EQ (receiver.getFrame(), 0);
}

TEST (LtcRegister, TheHoursTensAreTwoBitsAndTheFlagsBesideThemAreIgnored)
{
    for (const auto hours : { 3, 19, 23 })
    {
        SCOPED_TRACE (testing::Message() << "hours " << hours);

        LtcReceiver receiver;
        receiver.fps = 30;

        // Bits 58 to 63: the two binary group flags and the eighth group of user bits.
        auto frame = LtcSignal::frameBytes ({ hours, 59, 59, 29 }, 30);
        frame[7] |= 0xFC;

        shiftIn (receiver, frame);
        EXPECT_EQ (receiver.getFrame(), expectedCount ({ hours, 59, 59, 29 }, 30));
    }
}

//==============================================================================
TEST (LtcRateDetection, OnlyAHighestFrameOfTwentyThreeTwentyFourOrTwentyNineSetsTheRate)
{
    // The highest frame number before a frame 0, and the rate it gives; 0 for none,
    // when the rate stays as it was.
    const std::vector<std::pair<int, int>> cases {
        { 22, 0 }, { 23, 24 }, { 24, 25 }, { 25, 0 }, { 26, 0 }, { 27, 0 }, { 28, 0 },
        { 29, 30 }, { 30, 0 }, { 31, 0 }, { 39, 0 } };

    const auto runSecond = [] (LtcReceiver& receiver, int second, int highestFrame)
    {
        for (int f = 1; f <= highestFrame; ++f)
            shiftIn (receiver, LtcSignal::frameBytes ({ 0, 0, second, f }, 30));

        shiftIn (receiver, LtcSignal::frameBytes ({ 0, 0, second + 1, 0 }, 30));
    };

    for (const auto& [highestFrame, rate] : cases)
    {
        for (const auto rateBefore : { 0, 25 })
        {
            SCOPED_TRACE (testing::Message() << "frames up to " << highestFrame << " after a rate of " << rateBefore);

            LtcReceiver receiver;

            if (rateBefore != 0)
                runSecond (receiver, 0, rateBefore - 1);

            ASSERT_EQ (receiver.getFps(), rateBefore);
            runSecond (receiver, 10, highestFrame);
            EXPECT_EQ (receiver.getFps(), rate != 0 ? rate : rateBefore);
        }
    }
}

TEST (LtcRegister, UnitsDigitsAboveNineAreTakenAsTheyCome)
{
    LtcReceiver receiver;

    for (int f = 25; f < 30; ++f)
        shiftIn (receiver, LtcSignal::frameBytes ({ 0, 0, 0, f }, 30));

    shiftIn (receiver, LtcSignal::frameBytes ({ 0, 0, 1, 0 }, 30));
    ASSERT_EQ (receiver.getFps(), 30);

    // 0x0F in every units digit, 1 in the frame tens.
    auto frame = LtcSignal::frameBytes ({ 0, 0, 0, 10 }, 30);

    for (auto byte : { 0, 2, 4, 6 })
        frame[(size_t) byte] |= 0x0F;

    shiftIn (receiver, frame);
    EXPECT_EQ (receiver.getFrame(), 15 * 108000 + 15 * 1800 + 15 * 30 + 25);
}
