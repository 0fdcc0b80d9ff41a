#include <benchmark/benchmark.h>
#include <cstdlib>
#include "AllocationCounter.h"
#include "AudioSetup.h"
#include "LtcJackServer.h"
#include "MainComponent.h"

/** Reaches the settings panel, as the selector's own code does. */
struct DeviceSelectorTestAccess
{
    static AudioDeviceSettingsPanel& panel (VykAudioDeviceSelectorComponent& s)     { return *s.settingsPanel; }
};

namespace
{
    /** A JACK server of its own with a two-port LTC player, which JUCE's JACK back-end uses
        for as long as this lives, and a home folder of its own for the program's files. */
    struct JackWithPlayer
    {
        JackWithPlayer()
        {
            setenv ("JACK_DEFAULT_SERVER", server.getName().toRawUTF8(), 1);
            setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            home.createDirectory();
            playing = server.startPlayer ("ltcplayer", 25, { 10, 0, 0, 0 }, 2);
        }

        ~JackWithPlayer()
        {
            unsetenv ("JACK_DEFAULT_SERVER");
            home.deleteRecursively();
        }

        /** Opens the player, both ports, on the manager as the Audio page would. */
        bool openPlayer (juce::AudioDeviceManager& manager) const
        {
            if (! playing || manager.initialise (256, 0, nullptr, true).isNotEmpty())
                return false;

            auto setup = manager.getAudioDeviceSetup();
            setup.inputDeviceName = "ltcplayer";
            setup.useDefaultInputChannels = true;
            return manager.setAudioDeviceSetup (setup, true).isEmpty() && manager.getCurrentAudioDevice() != nullptr;
        }

        LtcJackServer server;
        juce::File home { juce::File::createTempFile ("home") };
        bool playing = false;
    };

    void reportAllocations (benchmark::State& state, std::uint64_t before)
    {
        state.counters["allocs/pass"] = benchmark::Counter ((double) (allocationCount() - before),
                                                            benchmark::Counter::kAvgIterations);
    }

    /** One rebuild of the Audio page with the player open: the selector's own, once a second
        (the panel stays), or the panel's, on each change broadcast of the manager. */
    void updatePass (benchmark::State& state, bool panel)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        JackWithPlayer jack;
        juce::AudioDeviceManager manager;

        if (! jack.openPlayer (manager))
        {
            state.SkipWithError ("no JACK player to open");
            return;
        }

        {
            AudioSetup page (manager);
            page.setBounds (0, 0, 500, 400);
            auto& selector = *page.selector;
            auto& settingsPanel = DeviceSelectorTestAccess::panel (selector);
            const auto before = allocationCount();

            for (auto _ : state)
            {
                if (panel)
                    settingsPanel.updateAllControls();
                else
                    selector.updateAllControls();
            }

            reportAllocations (state, before);
        }

        manager.closeAudioDevice();
    }

    /** The clock window's content, counting the passes of its main loop. */
    struct CountingClock  : public MainComponent
    {
        void timerCallback() override
        {
            ++ticks;
            MainComponent::timerCallback();
        }

        int ticks = 0;
    };

    /** Main-loop passes a second over two seconds of the program's message loop, with the
        preferences window never shown, shown on the Audio page, or shown and hidden again. */
    void tickRate (benchmark::State& state, int showings)
    {
        // JUCE installs its X error handlers only in a standalone application, and without
        // them the first harmless X error of a window under Xvfb ends the process.
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
        juce::ScopedJuceInitialiser_GUI juce;
        JackWithPlayer jack;
        auto clock = std::make_unique<CountingClock>();

        for (int i = 0; i < showings; ++i)
            clock->perform (juce::ApplicationCommandTarget::InvocationInfo (MainComponent::showPreferences));

        double rate = 0.0;

        for (auto _ : state)
        {
            clock->ticks = 0;
            const auto start = juce::Time::getMillisecondCounterHiRes();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2000);
            rate = clock->ticks * 1000.0 / (juce::Time::getMillisecondCounterHiRes() - start);
        }

        state.counters["ticks/s"] = rate;
        clock = nullptr;
    }
}

static void BM_SelectorUpdatePass (benchmark::State& state)     { updatePass (state, false); }
static void BM_PanelUpdatePass (benchmark::State& state)        { updatePass (state, true); }
static void BM_TickRatePreferencesNeverShown (benchmark::State& state)    { tickRate (state, 0); }
static void BM_TickRatePreferencesShown (benchmark::State& state)         { tickRate (state, 1); }
static void BM_TickRatePreferencesHiddenAgain (benchmark::State& state)   { tickRate (state, 2); }

BENCHMARK (BM_SelectorUpdatePass)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PanelUpdatePass)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TickRatePreferencesNeverShown)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TickRatePreferencesShown)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TickRatePreferencesHiddenAgain)->Iterations (1)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
