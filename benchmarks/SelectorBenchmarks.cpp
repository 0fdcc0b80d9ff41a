// The Audio page and the main loop as the program runs them: the clock in its window on the
// desktop, following an LTC player on a JACK server of the benchmark's own that a saved device
// setup opens, as an earlier run leaves it, with the real message loop running throughout.
// The Audio page's rebuilds are timed one a second, each after a second of that loop, with the
// preferences window on screen on that page; the main loop's ticks are counted beside the
// preferences window never shown, shown, and shown and hidden again.

#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include "AllocationCounter.h"
#include "LtcJackServer.h"
#include "MainComponent.h"
#include "MessageLoop.h"
#include "Palette.h"
#include "StateFiles.h"

/** Reaches the clock's state, as its own handlers see it. */
struct MainComponentTestAccess
{
    static int displayState (MainComponent& c)                          { return c.displayState; }
    static juce::AudioDeviceManager& deviceManager (MainComponent& c)   { return c.deviceManager; }
    static PreferencesWindow& preferencesWindow (MainComponent& c)      { return *c.preferencesWindow; }
};

/** Calls the selector and its panel as their timer and the manager's broadcast do. */
struct DeviceSelectorTestAccess
{
    static AudioDeviceSettingsPanel* panel (VykAudioDeviceSelectorComponent& s)     { return s.settingsPanel.get(); }
    static void stopTimer (VykAudioDeviceSelectorComponent& s)                      { s.stopTimer(); }
    static void timerCallback (VykAudioDeviceSelectorComponent& s)                  { s.timerCallback(); }

    static void changeListenerCallback (AudioDeviceSettingsPanel& p, juce::AudioDeviceManager& m)
    {
        p.changeListenerCallback (&m);
    }
};

namespace
{
    using Clock = std::chrono::steady_clock;

    constexpr int sampleRate = 48000;
    constexpr int startTimeoutMs = 10000;
    const juce::String playerName ("ltcplayer");

    double secondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    //==============================================================================
    /** A JACK server of its own with a two-port LTC player, which JUCE's JACK back-end uses
        for as long as this lives, and a home folder of its own holding what an earlier run
        left: the device setup on the player's two ports and the LTC source on the first.
    */
    class EarlierRun
    {
    public:
        EarlierRun()
        {
            if (const auto* userHomePath = std::getenv ("HOME"))
                userHome = juce::String (userHomePath);

            setenv ("JACK_DEFAULT_SERVER", server.getName().toRawUTF8(), 1);
            setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            playing = server.isRunning() && server.startPlayer (playerName, 25, { 10, 0, 0, 0 }, 2);
        }

        ~EarlierRun()
        {
            unsetenv ("JACK_DEFAULT_SERVER");

            if (userHome.has_value())
                setenv ("HOME", userHome->toRawUTF8(), 1);
            else
                unsetenv ("HOME");

            home.deleteRecursively();
        }

        /** Writes the files into the data folder; false when the player or a file is missing. */
        bool write() const
        {
            if (! playing)
                return false;

            StateFiles::createDataFolders();

            // As juce::AudioDeviceManager::createStateXml writes a JACK input chosen on its own.
            juce::XmlElement setup ("DEVICESETUP");
            setup.setAttribute ("deviceType", "JACK");
            setup.setAttribute ("audioOutputDeviceName", juce::String());
            setup.setAttribute ("audioInputDeviceName", playerName);
            setup.setAttribute ("audioDeviceRate", (double) sampleRate);
            setup.setAttribute ("audioDeviceInChans", "11");

            juce::XmlElement state ("Config");
            state.setAttribute ("prefinputchannel", 0);
            state.setAttribute ("prefmidi", juce::String());
            state.setAttribute ("preroll", 10);
            state.setAttribute ("afterroll", 10);
            state.setAttribute ("network", juce::String());
            state.setAttribute ("clock", ClockMode::hhmmssms);
            state.setAttribute ("inputmode", InputMode::ltc);

            return setup.writeTo (StateFiles::deviceSetupFile()) && state.writeTo (StateFiles::stateFile());
        }

    private:
        LtcJackServer server { sampleRate, 1024 };
        juce::File home { juce::File::createTempFile ("home") };
        std::optional<juce::String> userHome;
        bool playing = false;
    };

    //==============================================================================
    /** The clock window's content, counting the passes of its main loop and the longest
        time between two of them. */
    class CountingClock  : public MainComponent
    {
    public:
        void timerCallback() override
        {
            const auto now = Clock::now();
            longestGap = std::max (longestGap, std::chrono::duration<double> (now - lastTick).count());
            lastTick = now;
            ++ticks;
            MainComponent::timerCallback();
        }

        void restartCount()
        {
            ticks = 0;
            longestGap = 0.0;
            lastTick = Clock::now();
        }

        int ticks = 0;
        double longestGap = 0.0;

    private:
        Clock::time_point lastTick = Clock::now();
    };

    /** The clock window as the program builds it: a document window with a native title bar,
        the menu bar inside it above the clock, the command's key heard on the window, on the
        desktop and visible, in the middle of the screen. */
    class ClockWindow  : public juce::DocumentWindow
    {
    public:
        ClockWindow()
            : DocumentWindow ("Orlix", Palette::background, DocumentWindow::allButtons)
        {
            removeFromDesktop();
            setUsingNativeTitleBar (true);
            addToDesktop();

            auto content = std::make_unique<CountingClock>();
            clock = content.get();
            addKeyListener (clock->getKeyMappings());

           #if ! JUCE_MAC
            setMenuBar (clock->getMenuBarModel(), menuBarHeight);
           #endif

            setContentOwned (content.release(), true);
            setResizable (false, false);
            centreWithSize (getWidth(), getHeight());
            setVisible (true);
        }

        ~ClockWindow() override
        {
            removeKeyListener (clock->getKeyMappings());
            setMenuBar (nullptr);
            clearContentComponent();
        }

        void closeButtonPressed() override {}

        CountingClock* clock = nullptr;

    private:
        static constexpr int menuBarHeight = 24;

        JUCE_DECLARE_NON_COPYABLE (ClockWindow)
    };

    //==============================================================================
    /** The program on the test display, from the files of an earlier run. */
    class RunningProgram
    {
    public:
        RunningProgram()
        {
            // JUCE installs its X error handlers only in a standalone application, and without
            // them the first harmless X error of a window under Xvfb ends the process.
            juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
        }

        /** Opens the clock window and waits until the clock follows the player; on failure,
            skips the benchmark with the reason and returns false. */
        bool start (benchmark::State& state)
        {
            if (! earlierRun.write())
                return fail (state, "no JACK player, or its files could not be written");

            window = std::make_unique<ClockWindow>();

            if (! runLoopUntil ([this] { return window->isShowing(); }, startTimeoutMs, 10))
                return fail (state, "the clock window did not show");

            auto* device = deviceManager().getCurrentAudioDevice();

            if (device == nullptr || device->getName() != playerName || deviceManager().getCurrentAudioDeviceType() != "JACK")
                return fail (state, "the saved setup did not open the JACK player");

            if (! runLoopUntil ([this] { return Access::displayState (clock()) == DisplayState::freeRunning; }, startTimeoutMs, 10))
                return fail (state, "the clock did not follow the player");

            return true;
        }

        /** The preferences command, as its key or menu item gives it; waits until the window
            shows or has gone. */
        bool togglePreferences (benchmark::State& state)
        {
            const bool wasVisible = preferencesWindow().isVisible();
            clock().perform (juce::ApplicationCommandTarget::InvocationInfo (MainComponent::showPreferences));

            if (! runLoopUntil ([&] { return preferencesWindow().isShowing() != wasVisible; }, startTimeoutMs, 10))
                return fail (state, wasVisible ? "the preferences window did not hide" : "the preferences window did not show");

            // The first full paint, as the user waits for it before doing anything.
            runLoopFor (200);
            return true;
        }

        CountingClock& clock()                          { return *window->clock; }
        juce::AudioDeviceManager& deviceManager()       { return Access::deviceManager (clock()); }
        PreferencesWindow& preferencesWindow()          { return Access::preferencesWindow (clock()); }

    private:
        using Access = MainComponentTestAccess;

        static bool fail (benchmark::State& state, const char* reason)
        {
            state.SkipWithError (reason);
            return false;
        }

        juce::ScopedJuceInitialiser_GUI juce;
        EarlierRun earlierRun;
        std::unique_ptr<ClockWindow> window;
    };

    //==============================================================================
    void reportSpread (benchmark::State& state, std::vector<double>& durations)
    {
        if (durations.empty())
            return;

        std::sort (durations.begin(), durations.end());
        state.counters["median_us"] = durations[(durations.size() - 1) / 2] * 1e6;
        state.counters["max_us"] = durations.back() * 1e6;
    }

    enum class Rebuild
    {
        selector,   // the selector's own, once a second from its timer (the panel stays)
        panel       // the settings panel's, on each change broadcast of the manager
    };

    /** Rebuilds of the Audio page on screen, a second apart with the message loop running
        between them, each timed as its timer or the manager's broadcast calls it. */
    void rebuildPasses (benchmark::State& state, Rebuild rebuild)
    {
        RunningProgram program;

        if (! program.start (state) || ! program.togglePreferences (state))
            return;

        auto& page = *program.preferencesWindow().preferences->audioSetup;
        auto& selector = *page.selector;
        auto* panel = DeviceSelectorTestAccess::panel (selector);

        if (! page.isShowing() || panel == nullptr || ! panel->isShowing())
        {
            state.SkipWithError ("the Audio page with its settings panel is not on screen");
            return;
        }

        // The benchmark makes the selector's passes itself, a second apart as its timer does.
        if (rebuild == Rebuild::selector)
            DeviceSelectorTestAccess::stopTimer (selector);

        std::vector<double> durations;
        std::uint64_t allocations = 0;

        for (auto _ : state)
        {
            runLoopFor (1000);

            const auto allocationsBefore = threadAllocationCount();
            const auto start = Clock::now();

            if (rebuild == Rebuild::selector)
                DeviceSelectorTestAccess::timerCallback (selector);
            else
                DeviceSelectorTestAccess::changeListenerCallback (*panel, program.deviceManager());

            durations.push_back (secondsSince (start));
            state.SetIterationTime (durations.back());
            allocations += threadAllocationCount() - allocationsBefore;
        }

        state.counters["allocs/pass"] = (double) allocations / (double) state.iterations();
        reportSpread (state, durations);
    }

    /** The main loop's passes a second, and the longest time between two, over three seconds
        of the program's message loop, with the preferences window never shown, shown on the
        Audio page, or shown and hidden again. */
    void tickRate (benchmark::State& state, int showings)
    {
        RunningProgram program;

        if (! program.start (state))
            return;

        for (int i = 0; i < showings; ++i)
            if (! program.togglePreferences (state))
                return;

        auto& clock = program.clock();

        for (auto _ : state)
        {
            clock.restartCount();
            const auto start = Clock::now();
            runLoopFor (3000);
            state.counters["ticks/s"] = clock.ticks / secondsSince (start);
            state.counters["max_gap_ms"] = clock.longestGap * 1e3;
        }
    }
}

namespace
{
    constexpr int rebuildPassCount = 15;
}

static void BM_SelectorUpdatePass (benchmark::State& state)               { rebuildPasses (state, Rebuild::selector); }
static void BM_PanelUpdatePass (benchmark::State& state)                  { rebuildPasses (state, Rebuild::panel); }
static void BM_TickRatePreferencesNeverShown (benchmark::State& state)    { tickRate (state, 0); }
static void BM_TickRatePreferencesShown (benchmark::State& state)         { tickRate (state, 1); }
static void BM_TickRatePreferencesHiddenAgain (benchmark::State& state)   { tickRate (state, 2); }

BENCHMARK (BM_SelectorUpdatePass)->UseManualTime()->Iterations (rebuildPassCount)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PanelUpdatePass)->UseManualTime()->Iterations (rebuildPassCount)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TickRatePreferencesNeverShown)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TickRatePreferencesShown)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TickRatePreferencesHiddenAgain)->Iterations (1)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
