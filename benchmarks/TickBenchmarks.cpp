#include <benchmark/benchmark.h>
#include "AllocationCounter.h"
#include "MainComponent.h"
#include <cstdlib>

/** Sets the main loop's state as a lock would leave it. */
struct MainComponentTestAccess
{
    static Roller& roller (MainComponent& c)    { return *c.roller; }
};

namespace
{
    void reportAllocations (benchmark::State& state, std::uint64_t before)
    {
        state.counters["allocs/pass"] = benchmark::Counter ((double) (allocationCount() - before),
                                                            benchmark::Counter::kAvgIterations);
    }

    /** A Roller on the LTC source that stays locked: its post-roll never runs out. */
    void holdLocked (Roller& roller)
    {
        roller.inputMode = InputMode::ltc;
        roller.locked = true;
        roller.postRoll = std::numeric_limits<int>::max();
    }

    void rollerUpdate (benchmark::State& state, bool locked)
    {
        juce::AudioDeviceManager deviceManager;
        Roller roller (deviceManager);

        if (locked)
            holdLocked (roller);
        else
            roller.inputMode = InputMode::ltc;

        int reference = 1000;
        const auto before = allocationCount();

        for (auto _ : state)
        {
            roller.update (locked ? ++reference : -1);
            benchmark::DoNotOptimize (roller.locked);
        }

        reportAllocations (state, before);
        deviceManager.removeAudioCallback (&roller.ltcReceiver);
    }

    void timerCallbackPass (benchmark::State& state, bool freeRunning)
    {
        MainComponent component;
        component.stopTimer();

        if (freeRunning)
            holdLocked (MainComponentTestAccess::roller (component));

        component.timerCallback();   // the first pass leaves the frozen state
        const auto before = allocationCount();

        for (auto _ : state)
            component.timerCallback();

        reportAllocations (state, before);
    }
}

static void BM_RollerUpdateFrozen (benchmark::State& state)       { rollerUpdate (state, false); }
static void BM_RollerUpdateLocked (benchmark::State& state)       { rollerUpdate (state, true); }
static void BM_TimerCallbackFrozen (benchmark::State& state)      { timerCallbackPass (state, false); }
static void BM_TimerCallbackFreeRunning (benchmark::State& state) { timerCallbackPass (state, true); }

BENCHMARK (BM_RollerUpdateFrozen);
BENCHMARK (BM_RollerUpdateLocked);
BENCHMARK (BM_TimerCallbackFrozen);
BENCHMARK (BM_TimerCallbackFreeRunning);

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
