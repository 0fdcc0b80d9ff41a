/*
 * Tests the command that shows and hides the preferences window from MainComponent, the window's
 * placement and remembered page, the clock-mode buttons on its View page, the reading of a saved
 * clock mode at start, and the order of destruction at shutdown. The fixture shows a fresh
 * component, with its timer stopped, as the non-owned content of a window on the screen. quit
 * destroys both, and start builds them anew, so one test can restart the component several times.
 * Probes listen to the preferences window, and a device type added to the device manager records
 * when each one is destroyed.
 */
#include <gtest/gtest.h>
#include "MainComponentTestAccess.h"
#include "MessageLoop.h"
#include "TemporaryHome.h"

namespace
{
    /** The clock content in a window of its own on the screen, as the program shows it;
        its timer is stopped, so ticks come by hand. */
    struct PreferencesCommand  : public testing::Test
    {
        PreferencesCommand()
        {
            start();
        }

        void start()
        {
            component = std::make_unique<MainComponent>();
            component->stopTimer();
            window = std::make_unique<juce::DocumentWindow> ("clock", juce::Colours::black, 0);
            // Non-owned content: the window does not delete the component, so quit has to free
            // both.
            window->setContentNonOwned (component.get(), true);
            window->setTopLeftPosition (130, 70);
            window->setVisible (true);
            // Lets the window appear, so the component's screen bounds are current before a test
            // reads them.
            runLoopFor (20);
        }

        void quit()
        {
            // The window goes first because it still holds the non-owned component; freed in the
            // other order, it would point at a deleted component while it is torn down.
            window = nullptr;
            component = nullptr;
        }

        bool invoke()
        {
            // Runs the show-preferences command as a menu item or key would; the result says
            // whether the component handled the command.
            return component->perform (juce::ApplicationCommandTarget::InvocationInfo (MainComponent::showPreferences));
        }

        PreferencesWindow& preferences()    { return Access::preferencesWindow (*component); }
        View& view()                        { return Access::view (*component); }

        /** The lit clock-mode buttons, by their texts. */
        juce::String litModes()
        {
            juce::StringArray lit;

            for (auto* button : { &view().hhmmssmsButton, &view().hhmmssButton })
                if (button->getToggleState())
                    lit.add (button->getButtonText());

            // Joined with commas, so a result equal to one button's text means exactly that button
            // is lit; none lit gives an empty string, and both lit give two texts.
            return lit.joinIntoString (",");
        }

        juce::Point<int> clockCentre()      { return component->getScreenBounds().getCentre(); }

        TemporaryHome home;
        std::unique_ptr<MainComponent> component;
        std::unique_ptr<juce::DocumentWindow> window;
    };
}

//==============================================================================
TEST_F (PreferencesCommand, ShowsTheHiddenWindowCentredOnTheClockWhereverItIsAndHidesTheShownOne)
{
    ASSERT_FALSE (preferences().isVisible());
    EXPECT_EQ (preferences().getName(), "Preferences");

    EXPECT_TRUE (invoke());
    EXPECT_TRUE (preferences().isVisible());
    EXPECT_EQ (preferences().getWidth(), 600);
    EXPECT_EQ (preferences().getHeight(), 400);
    EXPECT_EQ (preferences().getBounds().getCentre(), clockCentre());

    EXPECT_TRUE (invoke());
    EXPECT_FALSE (preferences().isVisible());

    // Placed anew at every showing.
    window->setTopLeftPosition (311, 157);
    runLoopFor (20);
    EXPECT_TRUE (invoke());
    EXPECT_EQ (preferences().getBounds().getCentre(), clockCentre());

    // Any other command is not this component's.
    EXPECT_FALSE (component->perform (juce::ApplicationCommandTarget::InvocationInfo (2)));
    EXPECT_TRUE (preferences().isVisible());
}

namespace
{
    /** Notes where a window stands at each moment it becomes visible. */
    struct ShowingProbe  : public juce::ComponentListener
    {
        explicit ShowingProbe (juce::Component& c)  : component (c)     { component.addComponentListener (this); }
        ~ShowingProbe() override                                        { component.removeComponentListener (this); }

        void componentVisibilityChanged (juce::Component& c) override
        {
            // Only showings are recorded, so each entry is the bounds at the moment the window
            // became visible, before any later move.
            if (c.isVisible())
                shownAt.add (c.getBounds());
        }

        juce::Component& component;
        juce::Array<juce::Rectangle<int>> shownAt;
    };
}

// Shown first and placed after, the window would appear where it last stood (or in the
// corner), and only then jump onto the clock.
TEST_F (PreferencesCommand, TheWindowIsCentredOnTheClockBeforeItIsShown)
{
    ShowingProbe probe (preferences());

    for (const auto clockPlace : { juce::Point<int> (130, 70), juce::Point<int> (311, 157), juce::Point<int> (320, 240) })
    {
        window->setTopLeftPosition (clockPlace);
        runLoopFor (20);

        ASSERT_TRUE (invoke());
        ASSERT_TRUE (preferences().isVisible());
        ASSERT_FALSE (probe.shownAt.isEmpty());
        EXPECT_EQ (probe.shownAt.getLast().getCentre(), clockCentre())
            << "shown at " << probe.shownAt.getLast().toString() << " with the clock at " << clockPlace.toString();

        ASSERT_TRUE (invoke());
        ASSERT_FALSE (preferences().isVisible());
    }

    // One entry per showing: an extra entry would mean the window became visible more than once
    // for a single command.
    EXPECT_EQ (probe.shownAt.size(), 3);
}

TEST_F (PreferencesCommand, ClosingTheWindowHidesItAndTheNextShowingHasTheSamePage)
{
    invoke();
    auto& content = *preferences().preferences;
    click (content.viewButton);
    ASSERT_TRUE (content.view.isVisible());

    // The close button hides the window without destroying it, so the same content, still on the
    // View page, comes back at the next invoke.
    preferences().closeButtonPressed();
    EXPECT_FALSE (preferences().isVisible());

    invoke();
    EXPECT_TRUE (preferences().isVisible());
    EXPECT_TRUE (content.viewButton.getToggleState());
    EXPECT_FALSE (content.audioButton.getToggleState());
    EXPECT_TRUE (content.view.isVisible());
    EXPECT_FALSE (content.audioSetup->isVisible());
}

//==============================================================================
TEST_F (PreferencesCommand, TheClockModePairAlwaysHasOneLitButtonAndItNamesTheMode)
{
    struct Step { const char* click; const char* lit; int mode; };

    // Clicking the lit button keeps it lit, and every click leaves exactly one button lit, with
    // the clock mode matching it.
    const Step steps[] {
        { "hh:mm:ss:ms", "hh:mm:ss:ms", ClockMode::hhmmssms },     // the lit one, clicked again
        { "hh:mm:ss",    "hh:mm:ss",    ClockMode::hhmmss },
        { "hh:mm:ss",    "hh:mm:ss",    ClockMode::hhmmss },
        { "hh:mm:ss:ms", "hh:mm:ss:ms", ClockMode::hhmmssms },
        { "hh:mm:ss",    "hh:mm:ss",    ClockMode::hhmmss } };

    ASSERT_EQ (litModes(), "hh:mm:ss:ms");

    for (const auto& step : steps)
    {
        click (juce::String (step.click) == "hh:mm:ss" ? view().hhmmssButton : view().hhmmssmsButton);
        EXPECT_EQ (litModes(), step.lit) << "after a click on " << step.click;
        EXPECT_EQ (Access::clockMode (*component), step.mode) << "after a click on " << step.click;
    }
}

TEST_F (PreferencesCommand, TheClockShowsTheChosenModeFromItsNextRendering)
{
    component->timerCallback();
    ASSERT_EQ (Access::clockLabel (*component).getText(), "00:00:00.00");

    click (view().hhmmssButton);
    // The click alone rewrites nothing; at count zero the next tick shows the new mode.
    EXPECT_EQ (Access::clockLabel (*component).getText(), "00:00:00.00") << "rewritten before the next tick";
    component->timerCallback();
    EXPECT_EQ (Access::clockLabel (*component).getText(), "00:00:00");

    // A standing count keeps its text until the count changes.
    Access::displayCount (*component) = 111719;
    component->timerCallback();
    ASSERT_EQ (Access::clockLabel (*component).getText(), "01:02:03");
    click (view().hhmmssmsButton);
    // A mode change alone does not rewrite the standing count 111719, which still shows without
    // hundredths.
    component->timerCallback();
    EXPECT_EQ (Access::clockLabel (*component).getText(), "01:02:03");
    Access::displayCount (*component) = 111720;
    component->timerCallback();
    // At 30 counts a second, 111720 is exactly 3724 seconds, so the hundredths read .00.
    EXPECT_EQ (Access::clockLabel (*component).getText(), "01:02:04.00");
}

TEST_F (PreferencesCommand, TheSavedClockModeLightsItsButtonAfterARestart)
{
    struct Case { const char* attribute; const char* lit; };

    // The nonzero values 1, 7 and -1 light hh:mm:ss; 0, a missing attribute and a non-number light
    // hh:mm:ss:ms.
    const Case cases[] {
        { "clock=\"1\"",   "hh:mm:ss" },
        { "clock=\"0\"",   "hh:mm:ss:ms" },
        { "",              "hh:mm:ss:ms" },
        { "clock=\"7\"",   "hh:mm:ss" },
        { "clock=\"-1\"",  "hh:mm:ss" },
        { "clock=\"abc\"", "hh:mm:ss:ms" } };

    for (const auto& c : cases)
    {
        // The running component is freed first, so the next start reads the file written here.
        quit();
        home.getDataFolder().createDirectory();
        ASSERT_TRUE (home.getDataFolder().getChildFile ("Autosave.vykas")
                         .replaceWithText ("<Config preroll=\"10\" afterroll=\"10\" " + juce::String (c.attribute) + "/>"));
        start();
        EXPECT_EQ (litModes(), c.lit) << c.attribute;
    }
}

//==============================================================================
namespace
{
    /** Notes the order in which things go at shutdown. */
    juce::StringArray goneInOrder;

    /** Hears the preferences window go. */
    struct WindowProbe  : public juce::ComponentListener
    {
        // Appends the window's deletion to the shared goneInOrder list, which ManagerProbe's
        // destructor also appends to.
        void componentBeingDeleted (juce::Component&) override     { goneInOrder.add ("preferences window"); }
    };

    /** A device type that the device manager owns and destroys with itself. */
    struct ManagerProbe  : public juce::AudioIODeviceType
    {
        ManagerProbe()  : juce::AudioIODeviceType ("probe") {}
        // The device manager owns the added type, so this destructor runs as the manager is
        // destroyed and marks that moment in goneInOrder.
        ~ManagerProbe() override                                    { goneInOrder.add ("device manager"); }

        // Offers no devices: every query is empty or -1 and createDevice returns null, so the
        // probe adds nothing the manager can open.
        void scanForDevices() override {}
        juce::StringArray getDeviceNames (bool) const override      { return {}; }
        int getDefaultDeviceIndex (bool) const override             { return -1; }
        int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return -1; }
        bool hasSeparateInputsAndOutputs() const override           { return true; }
        juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override  { return nullptr; }
    };
}

TEST_F (PreferencesCommand, ThePreferencesWindowGoesBeforeTheDeviceManager)
{
    for (const bool shown : { false, true })
    {
        // The second round shows the window first, so the order is checked for both a hidden and a
        // shown window.
        if (shown)
            invoke();

        goneInOrder.clear();
        auto& manager = Access::deviceManager (*component);
        // Called before the probe is added, so the manager's own device types are created first
        // and the probe only joins them.
        manager.getAvailableDeviceTypes();
        manager.addAudioDeviceType (std::make_unique<ManagerProbe>());

        WindowProbe windowProbe;
        preferences().addComponentListener (&windowProbe);

        // Frees the window and the component; the preferences window must report its deletion
        // before the device manager's probe does.
        quit();
        EXPECT_EQ (goneInOrder.joinIntoString (", "), "preferences window, device manager")
            << (shown ? "shown" : "hidden");
        // Rebuilds the fixture for the next round and for the fixture's own teardown.
        start();
    }
}
