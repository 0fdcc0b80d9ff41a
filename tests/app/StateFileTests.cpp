#include <gtest/gtest.h>
#include "MainComponentTestAccess.h"
#include "StateFiles.h"
#include "TemporaryHome.h"
#include <sys/resource.h>
#include <csignal>
#include <sstream>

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

    // JUCE's parser recurses once per level: this depth overflows its stack.
    const auto nested = juce::String::repeatedString ("<a>", 30000) + juce::String::repeatedString ("</a>", 30000);
    const auto padded = juce::String ("<Config preroll='25' afterroll='25'/>")
                            + juce::String::repeatedString (" ", (int) StateFiles::maxDocumentSize);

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
        { "ten megabytes",  juce::MemoryBlock (10 * 1024 * 1024, true) },
        { "nested deeply",  juce::MemoryBlock (nested.toRawUTF8(), nested.getNumBytesAsUTF8()) },
        { "whole but too large", juce::MemoryBlock (padded.toRawUTF8(), padded.getNumBytesAsUTF8()) } };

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

    Access::stateWriter (c).waitUntilWritten();
    EXPECT_FALSE (stateFile().exists());
    c.timerCallback();
    Access::stateWriter (c).waitUntilWritten();
    ASSERT_TRUE (stateFile().exists());
    EXPECT_EQ (stateFile().loadFileAsString(), initialDocument);

    ASSERT_TRUE (stateFile().deleteFile());

    for (int tick = 1; tick <= 1000; ++tick)
        c.timerCallback();

    Access::stateWriter (c).waitUntilWritten();
    EXPECT_FALSE (stateFile().exists());
    c.timerCallback();
    Access::stateWriter (c).waitUntilWritten();
    EXPECT_TRUE (stateFile().exists()) << "a deleted file is written again, although nothing changed";
}

TEST_F (StateFileFixture, AnAutosaveLeavesAFileThatHoldsTheStateAloneAndWritesAChange)
{
    auto& c = start();
    Access::saveState (c);

    // Set back, so that any rewrite shows, however coarse the file system's clock.
    const auto setBack = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    ASSERT_TRUE (stateFile().setLastModificationTime (setBack));
    const auto before = stateFile().getLastModificationTime();

    for (int tick = 0; tick < 2 * 1001; ++tick)
        c.timerCallback();

    Access::stateWriter (c).waitUntilWritten();
    EXPECT_EQ (stateFile().getLastModificationTime(), before) << "two autosaves of the same state touched the file";
    EXPECT_EQ (stateFile().loadFileAsString(), initialDocument);

    Access::roller (c).preRoll = 42;

    for (int tick = 0; tick < 1001; ++tick)
        c.timerCallback();

    Access::stateWriter (c).waitUntilWritten();
    EXPECT_GT (stateFile().getLastModificationTime(), before);
    EXPECT_EQ (stateFile().loadFileAsString(), juce::String (initialDocument).replace ("preroll=\"10\"", "preroll=\"42\""));
}

TEST_F (StateFileFixture, OnARunningMessageLoopAChangeAndADeletedFileAreWrittenWithinAboutASecond)
{
    component = std::make_unique<MainComponent>();
    auto& c = *component;

    const auto runUntil = [] (const std::function<bool()>& condition)
    {
        // Generous: this is not a speed test, only a sign that the autosave keeps coming.
        for (const auto start = juce::Time::getMillisecondCounter(); ! condition();)
        {
            if (juce::Time::getMillisecondCounter() - start > 10000)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }

        return true;
    };

    const auto savedPreRoll = [this]
    {
        const auto state = juce::parseXML (stateFile());
        return state != nullptr ? state->getIntAttribute ("preroll") : -1;
    };

    ASSERT_TRUE (runUntil ([&] { return savedPreRoll() == 10; })) << "no first autosave";

    Access::roller (c).preRoll = 42;
    ASSERT_TRUE (runUntil ([&] { return savedPreRoll() == 42; })) << "the change was not saved";

    ASSERT_TRUE (stateFile().deleteFile());
    EXPECT_TRUE (runUntil ([&] { return savedPreRoll() == 42; })) << "the deleted file did not come back";
}

TEST_F (StateFileFixture, QuittingRightAfterAChangeSavesIt)
{
    auto& c = start();
    Access::saveState (c);
    Access::roller (c).postRoll = 33;
    Access::clockMode (c) = 1;
    quit();

    const auto state = juce::parseXML (stateFile());
    ASSERT_TRUE (state != nullptr);
    EXPECT_EQ (state->getIntAttribute ("afterroll"), 33);
    EXPECT_EQ (state->getIntAttribute ("clock"), 1);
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

    Access::stateWriter (c).waitUntilWritten();
    EXPECT_EQ (Access::displayState (c), (int) DisplayState::freeRunning) << "the clock keeps running";
    EXPECT_FALSE (home.getDataFolder().exists());

    ASSERT_TRUE (home.getDataFolder().createDirectory());
    Access::roller (c).preRoll = 42;

    for (int tick = 0; tick < 1001; ++tick)
        c.timerCallback();

    Access::stateWriter (c).waitUntilWritten();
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
namespace
{
    /** What is written to standard error while it lives. */
    class StandardErrorCapture
    {
    public:
        StandardErrorCapture()      : previous (std::cerr.rdbuf (captured.rdbuf())) {}
        ~StandardErrorCapture()     { std::cerr.rdbuf (previous); }

        juce::String text() const   { return captured.str(); }

    private:
        std::ostringstream captured;
        std::streambuf* previous;
    };

    juce::StringArray fileNamesIn (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
            names.add (file.getFileName());

        names.sort (false);
        return names;
    }
}

TEST_F (StateFileFixture, AnUnreadableFileIsKeptBesideItOnceBeforeItIsReplaced)
{
    const juce::String readableSetup ("<DEVICESETUP deviceType=\"JACK\" audioInputDeviceName=\"nowhere\"/>");

    struct Case
    {
        const char* description;
        const char* state;          // nullptr: no file
        const char* deviceSetup;
        juce::StringArray kept;     // the copies that the start leaves
    };

    const Case cases[] {
        { "both readable",            initialDocument, readableSetup.toRawUTF8(), {} },
        { "neither there",            nullptr, nullptr, {} },
        { "a state cut short",        "<Config preroll='25'", nullptr, { "Autosave.vykas.unreadable" } },
        { "a state of another kind",  "<Settings preroll='25'/>", readableSetup.toRawUTF8(), { "Autosave.vykas.unreadable" } },
        { "a state of no bytes",      "", nullptr, { "Autosave.vykas.unreadable" } },
        { "a device setup of another kind", initialDocument, "<Config/>", { "audioConfig.vykc.unreadable" } },
        { "both broken",              "x", "<DEVICESETUP", { "Autosave.vykas.unreadable", "audioConfig.vykc.unreadable" } } };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.description);
        TemporaryHome ownHome;
        const auto folder = ownHome.getDataFolder();
        ASSERT_TRUE (folder.createDirectory());

        for (const auto& [file, content] : { std::pair (folder.getChildFile ("Autosave.vykas"), test.state),
                                             std::pair (folder.getChildFile ("audioConfig.vykc"), test.deviceSetup) })
        {
            if (content != nullptr)
            {
                ASSERT_TRUE (file.replaceWithText (content));
            }
        }

        StandardErrorCapture standardError;
        start();
        quit();

        juce::StringArray found;

        for (const auto& name : fileNamesIn (folder))
            if (name.endsWith (".unreadable"))
                found.add (name);

        EXPECT_EQ (found.joinIntoString (", "), test.kept.joinIntoString (", "));

        for (const auto& name : test.kept)
        {
            const auto original = name.startsWith ("Autosave") ? test.state : test.deviceSetup;
            EXPECT_EQ (folder.getChildFile (name).loadFileAsString(), original) << name;
            EXPECT_TRUE (standardError.text().contains ("kept as " + folder.getChildFile (name).getFullPathName()))
                << standardError.text();
        }

        if (test.kept.isEmpty())
        {
            EXPECT_EQ (standardError.text(), "");
        }
    }
}

TEST_F (StateFileFixture, TheFirstUnreadableCopyIsNeverReplacedAndNoMoreCopiesPileUp)
{
    const auto copy = home.getDataFolder().getChildFile ("Autosave.vykas.unreadable");

    writeState ("first broken");
    start();
    quit();
    EXPECT_EQ (copy.loadFileAsString(), "first broken");

    // The same unreadable file again, as when the save after it failed: the copy stands.
    writeState ("first broken");
    {
        StandardErrorCapture standardError;
        start();
        quit();
        EXPECT_TRUE (standardError.text().contains ("a copy is kept as")) << standardError.text();
    }

    // Another unreadable file: the user's first copy is kept, and the message says why
    // this one is not.
    writeState ("second broken");
    {
        StandardErrorCapture standardError;
        start();
        quit();
        EXPECT_TRUE (standardError.text().contains ("it is not kept, as " + copy.getFullPathName()))
            << standardError.text();
    }

    EXPECT_EQ (copy.loadFileAsString(), "first broken");
    EXPECT_EQ (fileNamesIn (home.getDataFolder()).joinIntoString (", "), "Autosave.vykas, Autosave.vykas.unreadable");
    EXPECT_EQ (stateFile().loadFileAsString(), initialDocument);
}

TEST_F (StateFileFixture, AStartRemovesOnlyTheTemporaryFilesThatEarlierWritesLeft)
{
    const auto folder = home.getDataFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto longAgo = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5);

    const std::pair<const char*, bool> files[] {     // name, left over from an earlier write
        { "Autosave_temp1a2b3c4d.vykas",      true },
        { "Autosave_tempfffffff02.vykas",     true },     // JUCE's number after a name in use
        { "audioConfig_temp7e.vykc",          true },
        { "Autosave_tempnotes.vykas",         false },
        { "Autosave_temp1a2b.txt",            false },
        { "Autosave_temp.vykas",              false },
        { "Other_temp1a2b.vykas",             false },
        { "audioConfig_temp1a2b.vykas",       false },
        { "Autosave.vykas.unreadable",        false } };

    for (const auto& [name, leftOver] : files)
    {
        const auto file = folder.getChildFile (name);
        ASSERT_TRUE (file.replaceWithText ("x"));
        ASSERT_TRUE (file.setLastModificationTime (longAgo));
    }

    // Another instance's write under way: the same kind of name, but seconds old.
    ASSERT_TRUE (folder.getChildFile ("Autosave_temp99.vykas").replaceWithText ("x"));

    start();

    for (const auto& [name, leftOver] : files)
        EXPECT_EQ (folder.getChildFile (name).exists(), ! leftOver) << name;

    EXPECT_TRUE (folder.getChildFile ("Autosave_temp99.vykas").exists());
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
