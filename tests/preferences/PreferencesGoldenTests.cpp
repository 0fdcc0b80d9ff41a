#include <gtest/gtest.h>
#include "DeviceSelectorTestAccess.h"
#include "GoldenPicture.h"
#include "MessageLoop.h"
#include "Palette.h"
#include "Pixels.h"
#include "Preferences.h"
#include "TestDeviceType.h"

// The preferences window's content compared with reference pictures in
// tests/preferences/golden/ (GoldenPicture.h tells what they hold). After a change of the
// look that is meant, write them anew with
//     ORLIX_UPDATE_GOLDEN=1 xvfb-run -a build/tests/preferences/orlix_preferences_golden_tests
// and look at the pictures before committing them.

namespace
{
    const juce::File goldenFolder { ORLIX_GOLDEN_DIR };

    /** The preferences window's content on a test device of four inputs, of which the
        first and third are on: the rows of the Audio page alternate between on and off. */
    struct PreferencesGolden  : public testing::Test
    {
        void SetUp() override
        {
            auto setup = manager->getAudioDeviceSetup();
            setup.inputDeviceName = "Test Device";
            setup.useDefaultInputChannels = false;
            setup.inputChannels = 0b0101;
            ASSERT_EQ (manager->setAudioDeviceSetup (setup, true), "");

            preferences = std::make_unique<Preferences> (*manager);
            runLoopFor (50);
        }

        /** The content as the window shows it: over the window's own background. */
        juce::Image renderInWindow()
        {
            return Pixels::draw (preferences->getWidth(), preferences->getHeight(), [this] (juce::Graphics& g)
            {
                g.fillAll (Palette::background);
                preferences->paintEntireComponent (g, false);
            });
        }

        testing::AssertionResult matchesGolden (const juce::String& name)
        {
            return GoldenPicture::matches (renderInWindow(), goldenFolder, name);
        }

        VykAudioDeviceSelectorComponent& selector()     { return *preferences->audioSetup->selector; }
        ChannelList* inputList()                        { return Access::controls (selector()).inputChannelSelector; }

        std::unique_ptr<TestDeviceManager> manager = makeTestManager ({ deviceWithInputs ("Test Device", 4) });
        std::unique_ptr<Preferences> preferences;
    };
}

//==============================================================================
TEST_F (PreferencesGolden, TheViewPageWithTheModePairJoinedInTheMiddle)
{
    preferences->viewButton.triggerClick();
    runLoopFor (20);
    ASSERT_TRUE (preferences->view.isVisible());

    // The clock window lights the mode it keeps; "hh:mm:ss:ms" at a first start.
    preferences->view.hhmmssmsButton.setToggleState (true, juce::dontSendNotification);

    EXPECT_TRUE (matchesGolden ("view"));
}

TEST_F (PreferencesGolden, TheAudioPageWithChannelsOnAndOff)
{
    ASSERT_TRUE (preferences->audioSetup->isVisible());
    ASSERT_NE (inputList(), nullptr);
    ASSERT_EQ (inputList()->getNumRows(), 4);
    ASSERT_EQ (manager->getAudioDeviceSetup().inputChannels.toString (2), "101");

    EXPECT_TRUE (matchesGolden ("audio-channels"));
}

TEST_F (PreferencesGolden, TheAudioPageWithAnEmptyChannelList)
{
    // The panel drops a list whose device offers no inputs when it next rebuilds; until
    // then the list, refreshed on a device that has lost its inputs, shows its text.
    ASSERT_NE (inputList(), nullptr);
    manager->currentTestDevice()->inputSide.inputs.clear();
    inputList()->refresh();
    ASSERT_EQ (inputList()->getNumRows(), 0);

    EXPECT_TRUE (matchesGolden ("audio-empty-list"));
}
