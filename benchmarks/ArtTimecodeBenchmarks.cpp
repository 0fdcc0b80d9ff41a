#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <sys/socket.h>
#include "AllocationCounter.h"
#include "ArtTimecodeReceiver.h"
#include "MedianReporter.h"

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

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    const auto update = reporter.secondsPerIteration ("updateWithNothingWaiting");
    const auto recv = reporter.secondsPerIteration ("plainRecvWithNothingWaiting");

    if (update && recv)
    {
        const auto updateRuns = reporter.repetitionsOf ("updateWithNothingWaiting");
        const auto source = updateRuns > 0 ? "the median of " + std::to_string (updateRuns) + " and "
                                                 + std::to_string (reporter.repetitionsOf ("plainRecvWithNothingWaiting")) + " runs"
                                           : std::string ("the median aggregates");

        std::printf ("\nNothing waiting, %s:\n"
                     "  ArtTimecodeReceiver::update  %6.3f us  (target: under 2 us)\n"
                     "  one plain recv               %6.3f us\n"
                     "  update / recv                %6.2f     (target: at most 1.5)\n",
                     source.c_str(), *update * 1e6, *recv * 1e6, *update / *recv);
    }

    return 0;
}
