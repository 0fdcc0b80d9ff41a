// One second of LTC a pass in 512-sample buffers, from a stream that runs on from pass to
// pass: the program's decoder through its audio callback, and libltc's decoder on the same
// samples, at every rate and sample rate the program meets, clean and under noise. The two
// decode each pass in turn, and which goes first alternates from pass to pass, so that a
// change in the machine's load, and the cache that the first leaves warm for the second,
// fall on both alike. Every pass checks the frames that each decoder handed out against
// those the encoder wrote.

#include <benchmark/benchmark.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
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
    constexpr int passesPerInput = 101;     // each decoder's; odd, so the median is a pass's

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

    /** Every input, in the order they run and are printed. */
    std::vector<Input> allInputs()
    {
        std::vector<Input> inputs;

        for (const bool noisy : { false, true })
            for (const double sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
                for (const double fps : { 24.0, 25.0, 29.97, 30.0 })
                    inputs.push_back ({ fps, sampleRate, noisy });

        return inputs;
    }

    /** The count of a time at a nominal rate, on the 30 fps base: worked out here, not
        with the engine's helpers. */
    FrameCount countOf (int hours, int minutes, int seconds, int frames, int fps)
    {
        return ((hours * 60 + minutes) * 60 + seconds) * 30 + frames * 30 / fps;
    }

    /** The value at fraction q of the sorted values (0 the least, 1 the greatest). */
    double quantile (std::vector<double> values, double q)
    {
        std::sort (values.begin(), values.end());
        return values[(size_t) std::lround (q * (double) (values.size() - 1))];
    }

    //==============================================================================
    /** A frame that the encoder wrote. */
    struct EncodedFrame
    {
        FrameCount count;
        std::int64_t end;   // the stream position after its last sample
    };

    /** LTC at -20 dBFS as one unbroken stream, with white Gaussian noise at -40 dBFS when
        asked, and every frame it holds.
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
                frames.push_back ({ countOf (time.hours, time.minutes, time.seconds, time.frames, input.nominalFps()),
                                    position + (std::int64_t) pending.size() });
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

        const Input input;
        std::vector<EncodedFrame> frames;
        std::int64_t position = 0;

    private:
        LtcSignal signal;
        std::vector<float> pending, noise;
        size_t noiseIndex = 0;
    };

    //==============================================================================
    /** One decoder's way through the stream's frames: the next one it has to report. */
    class FrameCheck
    {
    public:
        explicit FrameCheck (const LtcStream& s)  : stream (s) {}

        /** True when the count is the next frame that the stream carried; that frame is
            then passed. With skipMissed, the frames before a match are passed too. */
        bool take (FrameCount decoded, bool skipMissed)
        {
            while (next < stream.frames.size())
            {
                const auto expected = stream.frames[next++].count;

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
            const auto frameLength = (std::int64_t) (stream.input.sampleRate / stream.input.fps) + 1;
            return next == stream.frames.size() || stream.frames[next].end > stream.position - frameLength;
        }

        std::string describeMismatch() const
        {
            char text[96];
            std::snprintf (text, sizeof (text), "decoded count %d where the stream carried %d",
                           mismatch.second, mismatch.first);
            return text;
        }

    private:
        const LtcStream& stream;
        size_t next = 0;
        std::pair<FrameCount, FrameCount> mismatch;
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

        void decode (std::vector<float>& samples, Reported& reported)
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
    /** A decoder with its own check of the stream's frames, timed pass by pass. */
    template <typename Decoder>
    struct CheckedDecoder
    {
        CheckedDecoder (const char* n, Decoder& d, const LtcStream& stream)
            : name (n), decoder (d), check (stream)
        {
        }

        /** Decodes the warm-up; false, with the reason skipped into the state, when no frame
            of the stream came out. The frames before the last one reported are not checked. */
        bool warmUp (benchmark::State& state, std::vector<float>& samples)
        {
            reported.size = 0;
            decoder.decode (samples, reported);

            if (reported.size > 0 && reported.size <= reported.counts.size()
                 && check.take (reported.counts[reported.size - 1], true))
                return true;

            state.SkipWithError ((name + ": no frame of the stream decoded in the warm-up").c_str());
            return false;
        }

        /** Decodes one pass; only the decoding is timed and counted. */
        void decodePass (std::vector<float>& samples)
        {
            reported.size = 0;

            const auto allocationsBefore = threadAllocationCount();
            const auto locksBefore = threadLockCount();
            const auto start = std::chrono::steady_clock::now();
            decoder.decode (samples, reported);
            const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            allocations += threadAllocationCount() - allocationsBefore;
            locks += threadLockCount() - locksBefore;

            seconds.push_back (elapsed);
            frames += reported.size;
        }

        /** True when the pass reported exactly the frames of the stream, in order, and missed
            none; otherwise the reason is skipped into the state. */
        bool checkPass (benchmark::State& state)
        {
            if (reported.size > reported.counts.size())
                return fail (state, "far more frames reported than the stream carried");

            for (size_t i = 0; i < reported.size; ++i)
                if (! check.take (reported.counts[i], false))
                    return fail (state, check.describeMismatch());

            if (! check.nothingMissed())
                return fail (state, "a frame of the stream was not decoded");

            return true;
        }

        bool fail (benchmark::State& state, const std::string& reason)
        {
            state.SkipWithError ((name + ": " + reason).c_str());
            return false;
        }

        const std::string name;
        Decoder& decoder;
        FrameCheck check;
        Reported reported;
        std::vector<double> seconds;
        std::uint64_t allocations = 0, locks = 0, frames = 0;
    };

    //==============================================================================
    /** Each decoder's time per pass, and the ratio of the two in each pass. */
    struct Comparison
    {
        std::vector<double> ours, theirs, ratios;
    };

    std::map<std::string, Comparison> comparisons;

    const char* const ours = "LtcReceiver";
    const char* const theirs = "libltc";

    /** Both decoders on the same passes of the stream, in alternating order. The time
        reported is the program's decoder's; libltc's and the ratio go to the comparison. */
    void comparePasses (benchmark::State& state, const Input& input)
    {
        LtcStream stream (input);
        ProgramDecoder program (input.sampleRate);
        LibltcDecoder libltc (input.sampleRate, input.fps);
        CheckedDecoder<ProgramDecoder> a (ours, program, stream);
        CheckedDecoder<LibltcDecoder> b (theirs, libltc, stream);

        std::vector<float> samples ((size_t) (input.sampleRate * warmUpSeconds));
        stream.next (samples);

        if (! a.warmUp (state, samples) || ! b.warmUp (state, samples))
            return;

        samples.resize ((size_t) input.sampleRate);
        bool oursFirst = true;

        for (auto _ : state)
        {
            stream.next (samples);

            if (oursFirst)
            {
                a.decodePass (samples);
                b.decodePass (samples);
            }
            else
            {
                b.decodePass (samples);
                a.decodePass (samples);
            }

            oursFirst = ! oursFirst;
            state.SetIterationTime (a.seconds.back());

            if (! a.checkPass (state) || ! b.checkPass (state))
                return;
        }

        auto& comparison = comparisons[input.name()];

        for (size_t i = 0; i < a.seconds.size(); ++i)
        {
            comparison.ours.push_back (a.seconds[i]);
            comparison.theirs.push_back (b.seconds[i]);
            comparison.ratios.push_back (b.seconds[i] / a.seconds[i]);
        }

        const auto passes = (double) a.seconds.size();
        const auto oursTotal = std::accumulate (a.seconds.begin(), a.seconds.end(), 0.0);
        state.counters["allocs/pass"] = (double) a.allocations / passes;
        state.counters["locks/pass"] = (double) a.locks / passes;
        state.counters["frames/pass"] = (double) a.frames / passes;
        state.counters["x_realtime"] = passes / oursTotal;
        state.counters["libltc_us"] = quantile (b.seconds, 0.5) * 1e6;
        state.counters["libltc/ours"] = quantile (comparison.ratios, 0.5);
    }

    void registerInputs()
    {
        for (const auto& input : allInputs())
        {
            benchmark::RegisterBenchmark ((std::string (ours) + "_vs_libltc/" + input.name()).c_str(),
                                          [input] (benchmark::State& state) { comparePasses (state, input); })
                ->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (passesPerInput);
        }
    }

    //==============================================================================
    /** The median and spread of the ratios, and the range of the inputs' own medians. */
    void printGroup (const char* label, const std::vector<double>& ratios, const std::vector<double>& medians)
    {
        std::printf ("  %-24s %7.2f %6.2f to %-6.2f %6.2f to %-6.2f %6.2f to %-6.2f\n", label,
                     quantile (ratios, 0.5), quantile (ratios, 0.25), quantile (ratios, 0.75),
                     quantile (ratios, 0.0), quantile (ratios, 1.0),
                     quantile (medians, 0.0), quantile (medians, 1.0));
    }

    void printComparison()
    {
        if (comparisons.empty())
            return;

        std::printf ("\nOne second of LTC in %d-sample buffers, each decoder on the same passes in alternating order,\n"
                     "time per pass (median of the passes) and libltc / LtcReceiver per pass:\n"
                     "  %-24s %12s %12s %7s %15s %15s\n", bufferSize,
                     "input", "LtcReceiver", "libltc", "median", "quartiles", "min to max");

        for (const auto& input : allInputs())
        {
            const auto found = comparisons.find (input.name());

            if (found == comparisons.end())
                continue;

            const auto& c = found->second;
            const auto& r = c.ratios;
            std::printf ("  %-24s %9.1f us %9.1f us %7.2f %6.2f to %-6.2f %6.2f to %-6.2f\n", input.name().c_str(),
                         quantile (c.ours, 0.5) * 1e6, quantile (c.theirs, 0.5) * 1e6,
                         quantile (r, 0.5), quantile (r, 0.25), quantile (r, 0.75), quantile (r, 0.0), quantile (r, 1.0));
        }

        // The passes of each group of inputs together, as the README gives them.
        std::printf ("\nlibltc / LtcReceiver, the passes of each group of inputs together:\n"
                     "  %-24s %7s %15s %15s %15s\n", "inputs", "median", "quartiles", "min to max", "inputs' medians");

        for (const bool noisy : { false, true })
        {
            for (const bool high : { false, true })
            {
                std::vector<double> ratios, medians;

                for (const auto& input : allInputs())
                {
                    const auto found = comparisons.find (input.name());

                    if (input.noisy != noisy || (input.sampleRate > 48000.0) != high || found == comparisons.end())
                        continue;

                    const auto& r = found->second.ratios;
                    ratios.insert (ratios.end(), r.begin(), r.end());
                    medians.push_back (quantile (r, 0.5));
                }

                if (ratios.empty())
                    continue;

                char label[64];
                std::snprintf (label, sizeof (label), "%s, %s kHz", noisy ? "noisy" : "clean", high ? "96 and 192" : "44.1 and 48");
                printGroup (label, ratios, medians);
            }
        }
    }
}

int main (int argc, char** argv)
{
    registerInputs();
    benchmark::Initialize (&argc, argv);

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    printComparison();
    return 0;
}
