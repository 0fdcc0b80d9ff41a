// One second of LTC a pass in 512-sample buffers, from a stream that runs on from pass to
// pass: the program's decoder through its audio callback, and libltc's decoder on the same
// samples, at every rate and sample rate the program meets, clean and under noise. Every
// timed pass checks the frames that the decoder handed out against those the encoder wrote.

#include <benchmark/benchmark.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <random>
#include <string>
#include <ltc.h>
#include "AllocationCounter.h"
#include "LockCounter.h"
#include "LtcReceiver.h"
#include "LtcSignal.h"
#include "LtcTestDevice.h"
#include "MedianReporter.h"

namespace
{
    constexpr int bufferSize = 512;
    constexpr float signalGain = 0.1f;      // -20 dBFS
    constexpr double noiseRms = 0.01;       // -40 dBFS

    // Before the check starts the decoders find the bit rate, and the program's decoder the
    // frame rate, which it learns at the first frame 0 (a second in).
    constexpr double warmUpSeconds = 1.5;
    const LtcSignal::Time streamStart { 0, 0, 58, 0 };     // crosses a minute: drop-frame skips 0 and 1

    struct Input
    {
        double fps;
        double sampleRate;
        bool noisy;

        int nominalFps() const      { return (int) std::ceil (fps); }

        std::string name() const
        {
            char text[64];
            std::snprintf (text, sizeof (text), "%s/%gkHz/%s",
                           fps == 29.97 ? "29.97df" : (std::to_string ((int) fps) + "fps").c_str(),
                           sampleRate / 1000.0, noisy ? "noisy" : "clean");
            return text;
        }
    };

    /** The count of a time at a nominal rate, on the 30 fps base: worked out here, not
        with the engine's helpers. */
    FrameCount countOf (int hours, int minutes, int seconds, int frames, int fps)
    {
        return ((hours * 60 + minutes) * 60 + seconds) * 30 + frames * 30 / fps;
    }

    //==============================================================================
    /** LTC at -20 dBFS as one unbroken stream, with white Gaussian noise at -40 dBFS when
        asked, and the frames it holds that no decoder has reported yet.
    */
    class LtcStream
    {
    public:
        explicit LtcStream (const Input& in)
            : input (in), signal (in.sampleRate, in.fps, streamStart, signalGain)
        {
            if (input.noisy)
            {
                std::mt19937 random (1);
                std::normal_distribution<float> gaussian (0.0f, (float) noiseRms);
                noise.resize ((size_t) input.sampleRate + 1);

                for (auto& n : noise)
                    n = gaussian (random);
            }
        }

        /** Fills the pass with the next samples of the stream. */
        void next (std::vector<float>& pass)
        {
            while (pending.size() < pass.size())
            {
                const auto time = signal.appendFrame (pending);
                encodedEnd = position + (std::int64_t) pending.size();
                frames.push_back ({ countOf (time.hours, time.minutes, time.seconds, time.frames, input.nominalFps()),
                                    encodedEnd });
            }

            std::copy_n (pending.begin(), pass.size(), pass.begin());
            pending.erase (pending.begin(), pending.begin() + (std::ptrdiff_t) pass.size());
            position += (std::int64_t) pass.size();

            // The same noise, from a new place each pass.
            if (! noise.empty())
            {
                for (auto& sample : pass)
                {
                    sample += noise[noiseIndex];
                    noiseIndex = (noiseIndex + 7) % noise.size();
                }

                noiseIndex = (noiseIndex + 1) % noise.size();
            }
        }

        /** True when the count is the next frame that the stream carried; that frame is
            then taken off. With skipMissed, the frames before a match are taken off too. */
        bool take (FrameCount decoded, bool skipMissed)
        {
            while (! frames.empty())
            {
                const auto expected = frames.front().count;
                frames.pop_front();

                if (expected == decoded)
                    return true;

                if (! skipMissed)
                {
                    mismatch = { expected, decoded };
                    return false;
                }
            }

            return false;
        }

        /** True when no frame that ended more than one frame before the stream's position
            went unreported: a decoder may report a frame a little after its last sample. */
        bool nothingMissed() const
        {
            const auto frameLength = (std::int64_t) (input.sampleRate / input.fps) + 1;
            return frames.empty() || frames.front().end > position - frameLength;
        }

        std::string describeMismatch() const
        {
            char text[96];
            std::snprintf (text, sizeof (text), "decoded count %d where the stream carried %d",
                           mismatch.second, mismatch.first);
            return text;
        }

        const Input input;

    private:
        struct EncodedFrame
        {
            FrameCount count;
            std::int64_t end;   // the stream position after its last sample
        };

        LtcSignal signal;
        std::vector<float> pending, noise;
        std::deque<EncodedFrame> frames;
        std::pair<FrameCount, FrameCount> mismatch;
        std::int64_t position = 0, encodedEnd = 0;
        size_t noiseIndex = 0;
    };

    //==============================================================================
    /** The frames a decoder reported in one pass, kept without allocating while it is timed. */
    struct Reported
    {
        void add (FrameCount count) noexcept
        {
            if (size < counts.size())
                counts[size] = count;

            ++size;
        }

        std::array<FrameCount, 256> counts;
        size_t size = 0;
    };

    /** The program's decoder as the audio device drives it. */
    struct ProgramDecoder
    {
        explicit ProgramDecoder (double sampleRate)  : device (sampleRate)
        {
            receiver.audioDeviceAboutToStart (&device);
        }

        void decode (const std::vector<float>& samples, Reported& reported)
        {
            for (size_t start = 0; start < samples.size(); start += bufferSize)
            {
                const float* channels[] = { samples.data() + start };
                const auto n = (int) std::min ((size_t) bufferSize, samples.size() - start);
                receiver.audioDeviceIOCallbackWithContext (channels, 1, nullptr, 0, n, {});

                // At most one frame a buffer: the shortest frame is 1470 samples long.
                if (receiver.newFrame.exchange (false))
                    reported.add (receiver.getFrame());
            }
        }

        LtcTestDevice device;
        LtcReceiver receiver;
    };

    /** libltc's decoder, reading every frame it has after each buffer. */
    struct LibltcDecoder
    {
        LibltcDecoder (double sampleRate, double fps)
            : decoder (ltc_decoder_create ((int) (sampleRate / fps), 32)), nominalFps ((int) std::ceil (fps))
        {
        }

        ~LibltcDecoder()    { ltc_decoder_free (decoder); }

        void decode (std::vector<float>& samples, Reported& reported)
        {
            for (size_t start = 0; start < samples.size(); start += bufferSize)
            {
                const auto n = std::min ((size_t) bufferSize, samples.size() - start);
                ltc_decoder_write_float (decoder, samples.data() + start, n, position);
                position += (ltc_off_t) n;

                while (ltc_decoder_read (decoder, &frame) > 0)
                {
                    SMPTETimecode time;
                    ltc_frame_to_time (&time, &frame.ltc, 0);
                    reported.add (countOf (time.hours, time.mins, time.secs, time.frame, nominalFps));
                }
            }
        }

        LTCDecoder* decoder;
        int nominalFps;
        LTCFrameExt frame {};
        ltc_off_t position = 0;
    };

    //==============================================================================
    /** After the warm-up: true when the last frame reported is one the stream carried,
        from which on the check holds. The frames before it are not checked. */
    bool checkWarmUp (benchmark::State& state, LtcStream& stream, const Reported& reported)
    {
        if (reported.size > 0 && reported.size <= reported.counts.size()
             && stream.take (reported.counts[reported.size - 1], true))
            return true;

        state.SkipWithError ("no frame of the stream decoded in the warm-up");
        return false;
    }

    /** True when a pass reported exactly the frames of the stream, in order, and missed
        none; otherwise the reason is skipped into the state. */
    bool checkPass (benchmark::State& state, LtcStream& stream, const Reported& reported)
    {
        if (reported.size > reported.counts.size())
        {
            state.SkipWithError ("far more frames reported than the stream carried");
            return false;
        }

        for (size_t i = 0; i < reported.size; ++i)
        {
            if (! stream.take (reported.counts[i], false))
            {
                state.SkipWithError (stream.describeMismatch().c_str());
                return false;
            }
        }

        if (! stream.nothingMissed())
        {
            state.SkipWithError ("a frame of the stream was not decoded");
            return false;
        }

        return true;
    }

    /** Timed passes of one second each; only the decoding is timed and counted. */
    template <typename Decoder>
    void decodePasses (benchmark::State& state, const Input& input, Decoder& decoder)
    {
        LtcStream stream (input);
        std::vector<float> samples ((size_t) (input.sampleRate * warmUpSeconds));
        Reported reported;

        stream.next (samples);
        decoder.decode (samples, reported);

        if (! checkWarmUp (state, stream, reported))
            return;

        samples.resize ((size_t) input.sampleRate);
        std::uint64_t allocations = 0, locks = 0, frames = 0;
        double seconds = 0.0;

        for (auto _ : state)
        {
            stream.next (samples);
            reported.size = 0;

            const auto allocationsBefore = threadAllocationCount();
            const auto locksBefore = threadLockCount();
            const auto start = std::chrono::steady_clock::now();
            decoder.decode (samples, reported);
            const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            allocations += threadAllocationCount() - allocationsBefore;
            locks += threadLockCount() - locksBefore;

            state.SetIterationTime (elapsed);
            seconds += elapsed;
            frames += reported.size;

            if (! checkPass (state, stream, reported))
                break;
        }

        const auto passes = (double) std::max<benchmark::IterationCount> (1, state.iterations());
        state.counters["allocs/pass"] = (double) allocations / passes;
        state.counters["locks/pass"] = (double) locks / passes;
        state.counters["frames/pass"] = (double) frames / passes;
        state.counters["x_realtime"] = seconds > 0.0 ? passes / seconds : 0.0;
    }

    const char* const ours = "LtcReceiver";
    const char* const theirs = "Libltc";

    void registerInputs()
    {
        for (const bool noisy : { false, true })
        {
            for (const double sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
            {
                for (const double fps : { 24.0, 25.0, 29.97, 30.0 })
                {
                    const Input input { fps, sampleRate, noisy };

                    benchmark::RegisterBenchmark ((std::string (ours) + "/" + input.name()).c_str(),
                                                  [input] (benchmark::State& state)
                                                  {
                                                      ProgramDecoder decoder (input.sampleRate);
                                                      decodePasses (state, input, decoder);
                                                  })
                        ->UseManualTime()->Unit (benchmark::kMicrosecond)->MinTime (0.05);

                    benchmark::RegisterBenchmark ((std::string (theirs) + "/" + input.name()).c_str(),
                                                  [input] (benchmark::State& state)
                                                  {
                                                      LibltcDecoder decoder (input.sampleRate, input.fps);
                                                      decodePasses (state, input, decoder);
                                                  })
                        ->UseManualTime()->Unit (benchmark::kMicrosecond)->MinTime (0.05);
                }
            }
        }
    }

    //==============================================================================
    void printComparison (const MedianReporter& reporter)
    {
        std::vector<std::string> inputs;

        for (const bool noisy : { false, true })
            for (const double sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
                for (const double fps : { 24.0, 25.0, 29.97, 30.0 })
                    inputs.push_back (Input { fps, sampleRate, noisy }.name());

        bool headerShown = false;
        double slowest = 0.0, fastest = 0.0;

        for (const auto& input : inputs)
        {
            const auto a = reporter.secondsPerIteration (std::string (ours) + "/" + input);
            const auto b = reporter.secondsPerIteration (std::string (theirs) + "/" + input);

            if (! a || ! b)
                continue;

            if (! headerShown)
            {
                std::printf ("\nOne second of LTC in %d-sample buffers, time per pass (with repetitions, their median):\n"
                             "  %-24s %12s %12s %22s\n", bufferSize,
                             "input", "LtcReceiver", "libltc", "libltc / LtcReceiver");
                headerShown = true;
            }

            const auto ratio = *b / *a;
            slowest = slowest == 0.0 ? ratio : std::min (slowest, ratio);
            fastest = std::max (fastest, ratio);
            std::printf ("  %-24s %9.1f us %9.1f us %21.2fx\n", input.c_str(), *a * 1e6, *b * 1e6, ratio);
        }

        if (headerShown)
            std::printf ("  LtcReceiver is %.2f to %.2f times as fast as libltc\n", slowest, fastest);
    }
}

int main (int argc, char** argv)
{
    registerInputs();
    benchmark::Initialize (&argc, argv);

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    printComparison (reporter);
    return 0;
}
