#include <benchmark/benchmark.h>
#include <chrono>
#include "AllocationCounter.h"
#include "ArtTimecodeReceiver.h"

// update runs on every 1 ms tick while Art-Net is the source; it should take well
// under 2 µs whether or not a packet is waiting. Traffic stays on the loopback interface.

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

BENCHMARK_MAIN();
