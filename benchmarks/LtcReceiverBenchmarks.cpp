// One second of 48 kHz LTC decoded in 512-sample buffers: the program's decoder
// through its audio callback, and libltc's decoder on the same samples.

#include <benchmark/benchmark.h>
#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <map>
#include <pthread.h>
#include <ltc.h>
#include "AllocationCounter.h"
#include "LtcReceiver.h"
#include "LtcSignal.h"
#include "LtcTestDevice.h"

//==============================================================================
// Every pthread mutex lock in the process is counted, JUCE's and the standard
// library's included, so a pass can show that it took none.
namespace
{
    std::atomic<std::uint64_t> mutexLocks { 0 };
}

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using LockFunction = int (*) (pthread_mutex_t*);
    static const auto next = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));

    mutexLocks.fetch_add (1, std::memory_order_relaxed);
    return next (mutex);
}

namespace
{
    constexpr double sampleRate = 48000;
    constexpr int bufferSize = 512;

    const std::vector<float>& oneSecondOfLtc()
    {
        static const auto samples = []
        {
            LtcSignal signal (sampleRate, 30, { 1, 0, 0, 0 });
            std::vector<float> s;

            while (s.size() < (size_t) sampleRate)
                signal.appendFrame (s);

            s.resize ((size_t) sampleRate);
            return s;
        }();

        return samples;
    }

    /** Runs one pass outside the timing, from a fresh decoder, and reports what it
        allocated, locked and decoded; then reports the timed passes as multiples of
        real time (each pass is one second of audio).
    */
    template <typename Pass>
    void runPasses (benchmark::State& state, Pass&& pass)
    {
        const auto allocations = allocationCount();
        const auto locks = mutexLocks.load();
        const auto frames = pass();

        state.counters["allocs/pass"] = (double) (allocationCount() - allocations);
        state.counters["locks/pass"] = (double) (mutexLocks.load() - locks);
        state.counters["frames/pass"] = (double) frames;

        for (auto _ : state)
            benchmark::DoNotOptimize (pass());

        state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
    }

    //==============================================================================
    void LtcReceiverCallback (benchmark::State& state)
    {
        const auto& samples = oneSecondOfLtc();
        LtcReceiver receiver;
        LtcTestDevice device (sampleRate);
        receiver.audioDeviceAboutToStart (&device);

        runPasses (state, [&]
        {
            int frames = 0;

            for (size_t start = 0; start < samples.size(); start += bufferSize)
            {
                const float* channels[] = { samples.data() + start };
                const auto n = (int) std::min ((size_t) bufferSize, samples.size() - start);
                receiver.audioDeviceIOCallbackWithContext (channels, 1, nullptr, 0, n, {});

                if (receiver.newFrame.exchange (false))
                    ++frames;
            }

            return frames;
        });
    }

    void LibltcDecoder (benchmark::State& state)
    {
        auto samples = oneSecondOfLtc();
        auto* decoder = ltc_decoder_create ((int) (sampleRate / 30), 32);
        LTCFrameExt frame;
        ltc_off_t position = 0;

        runPasses (state, [&]
        {
            int frames = 0;

            for (size_t start = 0; start < samples.size(); start += bufferSize)
            {
                const auto n = std::min ((size_t) bufferSize, samples.size() - start);
                ltc_decoder_write_float (decoder, samples.data() + start, n, position);
                position += (ltc_off_t) n;

                while (ltc_decoder_read (decoder, &frame) > 0)
                    ++frames;
            }

            return frames;
        });

        ltc_decoder_free (decoder);
    }

    BENCHMARK (LtcReceiverCallback)->Unit (benchmark::kMicrosecond);
    BENCHMARK (LibltcDecoder)->Unit (benchmark::kMicrosecond);

    //==============================================================================
    /** The console output, with the time per pass of each benchmark kept for the comparison. */
    class ComparingReporter  : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            for (const auto& run : runs)
                if (run.run_type == Run::RT_Iteration)
                    secondsPerPass[run.run_name.function_name] = run.real_accumulated_time / (double) run.iterations;
        }

        std::map<std::string, double> secondsPerPass;
    };
}

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    ComparingReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    const auto& times = reporter.secondsPerPass;
    const auto ours = times.find ("LtcReceiverCallback"), theirs = times.find ("LibltcDecoder");

    if (ours != times.end() && theirs != times.end())
        std::printf ("\nOne second of 48 kHz LTC in %d-sample buffers:\n"
                     "  LtcReceiver  %9.1f us  (%.0f x real time)\n"
                     "  libltc       %9.1f us  (%.0f x real time)\n"
                     "  LtcReceiver is %.2f x as fast as libltc\n",
                     bufferSize,
                     ours->second * 1e6, 1.0 / ours->second,
                     theirs->second * 1e6, 1.0 / theirs->second,
                     theirs->second / ours->second);

    return 0;
}
