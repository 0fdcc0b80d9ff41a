#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <sys/socket.h>
#include <vector>
#include "AllocationCounter.h"
#include "ArtTimecodeReceiver.h"
#include "MedianReporter.h"

// update runs on every 1 ms tick while Art-Net is the source. With nothing waiting it
// should take well under 2 µs, little more than the one non-blocking read it needs (at
// most 1.5 times a plain recv on an equal socket, timed in alternating rounds so that a
// change in the machine's load falls on both alike). With datagrams waiting it reads
// each with a recv of its own, up to its bound, and one more that finds the queue empty
// when it empties it. Traffic stays on the loopback interface.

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
namespace
{
    const juce::uint8 poll[] { 'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x20, 0, 14, 0x02, 0x10 };

    std::vector<juce::uint8> dmxOfOneUniverse()
    {
        std::vector<juce::uint8> d { 'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x50, 0, 14, 1, 0, 0, 0, 0x02, 0x00 };
        d.resize (18 + 512, 0x7f);
        return d;
    }

    /** Times one update after each sending of datagrams (untimed), and reads what the
        bound left, untimed too, so that every pass starts with an empty queue.
    */
    template <typename SendDatagrams>
    void timeUpdateAfter (benchmark::State& state, SendDatagrams&& sendDatagrams)
    {
        ArtTimecodeReceiver receiver;
        receiver.receiveState (true);
        juce::DatagramSocket sender;
        int accepted = 0;
        std::uint64_t allocations = 0;

        const auto send = [&sender] (const void* data, size_t size)
        {
            sender.write ("127.0.0.1", ArtTimecodeReceiver::port, data, (int) size);
        };

        for (auto _ : state)
        {
            sendDatagrams (send);

            const auto allocationsBefore = allocationCount();
            const auto start = std::chrono::steady_clock::now();
            const auto wasAccepted = receiver.update();
            const auto end = std::chrono::steady_clock::now();
            allocations += allocationCount() - allocationsBefore;

            state.SetIterationTime (std::chrono::duration<double> (end - start).count());
            accepted += wasAccepted ? 1 : 0;

            for (int i = 0; i < 4; ++i)
                receiver.update();
        }

        state.counters["accepted"] = benchmark::Counter ((double) accepted / (double) state.iterations());
        state.counters["allocs/update"] = benchmark::Counter ((double) allocations / (double) state.iterations());
    }
}

static void updateWithOnePacketWaiting (benchmark::State& state)
{
    // Loopback delivery is done by the time the send returns (the counter shows any
    // packet that was not).
    timeUpdateAfter (state, [] (auto& send) { send (packet, sizeof (packet)); });
}

BENCHMARK (updateWithOnePacketWaiting)->UseManualTime();

static void updateWithTrafficWaiting (benchmark::State& state)
{
    // What 20,000 datagrams a second leave for each tick: ArtPoll and ArtDmx in turn, as a
    // show network carries them, with the timecode packet among them and more after it.
    const auto dmx = dmxOfOneUniverse();

    timeUpdateAfter (state, [&dmx] (auto& send)
    {
        for (int i = 0; i < 24; ++i)
        {
            if (i == 11)
                send (packet, sizeof (packet));
            else if (i % 2 == 0)
                send (poll, sizeof (poll));
            else
                send (dmx.data(), dmx.size());
        }
    });
}

BENCHMARK (updateWithTrafficWaiting)->UseManualTime();

static void updateWithAFullQueue (benchmark::State& state)
{
    // A flood: the socket's queue (128 KiB, as JUCE sizes it) keeps about 150 of these
    // ArtPolls and drops the rest; the update reads its bound, the timecode among them,
    // and leaves the others for the next tick. The longest an update takes.
    timeUpdateAfter (state, [] (auto& send)
    {
        for (int i = 0; i < 400; ++i)
        {
            if (i == ArtTimecodeReceiver::maxDatagramsPerUpdate / 2)
                send (packet, sizeof (packet));
            else
                send (poll, sizeof (poll));
        }
    });
}

BENCHMARK (updateWithAFullQueue)->UseManualTime();

//==============================================================================
namespace
{
    /** update and a plain recv on an equal socket with nothing waiting, timed in rounds
        of many calls each, in alternating order, so that a change in the machine's load
        falls on both alike.
    */
    struct InterleavedRounds
    {
        static constexpr int rounds = 201;
        static constexpr int callsPerRound = 2000;

        std::vector<double> updateSeconds, recvSeconds, ratios;

        bool run()
        {
            ArtTimecodeReceiver receiver;
            receiver.receiveState (true);

            juce::DatagramSocket socket (false);
            socket.setEnablePortReuse (true);

            if (! socket.bindToPort (ArtTimecodeReceiver::port, "127.0.0.1"))
                return false;

            socket.setEnablePortReuse (true);
            const auto handle = socket.getRawSocketHandle();
            juce::uint8 buffer[ArtTimecodeReceiver::packetSize];

            const auto timeUpdate = [&receiver]
            {
                return timeCalls ([&receiver] { benchmark::DoNotOptimize (receiver.update()); });
            };

            const auto timeRecv = [&]
            {
                return timeCalls ([&] { benchmark::DoNotOptimize (::recv (handle, buffer, sizeof (buffer), MSG_DONTWAIT)); });
            };

            timeUpdate();   // warms both up
            timeRecv();

            for (int round = 0; round < rounds; ++round)
            {
                const auto updateFirst = round % 2 == 0;
                const auto first = updateFirst ? timeUpdate() : timeRecv();
                const auto second = updateFirst ? timeRecv() : timeUpdate();
                updateSeconds.push_back (updateFirst ? first : second);
                recvSeconds.push_back (updateFirst ? second : first);
                ratios.push_back (updateSeconds.back() / recvSeconds.back());
            }

            return true;
        }

        template <typename Call>
        static double timeCalls (Call&& call)
        {
            const auto start = std::chrono::steady_clock::now();

            for (int i = 0; i < callsPerRound; ++i)
                call();

            return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() / callsPerRound;
        }

        /** The value at fraction q of the sorted values (0 the least, 1 the greatest). */
        static double quantile (std::vector<double> values, double q)
        {
            std::sort (values.begin(), values.end());
            return values[(size_t) std::lround (q * (double) (values.size() - 1))];
        }
    };
}

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    InterleavedRounds interleaved;

    if (! interleaved.run())
    {
        std::printf ("\nThe Art-Net port cannot be bound: no comparison with a plain recv.\n");
        return 1;
    }

    const auto& r = interleaved.ratios;
    std::printf ("\nNothing waiting, %d rounds of %d calls each, update and recv in alternating order:\n"
                 "  ArtTimecodeReceiver::update  %6.3f us median  (target: under 2 us)\n"
                 "  one plain recv               %6.3f us median\n"
                 "  update / recv, per round     %6.2f median     (target: at most 1.5)\n"
                 "                               %6.2f min, %.2f lower quartile, %.2f upper quartile, %.2f max\n",
                 InterleavedRounds::rounds, InterleavedRounds::callsPerRound,
                 InterleavedRounds::quantile (interleaved.updateSeconds, 0.5) * 1e6,
                 InterleavedRounds::quantile (interleaved.recvSeconds, 0.5) * 1e6,
                 InterleavedRounds::quantile (r, 0.5), InterleavedRounds::quantile (r, 0.0),
                 InterleavedRounds::quantile (r, 0.25), InterleavedRounds::quantile (r, 0.75),
                 InterleavedRounds::quantile (r, 1.0));

    return 0;
}
