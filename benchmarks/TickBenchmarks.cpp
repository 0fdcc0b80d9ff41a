// The main loop's pass (MainComponent::timerCallback) with each source as it runs in the
// program: passes about 1 ms apart with the message loop run between them, so that the
// clock's text changes as often per pass as it does in the program. Then the longest of
// 10,000 passes back to back, autosaves included.

#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include "AllocationCounter.h"
#include "ArtNetPackets.h"
#include "LockCounter.h"
#include "LtcSignal.h"
#include "LtcTestDevice.h"
#include "MainComponent.h"
#include "StateFiles.h"

/** Reaches the main loop's state, as the component's own handlers see it. */
struct MainComponentTestAccess
{
    static Roller& roller (MainComponent& c)            { return *c.roller; }
    static int displayState (MainComponent& c)          { return c.displayState; }
    static int autosaveTick (MainComponent& c)          { return c.autosaveTick; }

    /** Clicks the source's button on, or the lit one off for InputMode::none. */
    static void selectSource (MainComponent& c, int source)
    {
        auto* button = source == InputMode::none ? c.sourceButton (c.inputMode) : c.sourceButton (source);

        if (button == nullptr)
            return;

        button->setToggleState (source != InputMode::none, juce::dontSendNotification);
        c.buttonClicked (button);
    }
};

using Access = MainComponentTestAccess;

namespace
{
    using Clock = std::chrono::steady_clock;

    double secondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    /** Runs the message loop for about a millisecond: what the program does between passes. */
    void runMessageLoopBriefly()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    /** The clock window's content with its own timer stopped, so that the benchmark drives
        the passes, made from no state file at all. */
    std::unique_ptr<MainComponent> makeClock()
    {
        StateFiles::stateFile().deleteFile();
        auto clock = std::make_unique<MainComponent>();
        clock->stopTimer();

        // Lets the lists' asynchronous selections arrive, as they do before the first tick.
        for (int i = 0; i < 20; ++i)
            runMessageLoopBriefly();

        return clock;
    }

    //==============================================================================
    /** 25 fps LTC at 48 kHz handed to the Roller's decoder in 512-sample buffers as fast as
        an audio device would deliver them, on the calling thread, outside the timing. The
        stream starts a little before the feed, so that a warm-up can let the clock lock.
    */
    class LtcFeed
    {
    public:
        explicit LtcFeed (LtcReceiver& r)  : receiver (r)
        {
            receiver.audioDeviceAboutToStart (&device);
        }

        /** Delivers the next buffer if it is due; false when none was. */
        bool deliverDueBuffer()
        {
            const auto due = (std::int64_t) ((secondsSince (start) + leadSeconds) * sampleRate);

            if (delivered + bufferSize > due)
                return false;

            signal.render (buffer.data(), bufferSize);
            const float* channels[] = { buffer.data() };
            receiver.audioDeviceIOCallbackWithContext (channels, 1, nullptr, 0, bufferSize, {});
            delivered += bufferSize;
            return true;
        }

        void deliverDueBuffers()
        {
            while (deliverDueBuffer()) {}
        }

    private:
        static constexpr double sampleRate = 48000;
        static constexpr int bufferSize = 512;
        static constexpr double leadSeconds = 3;    // the decoder learns the rate at the first frame 0

        LtcReceiver& receiver;
        LtcTestDevice device { sampleRate };
        LtcSignal signal { sampleRate, 25, { 10, 0, 0, 0 }, 0.5f };
        std::vector<float> buffer = std::vector<float> (bufferSize);
        Clock::time_point start = Clock::now();
        std::int64_t delivered = 0;
    };

    /** Passes with a buffer of the stream before each, until the clock runs or the stream's
        lead is used up. */
    bool lockOnto (MainComponent& clock, LtcFeed& ltc)
    {
        while (ltc.deliverDueBuffer())
        {
            clock.timerCallback();

            if (Access::displayState (clock) == DisplayState::freeRunning)
                return true;
        }

        return false;
    }

    /** One ArtTimeCode packet before every pass, each a frame on from the last, from a real
        socket to the receiver's address on the loopback interface. */
    class ArtNetFeed
    {
    public:
        void sendNext()
        {
            const auto datagram = RunningEbuStream::packet (frameIndex++).datagram();
            socket.write ("127.0.0.1", ArtTimecodeReceiver::port, datagram.data(), (int) datagram.size());
        }

    private:
        juce::DatagramSocket socket;
        int frameIndex = 0;
    };

    //==============================================================================
    enum class Setting
    {
        noSource,
        ltc,
        artNetIdle,
        artNetPacketEachPass,
        ltcOnScreen
    };

    /** Puts the clock on a window of its own on the desktop and waits until it shows. */
    bool showOnScreen (MainComponent& clock)
    {
        clock.addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowAppearsOnTaskbar);
        clock.setVisible (true);

        for (int i = 0; i < 500 && ! clock.isShowing(); ++i)
            runMessageLoopBriefly();

        // A first full paint, so the timed passes repaint only what a tick changes.
        for (int i = 0; i < 100; ++i)
            runMessageLoopBriefly();

        return clock.isShowing() && clock.getPeer() != nullptr;
    }

    /** The pass's duration at the given fraction of the sorted durations. */
    double quantile (const std::vector<double>& sorted, double fraction)
    {
        const auto index = (size_t) std::ceil (fraction * (double) sorted.size()) - 1;
        return sorted[std::min (index, sorted.size() - 1)];
    }

    /** The median, 99.9th percentile and longest of the passes' durations, in microseconds. */
    void reportSpread (benchmark::State& state, std::vector<double>& durations)
    {
        if (durations.empty())
            return;

        std::sort (durations.begin(), durations.end());
        state.counters["median_us"] = quantile (durations, 0.5) * 1e6;
        state.counters["p99.9_us"] = quantile (durations, 0.999) * 1e6;
        state.counters["max_us"] = durations.back() * 1e6;
    }

    /** Spaced: the message loop runs for about 1 ms between passes, as in the program, where
        each pass starts with cold caches. Back to back: nothing between them, the way a
        single call (the plain recv beside the Art-Net receiver) is timed. */
    enum class Spacing { spaced, backToBack };

    void tickPasses (benchmark::State& state, Setting setting, Spacing spacing = Spacing::spaced)
    {
        auto clock = makeClock();
        auto& roller = Access::roller (*clock);
        std::unique_ptr<LtcFeed> ltc;
        std::unique_ptr<ArtNetFeed> artNet;
        const bool onScreen = setting == Setting::ltcOnScreen;

        if (onScreen && ! showOnScreen (*clock))
        {
            state.SkipWithError ("the clock window did not show");
            return;
        }

        switch (setting)
        {
            case Setting::noSource:
                Access::selectSource (*clock, InputMode::none);
                break;

            case Setting::ltc:
            case Setting::ltcOnScreen:
                Access::selectSource (*clock, InputMode::ltc);
                ltc = std::make_unique<LtcFeed> (roller.ltcReceiver);

                if (! lockOnto (*clock, *ltc))
                {
                    state.SkipWithError ("the clock did not lock onto the LTC");
                    return;
                }

                break;

            case Setting::artNetPacketEachPass:
                artNet = std::make_unique<ArtNetFeed>();
                [[fallthrough]];
            case Setting::artNetIdle:
                roller.artReceiver.setIpReceive ("127.0.0.1");
                Access::selectSource (*clock, InputMode::artNet);
                break;
        }

        std::uint64_t allocations = 0, locks = 0;
        int freeRunningPasses = 0, acceptedPackets = 0;
        std::vector<double> durations;
        durations.reserve ((size_t) state.max_iterations);

        for (auto _ : state)
        {
            if (spacing == Spacing::spaced)
                runMessageLoopBriefly();

            if (ltc != nullptr)
                ltc->deliverDueBuffers();

            if (artNet != nullptr)
                artNet->sendNext();

            const auto lastPacket = roller.artReceiver.lastUpdate;
            const auto allocationsBefore = threadAllocationCount();
            const auto locksBefore = threadLockCount();
            const auto start = Clock::now();

            clock->timerCallback();

            // The repaint that the pass asked for, done now rather than by the next message.
            if (onScreen)
                clock->getPeer()->performAnyPendingRepaintsNow();

            durations.push_back (secondsSince (start));
            state.SetIterationTime (durations.back());
            allocations += threadAllocationCount() - allocationsBefore;
            locks += threadLockCount() - locksBefore;
            freeRunningPasses += Access::displayState (*clock) == DisplayState::freeRunning ? 1 : 0;
            acceptedPackets += artNet != nullptr && roller.artReceiver.lastUpdate != lastPacket ? 1 : 0;
        }

        const auto passes = (double) state.iterations();
        state.counters["allocs/pass"] = (double) allocations / passes;
        state.counters["locks/pass"] = (double) locks / passes;
        state.counters["free_running"] = freeRunningPasses / passes;
        reportSpread (state, durations);

        if (artNet != nullptr)
            state.counters["accepted"] = acceptedPackets / passes;
    }

    //==============================================================================
    /** Roller::update alone on the LTC source, frozen or held locked (its post-roll never
        runs out), back to back. */
    void rollerUpdate (benchmark::State& state, bool locked)
    {
        juce::AudioDeviceManager deviceManager;
        Roller roller (deviceManager);
        roller.inputMode = InputMode::ltc;

        if (locked)
        {
            roller.locked = true;
            roller.postRoll = std::numeric_limits<int>::max();
        }

        int reference = 1000;
        const auto before = threadAllocationCount();

        for (auto _ : state)
        {
            roller.update (locked ? ++reference : -1);
            benchmark::DoNotOptimize (roller.locked);
        }

        state.counters["allocs/pass"] = benchmark::Counter ((double) (threadAllocationCount() - before),
                                                            benchmark::Counter::kAvgIterations);
        deviceManager.removeAudioCallback (&roller.ltcReceiver);
    }

    //==============================================================================
    constexpr int longTickPasses = 10000;
    constexpr int autosaveInterval = 1001;

    /** The pre-roll that the state file holds, or -1 when it holds none. */
    int savedPreRoll()
    {
        const auto state = juce::parseXML (StateFiles::stateFile());
        return state != nullptr ? state->getIntAttribute ("preroll", -1) : -1;
    }

    /** 10,000 passes back to back, so about nine autosaves, with the pre-roll changed half
        way between them so that each one writes a new state. */
    void longestTickWithAutosaves (benchmark::State& state)
    {
        auto clock = makeClock();
        auto& roller = Access::roller (*clock);
        std::vector<double> durations ((size_t) longTickPasses);
        int autosaves = 0, preRollAtLastAutosave = -1;

        for (auto _ : state)
        {
            for (int i = 0; i < longTickPasses; ++i)
            {
                if (i % autosaveInterval == autosaveInterval / 2)
                    roller.preRoll = roller.preRoll == 10 ? 20 : 10;

                const auto start = Clock::now();
                clock->timerCallback();
                durations[(size_t) i] = secondsSince (start);

                if (Access::autosaveTick (*clock) == 0)
                {
                    ++autosaves;
                    preRollAtLastAutosave = roller.preRoll;
                }
            }

            state.SetIterationTime (*std::max_element (durations.begin(), durations.end()));
        }

        // A save that another thread finishes has a few seconds to arrive.
        for (int i = 0; i < 3000 && savedPreRoll() != preRollAtLastAutosave; ++i)
            runMessageLoopBriefly();

        if (autosaves < 8)
            state.SkipWithError ("fewer than 8 autosaves");
        else if (savedPreRoll() != preRollAtLastAutosave)
            state.SkipWithError ("the state file does not hold the state of the last autosave");

        reportSpread (state, durations);
        state.counters["autosaves"] = autosaves;
    }
}

static void BM_RollerUpdateFrozen (benchmark::State& state)         { rollerUpdate (state, false); }
static void BM_RollerUpdateLocked (benchmark::State& state)         { rollerUpdate (state, true); }
BENCHMARK (BM_RollerUpdateFrozen);
BENCHMARK (BM_RollerUpdateLocked);

static void BM_TickNoSource (benchmark::State& state)               { tickPasses (state, Setting::noSource); }
static void BM_TickLtc (benchmark::State& state)                    { tickPasses (state, Setting::ltc); }
static void BM_TickArtNetIdle (benchmark::State& state)             { tickPasses (state, Setting::artNetIdle); }
static void BM_TickArtNetPacketEachPass (benchmark::State& state)   { tickPasses (state, Setting::artNetPacketEachPass); }
static void BM_TickLtcOnScreen (benchmark::State& state)            { tickPasses (state, Setting::ltcOnScreen); }
static void BM_TickNoSourceBackToBack (benchmark::State& state)     { tickPasses (state, Setting::noSource, Spacing::backToBack); }
static void BM_TickArtNetIdleBackToBack (benchmark::State& state)   { tickPasses (state, Setting::artNetIdle, Spacing::backToBack); }

// A thousand passes each, about a second.
BENCHMARK (BM_TickNoSource)->Iterations (1000)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TickLtc)->Iterations (1000)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TickArtNetIdle)->Iterations (1000)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TickArtNetPacketEachPass)->Iterations (1000)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TickLtcOnScreen)->Iterations (1000)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TickNoSourceBackToBack)->Iterations (10000)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TickArtNetIdleBackToBack)->Iterations (10000)->UseManualTime()->Unit (benchmark::kMicrosecond);

// Its time is the longest pass.
static void BM_LongestTickWithAutosaves (benchmark::State& state)   { longestTickWithAutosaves (state); }
BENCHMARK (BM_LongestTickWithAutosaves)->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    // The clock window writes its state files under HOME: here into a folder of its own.
    auto home = juce::File::createTempFile ("-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    // As in the tests: JUCE's X error handlers come with a standalone application, and the
    // preferences window that the clock window makes lives on the desktop.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::RunSpecifiedBenchmarks();
    }

    benchmark::Shutdown();
    home.deleteRecursively();
    return 0;
}
