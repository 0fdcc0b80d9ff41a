/*
 * Drives a real MainComponent through the Access layer and checks the effects of its controls. The
 * clicks cover the SMPTE, MIDI and Art-Net buttons, the settings button, the pre-roll and
 * post-roll fields and the strip's lists. The checks cover the input mode, the roller's state,
 * which list is visible, the colours and whether the Art-Net socket receives. The SourceSelection
 * fixture stops the component's timer, so tests call timerCallback themselves and run the message
 * loop briefly to let queued list reports arrive. Art-Net reception is probed by sending one
 * timecode packet to the loopback address and polling the receiver. The MIDI device listing can be
 * swapped for a fake list, so the poll that rebuilds the MIDI list is driven tick by tick.
 */
#include <gtest/gtest.h>
#include "ArtNetPackets.h"
#include "MainComponentTestAccess.h"
#include "MessageLoop.h"
#include "TemporaryHome.h"

namespace
{
    /** A clock window's content on a real message loop. Its timer is stopped, so ticks
        come only where a test asks for them; clicks and list reports arrive as JUCE
        delivers them.
    */
    struct SourceSelection  : public testing::Test
    {
        SourceSelection()
        {
            // The timer stops before the loop runs, so the 20 ms of loop delivers the lists'
            // queued first reports without any tick of the component's own.
            component->stopTimer();
            runLoopFor (20);    // the lists' first reports
        }

        // Returns the texts of the lit source buttons, comma-joined, for example "SMPTE", or an
        // empty string when none is lit.
        juce::String buttonsOn()
        {
            juce::StringArray on;

            for (auto* button : { &Access::smpteButton (c), &Access::midiButton (c), &Access::artNetButton (c) })
                if (button->getToggleState())
                    on.add (button->getButtonText());

            return on.joinIntoString (",");
        }

        // Returns the names of the visible lists, comma-joined, always in the order channels,
        // midi, ip.
        juce::String listShown()
        {
            auto& s = Access::settings (c);
            juce::StringArray shown;

            if (s.channelCombo.isVisible())  shown.add ("channels");
            if (s.midiCombo.isVisible())     shown.add ("midi");
            if (s.ipCombo.isVisible())       shown.add ("ip");

            return shown.joinIntoString (",");
        }

        juce::Colour clockColour()  { return Access::clockLabel (c).findColour (juce::Label::textColourId); }

        /** Whether a packet sent to the Art-Net port now reaches the receiver. */
        bool artNetListens()
        {
            // Sends one Art-Net timecode packet to port 6454 on the loopback address, then polls
            // the receiver up to 200 times with 1 ms pauses, about 200 ms at most. A false result
            // means nothing arrived.
            const auto datagram = TimecodePacket { 1, 2, 3, 4, 3 }.datagram();
            sender.write ("127.0.0.1", 6454, datagram.data(), (int) datagram.size());

            for (int attempt = 0; attempt < 200; ++attempt)
            {
                if (Access::roller (c).artReceiver.update())
                    return true;

                juce::Thread::sleep (1);
            }

            return false;
        }

        // Members are built in declaration order, so the temporary home exists before the
        // MainComponent is constructed. They are destroyed in reverse, so the component goes
        // before the home.
        TemporaryHome home;
        std::unique_ptr<MainComponent> component = std::make_unique<MainComponent>();
        MainComponent& c = *component;
        juce::DatagramSocket sender;
    };
}

//==============================================================================
TEST_F (SourceSelection, EachSourceButtonSwitchesTheSourceItsListAndTheSocket)
{
    EXPECT_EQ (buttonsOn(), "SMPTE") << "a first start listens to LTC";
    EXPECT_EQ (listShown(), "channels");
    EXPECT_EQ (Access::roller (c).inputMode, (int) InputMode::ltc);

    // Each step names an access function for the button to click, the lit text expected, the input
    // mode, the visible list and whether Art-Net then receives.
    struct Step { juce::TextButton& (*button) (MainComponent&); const char* on; int source; const char* list; bool listens; };

    // The sequence reaches each source from both of the others, and only the steps onto Art-Net
    // expect a bound socket.
    const Step steps[] {
        { Access::midiButton,   "MIDI",    InputMode::mtc,    "midi",     false },
        { Access::artNetButton, "Art-Net", InputMode::artNet, "ip",       true },
        { Access::smpteButton,  "SMPTE",   InputMode::ltc,    "channels", false },
        { Access::artNetButton, "Art-Net", InputMode::artNet, "ip",       true },
        { Access::midiButton,   "MIDI",    InputMode::mtc,    "midi",     false } };

    for (const auto& step : steps)
    {
        click (step.button (c));
        EXPECT_EQ (buttonsOn(), step.on);
        EXPECT_EQ (Access::inputMode (c), step.source) << step.on;
        EXPECT_EQ (Access::roller (c).inputMode, step.source) << step.on;
        EXPECT_EQ (listShown(), step.list) << step.on;
        EXPECT_EQ (artNetListens(), step.listens) << step.on;
    }

    EXPECT_TRUE (Access::roller (c).mtcReceiver.getDeviceIdentifier().isEmpty()) << "there are no MIDI inputs here";
}

TEST_F (SourceSelection, ASwitchBetweenSourcesKeepsARunningDisplayRunning)
{
    // Sets up a locked roller with a frame, a post-roll and a fresh LTC update, so one tick puts
    // the display into freeRunning.
    auto& roller = Access::roller (c);
    roller.locked = true;
    roller.lastFrame = 3000;
    roller.postRoll = 100;
    roller.ltcReceiver.lastUpdate = juce::Time::getMillisecondCounter();
    c.timerCallback();
    ASSERT_EQ (Access::displayState (c), (int) DisplayState::freeRunning);

    // Switching to MIDI must keep the lock, so the display stays free-running and light green.
    click (Access::midiButton (c));
    EXPECT_TRUE (roller.locked);
    EXPECT_EQ (Access::displayState (c), (int) DisplayState::freeRunning);
    EXPECT_EQ (clockColour(), juce::Colours::lightgreen);
}

TEST_F (SourceSelection, ClickingTheLitButtonOffLeavesNoSourceAndAStandingBlueClock)
{
    for (auto* button : { &Access::smpteButton (c), &Access::artNetButton (c) })
    {
        click (*button);    // on (SMPTE is on already the first time round)

        // Clicking continues until the button is lit: for SMPTE the first click turned it off,
        // while for Art-Net it lit it.
        if (! button->getToggleState())
            click (*button);

        auto& roller = Access::roller (c);
        // Builds a locked, pre-rolling roller with fresh updates on both receivers, whichever
        // source is lit.
        roller.locked = true;
        roller.preRolling = true;
        roller.lastFrame = 3000;
        roller.postRoll = 100;
        roller.ltcReceiver.lastUpdate = juce::Time::getMillisecondCounter();
        roller.artReceiver.lastUpdate = juce::Time::getMillisecondCounter();
        c.timerCallback();
        c.timerCallback();
        // The rate label must end in "FPS" before the switch, so the check that it keeps its text
        // compares a real rate.
        const auto rateText = Access::fpsLabel (c).getText();
        ASSERT_TRUE (rateText.endsWith ("FPS"));
        const auto list = listShown();

        // Clicking the lit button again turns it off instead of choosing another source.
        click (*button);
        EXPECT_EQ (buttonsOn(), "");
        EXPECT_EQ (Access::inputMode (c), (int) InputMode::none);
        EXPECT_EQ (roller.inputMode, (int) InputMode::none);
        EXPECT_FALSE (roller.locked);
        EXPECT_FALSE (roller.preRolling);
        EXPECT_EQ (clockColour(), juce::Colours::lightblue);
        EXPECT_EQ (Access::displayState (c), (int) DisplayState::frozen);
        EXPECT_EQ (Access::fpsLabel (c).getText(), rateText) << "the rate keeps its last text";
        EXPECT_EQ (listShown(), list) << "the list stays visible";
        EXPECT_FALSE (artNetListens());
    }
}

//==============================================================================
TEST_F (SourceSelection, TheSettingsButtonOpensTheStripSquaresTheRowAndRecoloursTheSources)
{
    auto& settingsButton = Access::settingsButton (c);
    const juce::Button* sources[] { &Access::smpteButton (c), &Access::midiButton (c), &Access::artNetButton (c) };

    EXPECT_FALSE (Access::settings (c).isVisible());

    for (const bool shown : { true, false })
    {
        click (settingsButton);
        EXPECT_EQ (settingsButton.getToggleState(), shown);
        EXPECT_EQ (Access::settings (c).isVisible(), shown);
        // JUCE's connected-edge flags are left 1, right 2 and bottom 8. With the strip shown,
        // SMPTE goes from right (2) to right and bottom (10), and the settings button goes from
        // left (1) to left and bottom (9). MIDI in the middle keeps left and right (3).
        EXPECT_EQ (Access::smpteButton (c).getConnectedEdgeFlags(), shown ? 10 : 2);
        EXPECT_EQ (Access::midiButton (c).getConnectedEdgeFlags(), 3);
        EXPECT_EQ (settingsButton.getConnectedEdgeFlags(), shown ? 9 : 1);

        // The sources' on-colour is light blue while the strip is shown and light green otherwise;
        // the settings button stays light green.
        for (auto* source : sources)
            EXPECT_EQ (source->findColour (juce::TextButton::buttonOnColourId),
                       shown ? juce::Colours::lightblue : juce::Colours::lightgreen);

        EXPECT_EQ (settingsButton.findColour (juce::TextButton::buttonOnColourId), juce::Colours::lightgreen);
    }
}

TEST_F (SourceSelection, TheSettingsButtonShowsTheDarkIconWhileOn)
{
    // The two icons share their shape and size; only the colour of their ink tells them apart.
    const auto inkOfCurrentIcon = [this]
    {
        // Any image other than a DrawableImage gives a default colour, which matches neither
        // expected ink.
        auto* icon = dynamic_cast<juce::DrawableImage*> (Access::settingsButton (c).getCurrentImage());
        return icon != nullptr ? icon->getImage().getPixelAt (112, 166) : juce::Colour();     // the upper disc
    };

    EXPECT_EQ (inkOfCurrentIcon(), juce::Colours::white) << "off: the light icon";

    click (Access::settingsButton (c));
    EXPECT_EQ (inkOfCurrentIcon(), juce::Colour (40, 40, 40)) << "on: the dark icon";

    click (Access::settingsButton (c));
    EXPECT_EQ (inkOfCurrentIcon(), juce::Colours::white) << "off again";
}

//==============================================================================
TEST_F (SourceSelection, FieldEntriesAreReadAsSecondsWithAFullStopAndAlwaysRewritten)
{
    // Each entry gives the text typed, the tenths the roller must then hold and the text the field
    // must show. Accepted values are stored in tenths and the field is rewritten with one decimal,
    // for example "2.25" stores 22 and shows "2.2". Per the table, leading spaces and trailing
    // text are ignored ("3 s" gives 30, "1,5" reads as 1). Also per the table, 10 is accepted,
    // while 10.01, negatives, empty text, overflow, nan and hexadecimal keep 70 and show "7.0".
    struct Entry { const char* text; int stored; const char* shown; };

    // From a stored 70 (7.0 s), which no entry here yields (a hexadecimal reading of "0x5"
    // gives 50): rejected entries leave it.
    const Entry entries[] {
        { "1",       10,  "1.0" },
        { "2.25",    22,  "2.2" },
        { "0.1",     1,   "0.1" },
        { "0.0995",  0,   "0.0" },
        { "0.099",   70,  "7.0" },
        { "10",      100, "10.0" },
        { "10.01",   70,  "7.0" },
        { "   3",    30,  "3.0" },
        { "3 s",     30,  "3.0" },
        { "3abc",    30,  "3.0" },
        { "1,5",     10,  "1.0" },
        { "1e1",     100, "10.0" },
        { "+2",      20,  "2.0" },
        { "-1",      70,  "7.0" },
        { "abc",     70,  "7.0" },
        { "",        70,  "7.0" },
        { ".5",      5,   "0.5" },
        { "1e999",   70,  "7.0" },
        { "nan",     70,  "7.0" },
        { "0x5",     70,  "7.0" } };

    auto& settings = Access::settings (c);
    auto& roller = Access::roller (c);

    for (auto* field : { &settings.preRollValue, &settings.postRollValue })
    {
        // A reference to the roller value this field feeds, so each entry can reset it and check
        // it.
        int& target = field == &settings.preRollValue ? roller.preRoll : roller.postRoll;

        for (const auto& entry : entries)
        {
            // The value is reset silently before each entry, so a rejected entry shows as the
            // roller keeping 70 and the field returning to "7.0".
            target = 70;
            field->setText ("7.0", juce::dontSendNotification);
            // sendNotificationSync runs the field's change handler before setText returns.
            field->setText (entry.text, juce::sendNotificationSync);
            EXPECT_EQ (target, entry.stored) << "'" << entry.text << "'";
            EXPECT_EQ (field->getText(), entry.shown) << "'" << entry.text << "'";
        }
    }

    // The last entry is rejected, so both values end at 70.
    EXPECT_EQ (roller.preRoll, 70);
    EXPECT_EQ (roller.postRoll, 70);
}

TEST_F (SourceSelection, FieldsShowTheLoadedTenthsInSeconds)
{
    // Each case writes a state file with a preroll in tenths and an afterroll of 10, then loads it
    // into a new MainComponent. The field shows the tenths divided by ten with one decimal, so a
    // loaded -5 shows as "-0.5", a value typing could not store.
    const std::pair<int, const char*> cases[] { { 10, "1.0" }, { 5, "0.5" }, { 22, "2.2" }, { 100, "10.0" },
                                                { 0, "0.0" }, { -5, "-0.5" }, { 1234, "123.4" } };

    for (const auto& [tenths, text] : cases)
    {
        // A separate temporary home per case is created before the MainComponent that loads from
        // it.
        TemporaryHome otherHome;
        otherHome.getDataFolder().createDirectory();
        otherHome.getDataFolder().getChildFile ("Autosave.vykas")
            .replaceWithText ("<Config preroll='" + juce::String (tenths) + "' afterroll='10'/>");

        MainComponent loaded;
        EXPECT_EQ (Access::settings (loaded).preRollValue.getText(), text) << tenths;
        // The afterroll of 10 must show as "1.0" in the post-roll field.
        EXPECT_EQ (Access::settings (loaded).postRollValue.getText(), "1.0");
    }
}

//==============================================================================
TEST_F (SourceSelection, AnAddressChosenWhileAnotherSourceIsActiveBindsOnlyWhenArtNetIsClicked)
{
    auto& list = Access::settings (c).ipCombo;
    // Holds the index of the item selected at start-up, the loopback address.
    const auto loopback = list.indexOfItemId (list.getSelectedId());
    ASSERT_EQ (list.getText(), "127.0.0.1");
    EXPECT_EQ (Access::roller (c).artReceiver.ipReceive, "127.0.0.1") << "the list's first address reaches the receiver";

    // A marker value, so the next check proves the handler wrote the address again.
    Access::roller (c).artReceiver.ipReceive = "none yet";
    // Deselecting silently first makes the reselection a change the list reports, with the handler
    // run synchronously.
    list.setSelectedItemIndex (-1, juce::dontSendNotification);
    list.setSelectedItemIndex (loopback, juce::sendNotificationSync);
    EXPECT_EQ (Access::roller (c).artReceiver.ipReceive, "127.0.0.1");
    EXPECT_FALSE (artNetListens()) << "SMPTE is the source: nothing is bound";

    click (Access::artNetButton (c));
    EXPECT_TRUE (artNetListens());
}

TEST_F (SourceSelection, ChoosingAnAddressWhileArtNetIsTheSourceBindsAnew)
{
    // Art-Net becomes the source first, so its receiver is active when the address is chosen.
    click (Access::artNetButton (c));
    auto& receiver = Access::roller (c).artReceiver;
    receiver.setIpReceive ("192.0.2.1");    // not local: the bind fails
    // receiveState (true) tries to bind to that address, so the probe must then fail.
    receiver.receiveState (true);
    EXPECT_FALSE (artNetListens());

    auto& list = Access::settings (c).ipCombo;
    const auto index = list.getSelectedItemIndex();
    list.setSelectedItemIndex (-1, juce::dontSendNotification);
    // The same silent deselect and reselect makes the list report the address again, and the
    // receiver must bind anew.
    list.setSelectedItemIndex (index, juce::sendNotificationSync);
    EXPECT_TRUE (artNetListens());
}

//==============================================================================
namespace
{
    // Shared by every test that installs listFakeInputs; setFakeInputs replaces its contents
    // between ticks.
    juce::Array<juce::MidiDeviceInfo> fakeInputs;

    // A plain function, so it can be passed to listMidiInputsWith in place of the real device
    // listing.
    juce::Array<juce::MidiDeviceInfo> listFakeInputs()     { return fakeInputs; }

    void setFakeInputs (std::initializer_list<const char*> names)
    {
        fakeInputs.clear();

        for (auto* name : names)
            fakeInputs.add ({ name, juce::String ("id-") + name });
    }

    juce::StringArray itemsOf (const juce::ComboBox& list)
    {
        juce::StringArray items;

        for (int i = 0; i < list.getNumItems(); ++i)
            items.add (list.getItemText (i) + "#" + juce::String (list.getItemId (i)));

        return items;
    }

    /** The main loop's ticks, as many as given, with the list reports in between. */
    void tick (MainComponent& c, int ticks)
    {
        // timerCallback is called directly because the fixture stopped the timer; the 10 ms of
        // loop afterwards lets queued list reports arrive.
        for (int i = 0; i < ticks; ++i)
            c.timerCallback();

        runLoopFor (10);
    }
}

TEST_F (SourceSelection, WithoutMidiInputsTheListStaysEmptyAndMidiListensToNothing)
{
    auto& list = Access::settings (c).midiCombo;
    EXPECT_EQ (list.getNumItems(), 0);

    click (Access::midiButton (c));
    // 600 ticks span more than two of the polls that 251 ticks cover in the next test. With no
    // inputs, no rebuild is left pending, no device is opened and no preference is stored.
    tick (c, 600);
    EXPECT_EQ (list.getNumItems(), 0);
    EXPECT_FALSE (Access::midiRefreshPending (c));
    EXPECT_TRUE (Access::roller (c).mtcReceiver.getDeviceIdentifier().isEmpty());
    EXPECT_TRUE (Access::prefMidi (c).isEmpty());
}

TEST_F (SourceSelection, ThePollRebuildsTheMidiListWithinTwoPollsKeepingTheSelectionByName)
{
    // The device listing is replaced by the fake list before any inputs are set.
    Access::listMidiInputsWith (c, listFakeInputs);
    auto& list = Access::settings (c).midiCombo;

    setFakeInputs ({ "Desk", "Keys" });
    // 251 ticks reach one poll, which notes that the inputs differ but leaves the list as it was.
    // The next 251 ticks bring the poll that rebuilds it.
    tick (c, 251);
    EXPECT_TRUE (Access::midiRefreshPending (c)) << "the first poll finds the difference";
    EXPECT_EQ (list.getNumItems(), 0);
    tick (c, 251);
    EXPECT_FALSE (Access::midiRefreshPending (c));
    EXPECT_EQ (itemsOf (list), juce::StringArray ({ "Desk#1", "Keys#2" }));
    EXPECT_EQ (list.getSelectedItemIndex(), -1) << "nothing was selected before";

    // A synchronous report of "Keys" stores its name as the MIDI preference.
    list.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (Access::prefMidi (c), "Keys");

    setFakeInputs ({ "Desk" });     // "Keys" unplugged
    // 502 ticks give the two polls a rebuild takes.
    tick (c, 502);
    EXPECT_EQ (itemsOf (list), juce::StringArray ({ "Desk#1" }));
    EXPECT_EQ (list.getSelectedItemIndex(), -1);
    EXPECT_EQ (Access::prefMidi (c), "") << "the handler saw the selection go";

    setFakeInputs ({ "Desk", "Keys" });     // plugged in again: listed, not selected
    tick (c, 502);
    EXPECT_EQ (list.getNumItems(), 2);
    EXPECT_EQ (list.getSelectedItemIndex(), -1);

    list.setSelectedItemIndex (0, juce::sendNotificationSync);
    // With two devices named "Desk", matching by name selects the later item, index 1.
    setFakeInputs ({ "Desk", "Desk" });     // the later of two equal names wins
    tick (c, 502);
    EXPECT_EQ (list.getSelectedItemIndex(), 1);
    EXPECT_EQ (Access::prefMidi (c), "Desk");
}

TEST_F (SourceSelection, AnUnchangedListOfInputsIsNeverRebuilt)
{
    Access::listMidiInputsWith (c, listFakeInputs);
    setFakeInputs ({});
    // 1004 ticks are four polls' worth, always with the same empty listing the list already holds,
    // and no rebuild may be left pending.
    tick (c, 1004);
    EXPECT_FALSE (Access::midiRefreshPending (c));
}

//==============================================================================
TEST_F (SourceSelection, WithoutAnAudioDeviceTheChannelListStaysEmptyAndKeepsTheChannel)
{
    auto& list = Access::settings (c).channelCombo;
    EXPECT_EQ (Access::deviceManager (c).getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (list.getNumItems(), 0);

    // Calls the device manager's change callback directly, as a change of audio devices would,
    // then runs the loop for any reports. With no device the list stays empty and the LTC receiver
    // keeps input channel 0.
    c.changeListenerCallback (&Access::deviceManager (c));
    runLoopFor (20);
    EXPECT_EQ (list.getNumItems(), 0);
    EXPECT_EQ (Access::roller (c).ltcReceiver.inputChannel.load(), 0);
}
