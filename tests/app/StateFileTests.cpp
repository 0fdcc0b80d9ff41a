#include <gtest/gtest.h>
#include "MainComponentTestAccess.h"
#include "TemporaryHome.h"
#include <sys/resource.h>
#include <csignal>

namespace
{
    struct StateFileFixture  : public testing::Test
    {
        juce::File stateFile() const        { return home.getDataFolder().getChildFile ("Autosave.vykas"); }
        juce::File deviceSetupFile() const  { return home.getDataFolder().getChildFile ("audioConfig.vykc"); }

        void writeState (const juce::String& text)
        {
            home.getDataFolder().createDirectory();
            ASSERT_TRUE (stateFile().replaceWithText (text));
        }

        /** Builds the component as the window does; its timer is stopped so ticks come by hand. */
        MainComponent& start()
        {
            component = std::make_unique<MainComponent>();
            component->stopTimer();
            return *component;
        }

        void quit()     { component = nullptr; }

        TemporaryHome home;
        std::unique_ptr<MainComponent> component;
    };

    const char* const initialDocument =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<Config prefinputchannel=\"0\" prefmidi=\"\" preroll=\"10\" afterroll=\"10\"\r\n"
        "        network=\"\" clock=\"0\" inputmode=\"0\"/>\r\n";
}

//==============================================================================
TEST_F (StateFileFixture, AFirstStartMakesPrivateFoldersAndQuittingWritesTheInitialValues)
{
    start();

    for (const auto& folder : { home.getDataFolder().getParentDirectory(), home.getDataFolder() })
    {
        struct stat info {};
        ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &info), 0) << folder.getFullPathName();
        EXPECT_EQ (info.st_mode & 0777, 0700u) << folder.getFullPathName();
    }

    EXPECT_EQ (Access::loadedPreRoll (*component), 10);
    EXPECT_EQ (Access::roller (*component).artReceiver.ipReceive, "") << "the empty saved address replaces 127.0.0.1";

    quit();
    EXPECT_EQ (stateFile().loadFileAsString(), initialDocument);
}

TEST_F (StateFileFixture, LoadsEveryAttributeWhateverTheLayoutAndTheRootsCase)
{
    writeState ("<config clock='1' inputmode='7' network='10.0.0.5'\n afterroll=' 15' preroll='-5'"
                " prefmidi='Desk &amp; Co' prefinputchannel='abc' extra='x'><child/></config>");
    auto& c = start();

    EXPECT_EQ (Access::clockMode (c), 1);
    EXPECT_EQ (Access::inputMode (c), 7);
    EXPECT_EQ (Access::loadedIpReceive (c), "10.0.0.5");
    EXPECT_EQ (Access::roller (c).artReceiver.ipReceive, "10.0.0.5");
    EXPECT_EQ (Access::roller (c).postRoll, 15);
    EXPECT_EQ (Access::roller (c).preRoll, -5);
    EXPECT_EQ (Access::prefMidi (c), "Desk & Co");
    EXPECT_EQ (Access::prefInputChannel (c), 0);
    EXPECT_EQ (Access::roller (c).inputMode, (int) InputMode::none) << "an unknown source selects none";

    c.timerCallback();
    EXPECT_EQ (Access::clockLabel (c).getText(), "00:00:00");
}

TEST_F (StateFileFixture, AConfigWithoutAttributesGivesRollsOfZeroAndAnotherRootLoadsNothing)
{
    writeState ("<Config/>");
    start();
    EXPECT_EQ (Access::roller (*component).preRoll, 0);
    EXPECT_EQ (Access::roller (*component).postRoll, 0);
    quit();

    writeState ("<Settings preroll='25' afterroll='25' clock='1'/>");
    start();
    EXPECT_EQ (Access::roller (*component).preRoll, 10);
    EXPECT_EQ (Access::roller (*component).postRoll, 10);
    EXPECT_EQ (Access::clockMode (*component), 0);
}

TEST_F (StateFileFixture, ABrokenStateFileStartsWithTheDefaults)
{
    juce::Random random (1234);
    juce::MemoryBlock garbage (4096);
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());

    juce::String hugeValues ("<Config preroll='");
    hugeValues << juce::String::repeatedString ("9", 5000) << "' afterroll='-99999999999999999999' network='"
               << juce::String::repeatedString ("1.", 100000) << "'/>";

    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases {
        { "empty",          {} },
        { "cut in a value", juce::MemoryBlock (initialDocument, 70) },
        { "cut after one",  juce::MemoryBlock (initialDocument, 90) },
        { "root left open", juce::MemoryBlock ("<Config preroll='25'><child/>", 29) },
        { "not xml",        juce::MemoryBlock ("preroll=25 afterroll=25", 23) },
        { "garbage",        garbage },
        { "huge values",    juce::MemoryBlock (hugeValues.toRawUTF8(), hugeValues.getNumBytesAsUTF8()) },
        { "ten megabytes",  juce::MemoryBlock (10 * 1024 * 1024, true) } };

    for (const auto& [name, content] : cases)
    {
        home.getDataFolder().createDirectory();
        ASSERT_TRUE (stateFile().replaceWithData (content.getData(), content.getSize())) << name;

        auto& c = start();
        c.timerCallback();

        if (juce::String (name) != "huge values")
        {
            EXPECT_EQ (Access::roller (c).preRoll, 10) << name;
            EXPECT_EQ (Access::roller (c).postRoll, 10) << name;
            EXPECT_EQ (Access::inputMode (c), 0) << name;
        }

        EXPECT_EQ (Access::clockLabel (c).getText(), "00:00:00.00") << name;
        quit();

        EXPECT_TRUE (juce::parseXML (stateFile()) != nullptr) << name << ": quitting writes a whole document";
    }
}

TEST_F (StateFileFixture, AFolderWhereTheStateFileShouldBeIsSurvived)
{
    ASSERT_TRUE (stateFile().getChildFile ("inside").createDirectory());
    auto& c = start();
    c.timerCallback();
    EXPECT_EQ (Access::roller (c).preRoll, 10);
    quit();
}

//==============================================================================
TEST_F (StateFileFixture, TheFirstAutosaveComesOnTheThousandAndFirstTick)
{
    auto& c = start();

    for (int tick = 1; tick <= 1000; ++tick)
        c.timerCallback();

    EXPECT_FALSE (stateFile().exists());
    c.timerCallback();
    ASSERT_TRUE (stateFile().exists());
    EXPECT_EQ (stateFile().loadFileAsString(), initialDocument);

    ASSERT_TRUE (stateFile().deleteFile());

    for (int tick = 1; tick <= 1000; ++tick)
        c.timerCallback();

    EXPECT_FALSE (stateFile().exists());
    c.timerCallback();
    EXPECT_TRUE (stateFile().exists()) << "rewritten although nothing changed";
}

TEST_F (StateFileFixture, SavesTheLiveValuesInTheirFixedOrder)
{
    auto& c = start();
    Access::prefInputChannel (c) = -1;
    Access::prefMidi (c) = "A \"quoted\" <input>";
    Access::roller (c).preRoll = 25;
    Access::roller (c).postRoll = 100;
    Access::roller (c).artReceiver.ipReceive = "127.0.0.1";
    Access::clockMode (c) = 1;
    Access::inputMode (c) = 3;
    Access::saveState (c);

    const auto state = juce::parseXML (stateFile());
    ASSERT_TRUE (state != nullptr);
    EXPECT_EQ (state->getTagName(), "Config");

    const juce::StringArray expectedOrder { "prefinputchannel", "prefmidi", "preroll", "afterroll",
                                            "network", "clock", "inputmode" };
    ASSERT_EQ (state->getNumAttributes(), expectedOrder.size());

    for (int i = 0; i < expectedOrder.size(); ++i)
        EXPECT_EQ (state->getAttributeName (i), expectedOrder[i]);

    EXPECT_EQ (state->getIntAttribute ("prefinputchannel"), -1);
    EXPECT_EQ (state->getStringAttribute ("prefmidi"), "A \"quoted\" <input>");
    EXPECT_EQ (state->getIntAttribute ("preroll"), 25);
    EXPECT_EQ (state->getIntAttribute ("afterroll"), 100);
    EXPECT_EQ (state->getStringAttribute ("network"), "127.0.0.1");
    EXPECT_EQ (state->getIntAttribute ("clock"), 1);
    EXPECT_EQ (state->getIntAttribute ("inputmode"), 3);
}

TEST_F (StateFileFixture, RemovingTheDataFolderWhileRunningIsSurvivedAndTheNextSaveIsWhole)
{
    auto& c = start();
    Access::saveState (c);
    ASSERT_TRUE (home.getDataFolder().getParentDirectory().deleteRecursively());

    Access::roller (c).inputMode = InputMode::none;    // no source: no post-roll ends the lock
    Access::roller (c).locked = true;
    Access::roller (c).lastFrame = 500;

    for (int tick = 0; tick < 2002; ++tick)
        c.timerCallback();

    EXPECT_EQ (Access::displayState (c), (int) DisplayState::freeRunning) << "the clock keeps running";
    EXPECT_FALSE (home.getDataFolder().exists());

    ASSERT_TRUE (home.getDataFolder().createDirectory());
    Access::roller (c).preRoll = 42;

    for (int tick = 0; tick < 1001; ++tick)
        c.timerCallback();

    const auto state = juce::parseXML (stateFile());
    ASSERT_TRUE (state != nullptr);
    EXPECT_EQ (state->getIntAttribute ("preroll"), 42);
}

TEST_F (StateFileFixture, AWriteThatFailsLeavesTheEarlierFileWhole)
{
    auto& c = start();
    Access::roller (c).preRoll = 25;
    Access::saveState (c);
    const auto before = stateFile().loadFileAsString();

    // Every write to a file now fails (EFBIG), as on a full disk.
    std::signal (SIGXFSZ, SIG_IGN);
    rlimit previous {};
    ::getrlimit (RLIMIT_FSIZE, &previous);
    rlimit none = previous;
    none.rlim_cur = 0;
    ::setrlimit (RLIMIT_FSIZE, &none);

    Access::roller (c).preRoll = 77;
    Access::saveState (c);

    ::setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, SIG_DFL);

    EXPECT_EQ (stateFile().loadFileAsString(), before);
    EXPECT_EQ (home.getDataFolder().getNumberOfChildFiles (juce::File::findFiles), 1)
        << "no temporary file is left: "
        << home.getDataFolder().findChildFiles (juce::File::findFiles, false).getFirst().getFileName();
}

//==============================================================================
TEST_F (StateFileFixture, QuittingWithoutADeviceSetupWritesNoDeviceFile)
{
    start();
    EXPECT_EQ (Access::deviceManager (*component).createStateXml(), nullptr);
    quit();
    EXPECT_FALSE (deviceSetupFile().exists());
    EXPECT_TRUE (stateFile().exists());
}

TEST_F (StateFileFixture, QuittingWithARestoredDeviceSetupWritesItBack)
{
    home.getDataFolder().createDirectory();
    ASSERT_TRUE (deviceSetupFile().replaceWithText ("<DEVICESETUP deviceType=\"JACK\" audioInputDeviceName=\"nowhere\"/>"));

    start();
    quit();

    const auto setup = juce::parseXML (deviceSetupFile());
    ASSERT_TRUE (setup != nullptr);
    EXPECT_TRUE (setup->hasTagName ("DEVICESETUP"));
    EXPECT_EQ (setup->getStringAttribute ("audioInputDeviceName"), "nowhere");
    EXPECT_TRUE (deviceSetupFile().loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"));
}
