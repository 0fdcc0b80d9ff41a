#include <cstdlib>
#include "LtcJackServer.h"
#include "SelectorFixture.h"

namespace
{
    constexpr int sampleRate = 48000;

    /** The players of the tests, by the number of their output ports. */
    struct Player
    {
        const char* name;
        int numPorts;
        int panelHeight;
        const char* channels;
    };

    const Player players[] = {
        { "one",   1, 158, "out" },
        { "two",   2, 158, "out, out2" },
        { "three", 3, 180, "out, out2, out3" },
        { "five",  5, 202, "out, out2, out3, out4, out5" },
    };

    /** Counts the buffers in which a signal arrives, on the audio thread. */
    struct AudioArrival  : public juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                               int numOutputs, int numSamples,
                                               const juce::AudioIODeviceCallbackContext&) override
        {
            for (int i = 0; i < numOutputs; ++i)
                juce::FloatVectorOperations::clear (outputs[i], numSamples);

            if (numInputs > 0 && juce::FloatVectorOperations::findMaximum (inputs[0], numSamples) > 0.1f)
                ++loudBuffers;
        }

        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}

        std::atomic<int> loudBuffers { 0 };
    };

    /** Points JUCE's JACK back-end at the test's own server for as long as it lives. */
    struct DefaultJackServer
    {
        explicit DefaultJackServer (const juce::String& name)   { setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1); }
        ~DefaultJackServer()                                    { unsetenv ("JACK_DEFAULT_SERVER"); }
    };

    /** A JACK server with the four players, and the Audio page's selector on JUCE's own
        device types, shown so that its meter reads.
    */
    struct SelectorOnJack  : public testing::Test
    {
        void SetUp() override
        {
            ASSERT_TRUE (server.isRunning()) << "jackd did not come up";

            for (auto& p : players)
                ASSERT_TRUE (server.startPlayer (p.name, 25, { 10, 0, 0, 0 }, p.numPorts)) << p.name;

            manager = std::make_unique<juce::AudioDeviceManager>();
            ASSERT_EQ (manager->initialise (256, 0, nullptr, true), "");
            ASSERT_EQ (manager->getCurrentAudioDeviceType(), "JACK") << "ALSA lists nothing here";

            manager->addAudioCallback (&arrival);
            selector = makeSelector (*manager);
            selector->addToDesktop (0);
            selector->setVisible (true);
        }

        void TearDown() override
        {
            selector = nullptr;

            if (manager != nullptr)
                manager->removeAudioCallback (&arrival);

            manager = nullptr;
        }

        juce::ComboBox& inputBox()      { return *Access::controls (*selector).inputDeviceBox; }
        ChannelList* channelList()      { return Access::controls (*selector).inputChannelSelector; }

        /** Picks the device in the input box, as a click on its item does. */
        void choose (const juce::String& name)
        {
            for (int i = 0; i < inputBox().getNumItems(); ++i)
                if (inputBox().getItemText (i) == name)
                    inputBox().setSelectedId (inputBox().getItemId (i), juce::sendNotificationAsync);

            const auto expected = name == "no input" ? juce::String() : name;
            EXPECT_TRUE (runLoopUntil ([&] { return manager->getAudioDeviceSetup().inputDeviceName == expected; })) << name;
            runLoopFor (30);
        }

        /** Whether a signal arrives from now on. */
        bool audioArrives()
        {
            const auto before = arrival.loudBuffers.load();
            return runLoopUntil ([&] { return arrival.loudBuffers.load() > before + 2; });
        }

        juce::String listedChannels()
        {
            return channelList() != nullptr ? Access::channelNames (*channelList()).joinIntoString (", ") : juce::String();
        }

        bool meterShowsALevel()
        {
            return runLoopUntil ([&] { return Access::level (*Access::controls (*selector).inputLevelMeter) > 0.0f; });
        }

        LtcJackServer server { sampleRate, 1024 };
        DefaultJackServer defaultServer { server.getName() };
        AudioArrival arrival;
        std::unique_ptr<juce::AudioDeviceManager> manager;
        std::unique_ptr<VykAudioDeviceSelectorComponent> selector;
    };
}

//==============================================================================
TEST_F (SelectorOnJack, EveryPlayerIsAnInputWhosePortsAreItsChannels)
{
    auto* typeBox = Access::deviceTypeBox (*selector);
    ASSERT_NE (typeBox, nullptr) << "ALSA and JACK: the type box shows";
    EXPECT_EQ (typeBox->getText(), "JACK");

    juce::StringArray items;

    for (int i = 0; i < inputBox().getNumItems(); ++i)
        items.add (inputBox().getItemText (i));

    for (auto& p : players)
        EXPECT_TRUE (items.contains (p.name)) << items.joinIntoString (", ");

    for (auto& p : players)
    {
        SCOPED_TRACE (p.name);
        choose (p.name);

        EXPECT_EQ (listedChannels(), p.channels);
        EXPECT_EQ (Access::panel (*selector)->getHeight(), p.panelHeight);
        EXPECT_EQ (selector->getHeight(), p.panelHeight + 87) << "type box, panel, and the selector's margins";

        // JUCE connects every port the default channels ask for.
        auto* device = manager->getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), p.numPorts);
    }
}

TEST_F (SelectorOnJack, AChannelSwitchedInTheListIsTheOneJuceConnects)
{
    choose ("three");
    ASSERT_NE (channelList(), nullptr);

    channelList()->flipEnablement (0);
    channelList()->flipEnablement (2);
    runLoopFor (50);

    auto* device = manager->getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getActiveInputChannels().toString (2), "10") << "only out2 is connected";
    EXPECT_EQ (manager->getAudioDeviceSetup().inputChannels.toString (2), "10");
    EXPECT_TRUE (audioArrives()) << "nothing from the player's second port";
    EXPECT_TRUE (meterShowsALevel());
}

// JUCE's JACK back-end closes its device from JACK's own thread when the server goes, and
// tells nobody: the selector keeps rebuilding from what the manager still holds.
TEST_F (SelectorOnJack, ASelectorOutlivesItsServerAndTheDeviceComesBackWhenChosenAgain)
{
    choose ("two");
    ASSERT_TRUE (audioArrives());

    server.stop();
    runLoopFor (1200);

    auto* device = manager->getCurrentAudioDevice();
    ASSERT_NE (device, nullptr) << "the manager keeps its closed device";
    EXPECT_FALSE (device->isOpen());
    EXPECT_EQ (Access::deviceTypeBox (*selector)->getText(), "JACK");
    EXPECT_EQ (inputBox().getText(), "two") << "the box shows the device the manager holds";

    ASSERT_TRUE (server.restart()) << "jackd did not come back";
    ASSERT_TRUE (server.startPlayer ("two", 25, { 10, 0, 0, 0 }, 2));

    // Picking the item that is selected changes nothing in a combo box: first "no input".
    choose ("no input");
    EXPECT_EQ (manager->getCurrentAudioDevice(), nullptr);
    choose ("two");

    device = manager->getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (device->isOpen());
    EXPECT_EQ (listedChannels(), "out, out2");
    EXPECT_TRUE (audioArrives()) << "no audio after the server came back";
}

//==============================================================================
// JUCE's input level decays only inside the audio callback, and none runs once the device has
// closed, or while no port of it is connected: the meter falls to 0 instead of keeping the
// last level of the signal.
struct SignalLoss
{
    const char* name;
    std::function<void (SelectorOnJack&)> lose;
};

void PrintTo (const SignalLoss& l, std::ostream* s)    { *s << l.name; }

class MeterOnJack  : public SelectorOnJack,
                     public testing::WithParamInterface<SignalLoss>
{
protected:
    float meterLevel()
    {
        // Another type brings a panel, and a meter, of its own.
        return Access::level (*Access::controls (*selector).inputLevelMeter);
    }
};

TEST_P (MeterOnJack, FallsToZeroWhenTheSignalCanNoLongerArrive)
{
    choose ("two");
    ASSERT_TRUE (audioArrives());
    ASSERT_TRUE (meterShowsALevel());

    GetParam().lose (*this);

    EXPECT_TRUE (runLoopUntil ([&] { return meterLevel() == 0.0f; }, 3000)) << "the meter still shows " << meterLevel();
    runLoopFor (300);
    EXPECT_EQ (meterLevel(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Losses, MeterOnJack, testing::Values (
    SignalLoss { "NoInput", [] (SelectorOnJack& f) { f.choose ("no input"); } },
    SignalLoss { "ThePlayerGoes", [] (SelectorOnJack& f) { f.server.stopPlayer(); } },
    SignalLoss { "TheServerGoes", [] (SelectorOnJack& f) { f.server.stop(); } },
    SignalLoss { "AnotherType", [] (SelectorOnJack& f)
    {
        auto& typeBox = *Access::deviceTypeBox (*f.selector);

        for (int i = 0; i < typeBox.getNumItems(); ++i)
            if (typeBox.getItemText (i) == "ALSA")
                typeBox.setSelectedId (typeBox.getItemId (i), juce::sendNotificationAsync);

        EXPECT_TRUE (runLoopUntil ([&] { return f.manager->getCurrentAudioDeviceType() == "ALSA"; }));
        EXPECT_EQ (f.manager->getCurrentAudioDevice(), nullptr) << "ALSA lists nothing here";
    } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
