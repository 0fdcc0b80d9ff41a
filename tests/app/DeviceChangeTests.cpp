#include <gtest/gtest.h>
#include "MainComponentTestAccess.h"
#include "MessageLoop.h"
#include "ProgramWindow.h"
#include "TemporaryHome.h"
#include "TestDeviceType.h"

namespace
{
    /** The clock on the screen, running in green, with a test device open whose close
        takes a screenshot of the clock while it waits. */
    struct DeviceChange  : public testing::Test
    {
        DeviceChange()
        {
            // The main loop runs on the message loop, as in the program.
            component->addToDesktop (0);
            component->setTopLeftPosition (100, 100);
            component->setVisible (true);
            runLoopFor (50);

            std::vector<TestDeviceSpec> devices (2);

            for (auto& device : devices)
            {
                device.inputs = { "in 1", "in 2" };
                device.whileClosing = [this] { duringTheClose = ProgramWindow::screenshot (windowId()); };
            }

            devices[0].name = "A";
            devices[1].name = "B";

            auto& manager = Access::deviceManager (*component);
            manager.addAudioDeviceType (std::make_unique<TestDeviceType> ("Test", devices));
            manager.setCurrentAudioDeviceType ("Test", true);
            auto setup = manager.getAudioDeviceSetup();
            setup.inputDeviceName = "A";
            EXPECT_EQ (manager.setAudioDeviceSetup (setup, true), "");
        }

        /** The Audio page's device selector, which tells its owner before a choice made on it
            closes or changes the open device (tested with the selector). */
        VykAudioDeviceSelectorComponent& selector()
        {
            return *Access::preferencesWindow (*component).preferences->audioSetup->selector;
        }

        juce::String windowId()     { return juce::String ((juce::pointer_sized_int) component->getWindowHandle()); }

        /** Locked and running, as the main loop leaves it, and drawn so on the screen. */
        void runGreen()
        {
            auto& roller = Access::roller (*component);
            roller.inputMode = InputMode::none;     // no source, so no post-roll ends the lock
            roller.locked = true;
            roller.lockEvent = true;
            roller.lastFrame = 111719;

            juce::Image shown;

            for (int attempt = 0; attempt < 100 && ! (shown.isValid() && greenIn (shown) > 0); ++attempt)
            {
                runLoopFor (50);
                shown = ProgramWindow::screenshot (windowId());
            }

            ASSERT_EQ (Access::displayState (*component), (int) DisplayState::freeRunning);
            ASSERT_GT (greenIn (shown), 0) << "the running clock was never drawn";
        }

        int greenIn (const juce::Image& image)
        {
            return ProgramWindow::countPixels (image, Access::clockLabel (*component).getBounds(), juce::Colours::lightgreen);
        }

        int blueIn (const juce::Image& image)
        {
            return ProgramWindow::countPixels (image, Access::clockLabel (*component).getBounds(), juce::Colours::lightblue);
        }

        TemporaryHome home;
        std::unique_ptr<MainComponent> component = std::make_unique<MainComponent>();
        juce::Image duringTheClose;
    };
}

// With JACK wedged (after the program stood still for a few seconds), a change on the Audio
// page that closed the device kept the message thread waiting for 20 s and more, and the
// window showed the last time in green all that while, as if it were live.
TEST_F (DeviceChange, WhileTheDeviceClosesTheClockStandsInBlueOnTheScreen)
{
    const std::pair<const char*, std::function<void (juce::AudioDeviceManager&)>> closes[] {
        { "no input chosen", [] (juce::AudioDeviceManager& manager)
            {
                auto setup = manager.getAudioDeviceSetup();
                setup.inputDeviceName = {};
                manager.setAudioDeviceSetup (setup, true);
            } },
        { "another device chosen", [] (juce::AudioDeviceManager& manager)
            {
                auto setup = manager.getAudioDeviceSetup();
                setup.inputDeviceName = "B";
                manager.setAudioDeviceSetup (setup, true);
            } } };

    for (const auto& [description, close] : closes)
    {
        SCOPED_TRACE (description);
        auto& manager = Access::deviceManager (*component);
        auto setup = manager.getAudioDeviceSetup();
        setup.inputDeviceName = "A";
        ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), "");

        runGreen();
        duringTheClose = {};

        // What the Audio page does for the choice.
        ASSERT_NE (selector().onDeviceAboutToChange, nullptr) << "the clock does not hear of the page's changes";
        selector().onDeviceAboutToChange();
        close (manager);

        ASSERT_TRUE (duringTheClose.isValid()) << "the device did not close";
        EXPECT_EQ (greenIn (duringTheClose), 0) << "a time shown as live while the device closes";
        EXPECT_GT (blueIn (duringTheClose), 0) << "the standing clock is not on the screen";
        EXPECT_EQ (Access::displayState (*component), (int) DisplayState::frozen);
        EXPECT_TRUE (Access::fpsLabel (*component).getText().isEmpty());
    }
}
