#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <map>
#include <sys/socket.h>
#include "AllocationCounter.h"
#include "ArtTimecodeReceiver.h"

// update runs on every 1 ms tick while Art-Net is the source; it should take well
// under 2 µs whether or not a packet is waiting, and with nothing waiting little more
// than the one non-blocking read it needs (at most 1.5 times a plain recv on an equal
// socket). Traffic stays on the loopback interface.

namespace
{
    const juce::uint8 packet[] { 'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x97, 0, 14, 0, 0,
                                 4, 3, 2, 1, 3 };

    void reportAllocations (benchmark::State& state, std::uint64_t allocationsBefore)
    {
        state.counters["allocs/update"] = benchmark::Counter ((double) (allocationCount() - allocationsBefore)
                                                                  / (double) state.iterations());
    }
}

//==============================================================================
static void updateWithNothingWaiting (benchmark::State& state)
{
    ArtTimecodeReceiver receiver;
    receiver.receiveState (true);
    const auto allocationsBefore = allocationCount();

    for (auto _ : state)
        benchmark::DoNotOptimize (receiver.update());

    reportAllocations (state, allocationsBefore);
}

BENCHMARK (updateWithNothingWaiting);

//==============================================================================
static void plainRecvWithNothingWaiting (benchmark::State& state)
{
    // A socket made as the receiver makes its own, read with nothing around the call.
    juce::DatagramSocket socket (false);
    socket.setEnablePortReuse (true);

    if (! socket.bindToPort (ArtTimecodeReceiver::port, "127.0.0.1"))
    {
        state.SkipWithError ("the Art-Net port cannot be bound");
        return;
    }

    socket.setEnablePortReuse (true);
    juce::uint8 buffer[ArtTimecodeReceiver::packetSize];

    for (auto _ : state)
        benchmark::DoNotOptimize (::recv (socket.getRawSocketHandle(), buffer, sizeof (buffer), MSG_DONTWAIT));
}

BENCHMARK (plainRecvWithNothingWaiting);

//==============================================================================
static void updateWithOnePacketWaiting (benchmark::State& state)
{
    ArtTimecodeReceiver receiver;
    receiver.receiveState (true);
    juce::DatagramSocket sender;
    int accepted = 0;
    std::uint64_t allocations = 0;

    // Only the update is timed; the packet is sent before it, and loopback delivery
    // is done by the time the send returns (the counter below shows any that was not).
    for (auto _ : state)
    {
        sender.write ("127.0.0.1", ArtTimecodeReceiver::port, packet, (int) sizeof (packet));

        const auto allocationsBefore = allocationCount();
        const auto start = std::chrono::steady_clock::now();
        const auto wasAccepted = receiver.update();
        const auto end = std::chrono::steady_clock::now();
        allocations += allocationCount() - allocationsBefore;

        state.SetIterationTime (std::chrono::duration<double> (end - start).count());
        accepted += wasAccepted ? 1 : 0;
    }

    // Drains any packet that arrived late, so the next run starts with an empty queue.
    while (receiver.update()) {}

    state.counters["accepted"] = benchmark::Counter ((double) accepted / (double) state.iterations());
    state.counters["allocs/update"] = benchmark::Counter ((double) allocations / (double) state.iterations());
}

BENCHMARK (updateWithOnePacketWaiting)->UseManualTime();

//==============================================================================
namespace
{
    /** The console output, with every measured time per call kept, so that the ratio
        comes from all repetitions rather than from the last one.
    */
    class RatioReporter  : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            for (const auto& run : runs)
            {
                if (run.error_occurred || run.iterations == 0)
                    continue;

                // Only the aggregates arrive under --benchmark_display_aggregates_only.
                const auto seconds = run.real_accumulated_time / (double) run.iterations;
                auto& times = run.run_type == Run::RT_Iteration ? measured : aggregateMedians;

                if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                    times[run.run_name.function_name].push_back (seconds);
            }
        }

        /** The median time per call of a benchmark and the number of runs it comes from:
            0 when it is the median aggregate, or when the benchmark did not run (0 s).
        */
        std::pair<double, size_t> medianSeconds (const std::string& name) const
        {
            if (auto found = measured.find (name); found != measured.end())
                return { median (found->second), found->second.size() };

            if (auto found = aggregateMedians.find (name); found != aggregateMedians.end())
                return { found->second.front(), 0 };

            return { 0.0, 0 };
        }

    private:
        static double median (std::vector<double> values)
        {
            std::sort (values.begin(), values.end());
            const auto middle = values.size() / 2;
            return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
        }

        std::map<std::string, std::vector<double>> measured, aggregateMedians;
    };
}

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    const auto [update, updateRuns] = reporter.medianSeconds ("updateWithNothingWaiting");
    const auto [recv, recvRuns] = reporter.medianSeconds ("plainRecvWithNothingWaiting");

    if (update > 0.0 && recv > 0.0)
    {
        const auto source = updateRuns > 0 ? "the median of " + std::to_string (updateRuns) + " and "
                                                 + std::to_string (recvRuns) + " runs"
                                           : std::string ("the median aggregates");

        std::printf ("\nNothing waiting, %s:\n"
                     "  ArtTimecodeReceiver::update  %6.3f us  (target: under 2 us)\n"
                     "  one plain recv               %6.3f us\n"
                     "  update / recv                %6.2f     (target: at most 1.5)\n",
                     source.c_str(), update * 1e6, recv * 1e6, update / recv);
    }

    return 0;
}
