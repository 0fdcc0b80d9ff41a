#include <gtest/gtest.h>
#include <ltc.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include "LtcJackServer.h"
#include "MainComponentTestAccess.h"
#include "MessageLoop.h"
#include "TemporaryHome.h"

namespace
{
    constexpr int sampleRate = 48000;
    constexpr int playerFps = 25;
    constexpr int frameMs = 1000 / playerFps;
    constexpr int countMs = 1000 / Timecode::countsPerSecond;
    constexpr int postRollMs = 1000;
    const juce::String playerName ("ltcplayer");

    // How far the clock may lie from the player's position in its stream. Behind: one
    // LTC frame (a frame is known only once it has been heard whole), one count for
    // carrying 25 fps frame numbers onto the 30-count base, one count because the
    // display moves in whole counts, and the two counts the chaser lets the display
    // wander before it re-locks. Ahead: those two counts and one more for the step.
    constexpr int lagTolerance = frameMs + 4 * countMs;
    constexpr int leadTolerance = 3 * countMs;

    int millisecondsOfDay (int hours, int minutes, int seconds)
    {
        return ((hours * 60 + minutes) * 60 + seconds) * 1000;
    }

    /** The clock text "hh:mm:ss.hh" as milliseconds of the day; none for any other text. */
    std::optional<int> clockMilliseconds (const juce::String& text)
    {
        int hours = 0, minutes = 0, seconds = 0, hundredths = 0;

        if (text.length() != 11
             || std::sscanf (text.toRawUTF8(), "%2d:%2d:%2d.%2d", &hours, &minutes, &seconds, &hundredths) != 4)
            return {};

        return millisecondsOfDay (hours, minutes, seconds) + hundredths * 10;
    }

    //==============================================================================
    /** Where the player is in its stream, as libltc hears it on the same input as the
        program's decoder: an independent listener beside it on the device.
    */
    class PlayerPosition  : public juce::AudioIODeviceCallback
    {
    public:
        struct Heard
        {
            int endMs = -1;             // the end of the last frame heard, in ms of the day
            juce::uint32 heardAt = 0;   // the millisecond counter when it was heard
        };

        PlayerPosition()  : decoder (ltc_decoder_create (sampleRate / playerFps, 32)) {}

        Heard lastHeard() const noexcept    { return heard.load(); }
        bool hasHeard() const noexcept      { return lastHeard().endMs >= 0; }

        /** The player's position now: the end of the last frame heard, run on since. */
        juce::int64 nowMs() const noexcept
        {
            const auto h = lastHeard();
            return h.endMs + Timecode::millisecondsSince (h.heardAt);
        }

        //==============================================================================
        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}

        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                               float* const* outputs, int numOutputs, int numSamples,
                                               const juce::AudioIODeviceCallbackContext&) override
        {
            for (int i = 0; i < numOutputs; ++i)
                if (outputs[i] != nullptr)
                    juce::FloatVectorOperations::clear (outputs[i], numSamples);

            if (numInputs < 1 || inputs[0] == nullptr)
                return;

            // libltc only reads the samples.
            ltc_decoder_write_float (decoder.get(), const_cast<float*> (inputs[0]), (size_t) numSamples, position);
            position += numSamples;

            LTCFrameExt frame;

            while (ltc_decoder_read (decoder.get(), &frame) > 0)
            {
                SMPTETimecode time {};
                ltc_frame_to_time (&time, &frame.ltc, 0);
                heard = Heard { millisecondsOfDay (time.hours, time.mins, time.secs) + (time.frame + 1) * frameMs,
                          juce::Time::getMillisecondCounter() };
            }
        }

    private:
        struct DecoderDeleter
        {
            void operator() (LTCDecoder* d) const noexcept    { ltc_decoder_free (d); }
        };

        std::unique_ptr<LTCDecoder, DecoderDeleter> decoder;
        ltc_off_t position = 0;
        std::atomic<Heard> heard {};

        static_assert (std::atomic<Heard>::is_always_lock_free);
    };

    /** Points JUCE's JACK back-end at the test's own server for as long as it lives. */
    class DefaultJackServer
    {
    public:
        explicit DefaultJackServer (const juce::String& name)   { setenv (variable, name.toRawUTF8(), 1); }
        ~DefaultJackServer()                                    { unsetenv (variable); }

    private:
        static constexpr const char* variable = "JACK_DEFAULT_SERVER";
    };

    //==============================================================================
    /** A JACK server with an LTC player, and the files an earlier run left: its device
        set-up on the player, and a state whose channel list ended empty (channel -1).
    */
    struct LtcEndToEnd  : public testing::Test
    {
        ~LtcEndToEnd() override
        {
            if (component != nullptr)
                Access::deviceManager (*component).removeAudioCallback (&player);
        }

        void writeEarlierRun()
        {
            const auto folder = home.getDataFolder();
            ASSERT_TRUE (folder.createDirectory());

            // As juce::AudioDeviceManager::createStateXml writes a JACK input chosen on its own.
            juce::XmlElement setup ("DEVICESETUP");
            setup.setAttribute ("deviceType", "JACK");
            setup.setAttribute ("audioOutputDeviceName", juce::String());
            setup.setAttribute ("audioInputDeviceName", playerName);
            setup.setAttribute ("audioDeviceRate", (double) sampleRate);
            setup.setAttribute ("audioDeviceInChans", "1");
            ASSERT_TRUE (setup.writeTo (folder.getChildFile ("audioConfig.vykc")));

            juce::XmlElement state ("Config");
            state.setAttribute ("prefinputchannel", -1);
            state.setAttribute ("prefmidi", juce::String());
            state.setAttribute ("preroll", 10);
            state.setAttribute ("afterroll", postRollMs / 100);
            state.setAttribute ("network", juce::String());
            state.setAttribute ("clock", ClockMode::hhmmssms);
            state.setAttribute ("inputmode", InputMode::ltc);
            ASSERT_TRUE (state.writeTo (folder.getChildFile ("Autosave.vykas")));
        }

        juce::Colour clockColour() const    { return Access::clockLabel (*component).findColour (juce::Label::textColourId); }
        juce::String clockText() const      { return Access::clockLabel (*component).getText(); }
        juce::String rateText() const       { return Access::fpsLabel (*component).getText(); }

        /** The clock's distance from the player's position, in ms; none while the text is not a time. */
        std::optional<juce::int64> clockOffset() const
        {
            const auto clock = clockMilliseconds (clockText());
            return clock.has_value() ? std::optional<juce::int64> (*clock - player.nowMs()) : std::nullopt;
        }

        bool showsPlayerTimeInGreen() const
        {
            const auto offset = clockOffset();
            return clockColour() == juce::Colours::lightgreen && rateText() == "25FPS"
                && offset.has_value() && *offset >= -lagTolerance && *offset <= leadTolerance;
        }

        /** Waits until the clock has shown the player's time in green for a whole span, unbroken. */
        bool keepsPlayerTimeFor (int spanMs, int timeoutMs) const
        {
            bool showing = false;
            juce::uint32 since = 0;

            return runLoopUntil ([&]
            {
                if (! showsPlayerTimeInGreen())
                {
                    showing = false;
                    return false;
                }

                if (! showing)
                {
                    showing = true;
                    since = juce::Time::getMillisecondCounter();
                }

                return Timecode::millisecondsSince (since) >= spanMs;
            }, timeoutMs, 10);
        }

        juce::String describeClock() const
        {
            const auto offset = clockOffset();
            auto* device = Access::deviceManager (*component).getCurrentAudioDevice();

            return "clock " + clockText() + " in " + clockColour().toDisplayString (false)
                 + ", rate \"" + rateText() + "\", "
                 + (offset.has_value() ? juce::String (*offset) + " ms from the player" : juce::String ("not a time"))
                 + "; last frame heard " + juce::String (Timecode::millisecondsSince (player.lastHeard().heardAt)) + " ms ago"
                 + ", " + juce::String (device != nullptr ? device->getXRunCount() : 0) + " xruns";
        }

        LtcJackServer server { sampleRate, 1024 };
        TemporaryHome home;
        DefaultJackServer defaultServer { server.getName() };
        PlayerPosition player;
        std::unique_ptr<MainComponent> component;
    };
}

//==============================================================================
TEST_F (LtcEndToEnd, TheClockFollowsAJackPlayerInGreenAndStandsInBlueWhenItStops)
{
    ASSERT_TRUE (server.isRunning()) << "jackd did not come up";
    ASSERT_TRUE (server.startPlayer (playerName, playerFps, { 10, 0, 0, 0 })) << "the LTC player did not come up";
    writeEarlierRun();
    ASSERT_FALSE (HasFatalFailure());

    component = std::make_unique<MainComponent>();
    auto& c = *component;
    auto& deviceManager = Access::deviceManager (c);
    auto& decoder = Access::roller (c).ltcReceiver;
    auto& list = Access::settings (c).channelCombo;

    auto* device = deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr) << "the saved set-up did not open the player";
    EXPECT_EQ (deviceManager.getCurrentAudioDeviceType(), "JACK");
    EXPECT_EQ (device->getName(), playerName);
    EXPECT_TRUE (Access::smpteButton (c).getToggleState());
    EXPECT_EQ (Access::roller (c).inputMode, (int) InputMode::ltc);

    deviceManager.addAudioCallback (&player);
    ASSERT_TRUE (runLoopUntil ([&] { return player.hasHeard(); }, 5000, 10)) << "no LTC reaches the device";

    // The list holds the device's active inputs, by position; the earlier run left no
    // channel chosen, which counts as the first, so the decoder hears the LTC that arrives.
    const auto names = device->getInputChannelNames();
    const auto active = device->getActiveInputChannels();
    juce::StringArray expected, listed;

    for (int i = 0; i < names.size(); ++i)
        if (active[i])
            expected.add (names[i] + "=" + juce::String (i + 1));

    for (int i = 0; i < list.getNumItems(); ++i)
        listed.add (list.getItemText (i) + "=" + juce::String (list.getItemId (i)));

    EXPECT_EQ (expected.joinIntoString (","), "out=1") << "the player's one port, connected";
    EXPECT_EQ (listed.joinIntoString (","), expected.joinIntoString (","));
    EXPECT_EQ (list.getSelectedItemIndex(), 0);
    EXPECT_EQ (decoder.inputChannel.load(), 0);
    EXPECT_TRUE (runLoopUntil ([&] { return decoder.lastUpdate.load() != 0u; }, 5000, 10)) << "the decoder hears nothing";
    EXPECT_EQ (Access::prefInputChannel (c), 0) << "saved as the first channel, not as -1";

    // The chaser locks after its one-second pre-roll, once the rate has been seen, and the
    // display then runs with the player. A buffer that the server drops puts the display
    // ahead until the chaser locks again, a pre-roll later; the span then starts anew.
    ASSERT_TRUE (keepsPlayerTimeFor (1500, 12000)) << describeClock();

    server.stopPlayer();

    ASSERT_TRUE (runLoopUntil ([&] { return clockColour() == juce::Colours::lightblue; }, postRollMs + 5000, 10))
        << describeClock();

    const auto lastHeard = player.lastHeard();
    EXPECT_GE (Timecode::millisecondsSince (lastHeard.heardAt), postRollMs - frameMs) << "blue before the post-roll";
    EXPECT_EQ (rateText(), "");
    EXPECT_EQ (list.getNumItems(), 0) << "the player's port has gone";

    // It stands where the post-roll left it: past the last time heard, not beyond the post-roll.
    const auto standing = clockText();
    runLoopFor (500);
    EXPECT_EQ (clockText(), standing);
    EXPECT_EQ (clockColour(), juce::Colours::lightblue);

    const auto stoodAt = clockMilliseconds (standing);
    ASSERT_TRUE (stoodAt.has_value()) << standing;
    EXPECT_GE (*stoodAt, lastHeard.endMs - lagTolerance) << standing;
    EXPECT_LE (*stoodAt, lastHeard.endMs + postRollMs + leadTolerance) << standing;
}
