/*
 * Checks how the program's state file and device-setup file are read, saved, copied aside and
 * refused. Most tests build the main component in this process, stop its timer, drive autosaves by
 * hand through `timerCallback` and reach its inner values through `Access`. The fixture gives each
 * test a temporary home: `start` builds the component, which reads the files, and `quit` destroys
 * it, which saves them, so every round runs `start` before `quit`. Autosaves go through a state
 * writer whose `waitUntilWritten` is called before the disk is inspected. The last group calls
 * `StateFiles` directly to check its reading limits, its guarded open and its choice of documents
 * folder.
 */
#include <gtest/gtest.h>
#include "CountOf.h"
#include "MainComponentTestAccess.h"
#include "StateFiles.h"
#include "TemporaryHome.h"
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <functional>
#include <sstream>
#include <thread>
#include <tuple>

namespace
{
    struct StateFileFixture  : public testing::Test
    {
        // Both paths lie in the fixture home's data folder, so each test sees only its own files.
        juce::File stateFile() const        { return home.getDataFolder().getChildFile ("Autosave.vykas"); }
        juce::File deviceSetupFile() const  { return home.getDataFolder().getChildFile ("audioConfig.vykc"); }

        void writeState (const juce::String& text)
        {
            // A fresh home has no data folder yet, and the write would fail without it.
            home.getDataFolder().createDirectory();
            ASSERT_TRUE (stateFile().replaceWithText (text));
        }

        /** Builds the component as the window does; its timer is stopped so ticks come by hand. */
        MainComponent& start()
        {
            component = std::make_unique<MainComponent>();
            // Stopping the timer right away means that no tick comes from a message loop, so the
            // counts below (1,001 ticks to an autosave) are exact.
            component->stopTimer();
            return *component;
        }

        // Destroying the component performs the quit's save.
        void quit()     { component = nullptr; }

        TemporaryHome home;
        std::unique_ptr<MainComponent> component;
    };

    // The exact bytes that saving the defaults produces: CRLF line ends, a blank line after the
    // declaration and the attributes in their fixed order; several tests compare whole files
    // against this text.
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

    // Both the data folder and its parent must have mode 0700, so that only the owner can list,
    // read or enter them.
    for (const auto& folder : { home.getDataFolder().getParentDirectory(), home.getDataFolder() })
    {
        struct stat info {};
        ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &info), 0) << folder.getFullPathName();
        EXPECT_EQ (info.st_mode & 0777, 0700u) << folder.getFullPathName();
    }

    EXPECT_EQ (Access::loadedPreRoll (*component), 10);
    EXPECT_EQ (Access::roller (*component).artReceiver.ipReceive, "") << "the empty saved address replaces 127.0.0.1";

    quit();
    // Nothing was loaded from disk, so the quit's save gives the defaults exactly.
    EXPECT_EQ (stateFile().loadFileAsString(), initialDocument);
}

TEST_F (StateFileFixture, LoadsEveryAttributeWhateverTheLayoutAndTheRootsCase)
{
    // Lower-case root, single quotes, a line break inside the tag, a leading blank in `afterroll`,
    // an entity in `prefmidi`, a non-number in `prefinputchannel`, an unknown attribute and a
    // child element: each of these is accepted or ignored.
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
    // `'abc'` reads as 0.
    EXPECT_EQ (Access::prefInputChannel (c), 0);
    EXPECT_EQ (Access::roller (c).inputMode, (int) InputMode::none) << "an unknown source selects none";

    // One tick draws the label; with clock mode 1 it shows no hundredths, unlike the
    // `"00:00:00.00"` seen in mode 0 below.
    c.timerCallback();
    EXPECT_EQ (Access::clockLabel (c).getText(), "00:00:00");
}

TEST_F (StateFileFixture, AConfigWithoutAttributesGivesRollsOfZeroAndAnotherRootLoadsNothing)
{
    // A `Config` root with no attributes loads each missing roll as 0.
    writeState ("<Config/>");
    start();
    EXPECT_EQ (Access::roller (*component).preRoll, 0);
    EXPECT_EQ (Access::roller (*component).postRoll, 0);
    quit();

    // Any other root loads nothing, so the default rolls of 10 and clock mode 0 stay.
    writeState ("<Settings preroll='25' afterroll='25' clock='1'/>");
    start();
    EXPECT_EQ (Access::roller (*component).preRoll, 10);
    EXPECT_EQ (Access::roller (*component).postRoll, 10);
    EXPECT_EQ (Access::clockMode (*component), 0);
}

TEST_F (StateFileFixture, ABrokenStateFileStartsWithTheDefaults)
{
    // A fixed seed gives the same 4,096 bytes of garbage on every run.
    juce::Random random (1234);
    juce::MemoryBlock garbage (4096);
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());

    // JUCE's parser recurses once per level: this depth overflows its stack.
    const auto nested = juce::String::repeatedString ("<a>", 30000) + juce::String::repeatedString ("</a>", 30000);
    // A whole document followed by `maxDocumentSize` blanks is longer than the limit, so it must
    // be refused on size alone although it would parse.
    const auto padded = juce::String ("<Config preroll='25' afterroll='25'/>")
                            + juce::String::repeatedString (" ", (int) StateFiles::maxDocumentSize);

    // Five thousand nines, a twenty-digit negative and a network value of 200,000 characters;
    // whatever rolls these give are not checked below.
    juce::String hugeValues ("<Config preroll='");
    hugeValues << juce::String::repeatedString ("9", 5000) << "' afterroll='-99999999999999999999' network='"
               << juce::String::repeatedString ("1.", 100000) << "'/>";

    // The two cut cases take the first 70 and 90 bytes of `initialDocument`, so neither has a
    // closed root; "ten megabytes" is a zeroed block.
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
        // `replaceWithData` writes the bytes exactly, including the empty and the zeroed cases.
        ASSERT_TRUE (stateFile().replaceWithData (content.getData(), content.getSize())) << name;

        auto& c = start();
        // One tick is needed before the label is checked.
        c.timerCallback();

        // For huge values only the clock and the saved document are held to account, not the
        // rolls.
        if (juce::String (name) != "huge values")
        {
            EXPECT_EQ (Access::roller (c).preRoll, 10) << name;
            EXPECT_EQ (Access::roller (c).postRoll, 10) << name;
            EXPECT_EQ (Access::inputMode (c), 0) << name;
        }

        EXPECT_EQ (Access::clockLabel (c).getText(), "00:00:00.00") << name;
        quit();

        // Whatever was read, the file left by quitting must parse.
        EXPECT_TRUE (juce::parseXML (stateFile()) != nullptr) << name << ": quitting writes a whole document";
    }
}

TEST_F (StateFileFixture, AFolderWhereTheStateFileShouldBeIsSurvived)
{
    // A folder, with something inside it, stands where the state file should be.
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

    // A thousand ticks are not yet enough for an autosave.
    for (int tick = 1; tick <= 1000; ++tick)
        c.timerCallback();

    // Waiting first means that a write still under way cannot make the file appear after this
    // check.
    Access::stateWriter (c).waitUntilWritten();
    EXPECT_FALSE (stateFile().exists());
    c.timerCallback();
    Access::stateWriter (c).waitUntilWritten();
    ASSERT_TRUE (stateFile().exists());
    EXPECT_EQ (stateFile().loadFileAsString(), initialDocument);

    // The next 1,001 ticks must write the file again, although nothing has changed, because it is
    // gone.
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
    // A direct save puts the file there before the autosaves begin.
    Access::saveState (c);

    // Set back, so that any rewrite shows, however coarse the file system's clock.
    const auto setBack = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    // One hour back, so that any rewrite moves the time forward even on a file system with a
    // coarse clock.
    ASSERT_TRUE (stateFile().setLastModificationTime (setBack));
    const auto before = stateFile().getLastModificationTime();

    // 2,002 ticks are two autosaves.
    for (int tick = 0; tick < 2 * 1001; ++tick)
        c.timerCallback();

    Access::stateWriter (c).waitUntilWritten();
    // An unchanged time shows that neither autosave rewrote the identical state.
    EXPECT_EQ (stateFile().getLastModificationTime(), before) << "two autosaves of the same state touched the file";
    EXPECT_EQ (stateFile().loadFileAsString(), initialDocument);

    Access::roller (c).preRoll = 42;

    // One more autosave after the change must rewrite the file.
    for (int tick = 0; tick < 1001; ++tick)
        c.timerCallback();

    Access::stateWriter (c).waitUntilWritten();
    EXPECT_GT (stateFile().getLastModificationTime(), before);
    // The only difference from the defaults is the changed `preroll`.
    EXPECT_EQ (stateFile().loadFileAsString(), juce::String (initialDocument).replace ("preroll=\"10\"", "preroll=\"42\""));
}

TEST_F (StateFileFixture, OnARunningMessageLoopAChangeAndADeletedFileAreWrittenWithinAboutASecond)
{
    // Built without `start`, so the timer keeps running and ticks come from the message loop.
    component = std::make_unique<MainComponent>();
    auto& c = *component;

    // Runs the message loop 20 ms at a time until the condition holds, giving up after 10 seconds;
    // the unsigned millisecond counter makes the subtraction correct across a wrap.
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

    // -1 when there is no file or it does not parse; the values waited for are 10 and 42.
    const auto savedPreRoll = [this]
    {
        const auto state = juce::parseXML (stateFile());
        return state != nullptr ? state->getIntAttribute ("preroll") : -1;
    };

    ASSERT_TRUE (runUntil ([&] { return savedPreRoll() == 10; })) << "no first autosave";

    Access::roller (c).preRoll = 42;
    ASSERT_TRUE (runUntil ([&] { return savedPreRoll() == 42; })) << "the change was not saved";

    ASSERT_TRUE (stateFile().deleteFile());
    // The running autosave must write a deleted file back with the current value.
    EXPECT_TRUE (runUntil ([&] { return savedPreRoll() == 42; })) << "the deleted file did not come back";
}

TEST_F (StateFileFixture, QuittingRightAfterAChangeSavesIt)
{
    auto& c = start();
    // Saving first and changing afterwards means that only the quit's save can carry the new
    // values.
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
    // Quotes and angle brackets check that the writer escapes the value and that the reader
    // restores it.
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

    // The same order as in `initialDocument`.
    const juce::StringArray expectedOrder { "prefinputchannel", "prefmidi", "preroll", "afterroll",
                                            "network", "clock", "inputmode" };
    // Exactly these seven attributes, nothing more.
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
    // Removes the data folder's parent as well, so the next write has no folder to go into.
    ASSERT_TRUE (home.getDataFolder().getParentDirectory().deleteRecursively());

    Access::roller (c).inputMode = InputMode::none;    // no source: no post-roll ends the lock
    Access::roller (c).locked = true;
    Access::roller (c).lastFrame = 500;

    // 2,002 ticks give two autosaves that fail while the folder is gone.
    for (int tick = 0; tick < 2002; ++tick)
        c.timerCallback();

    Access::stateWriter (c).waitUntilWritten();
    // The failed saves leave the clock in its running state.
    EXPECT_EQ (Access::displayState (c), (int) DisplayState::freeRunning) << "the clock keeps running";
    // An autosave does not make the folder again.
    EXPECT_FALSE (home.getDataFolder().exists());

    // Once the folder is back, the next autosave must write a whole document that includes the new
    // value.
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
    // Only the soft limit is set to zero, so it can be raised back to the saved value afterwards.
    none.rlim_cur = 0;
    ::setrlimit (RLIMIT_FSIZE, &none);

    Access::roller (c).preRoll = 77;
    Access::saveState (c);

    ::setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, SIG_DFL);

    // The failed save must leave the earlier document, with `preroll` 25, untouched.
    EXPECT_EQ (stateFile().loadFileAsString(), before);
    // The state file must be the only file there; the message names the first file found, to show
    // a stray file if there is one.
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
        // Swaps `std::cerr`'s buffer, so only output sent through `std::cerr` is caught, not
        // writes made directly to file descriptor 2.
        StandardErrorCapture()      : previous (std::cerr.rdbuf (captured.rdbuf())) {}
        // Puts back the buffer that `std::cerr` had before.
        ~StandardErrorCapture()     { std::cerr.rdbuf (previous); }

        juce::String text() const   { return captured.str(); }

    private:
        std::ostringstream captured;
        std::streambuf* previous;
    };

    // Files directly in the folder, without subfolders, sorted case-sensitively;
    // `"Autosave.vykas"` therefore comes before `"Autosave.vykas.unreadable"`.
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
    // The cases below point into this string, which outlives them.
    const juce::String readableSetup ("<DEVICESETUP deviceType=\"JACK\" audioInputDeviceName=\"nowhere\"/>");

    struct Case
    {
        const char* description;
        // The two contents are written only where they are not `nullptr`.
        const char* state;          // nullptr: no file
        const char* deviceSetup;
        juce::StringArray kept;     // the copies that the start leaves
    };

    // A document that parses but has the other file's root, as in "a state of another kind", is
    // treated like a broken one and copied aside.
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

        // Each file is planted only where the case gives content; a missing file must be neither
        // copied nor mentioned.
        for (const auto& [file, content] : { std::pair (folder.getChildFile ("Autosave.vykas"), test.state),
                                             std::pair (folder.getChildFile ("audioConfig.vykc"), test.deviceSetup) })
        {
            if (content != nullptr)
            {
                ASSERT_TRUE (file.replaceWithText (content));
            }
        }

        // Capturing begins before the start, which is where the reading and copying take place.
        StandardErrorCapture standardError;
        start();
        quit();

        juce::StringArray found;

        for (const auto& name : fileNamesIn (folder))
            if (name.endsWith (".unreadable"))
                found.add (name);

        // Joined names compare both which copies exist and how many.
        EXPECT_EQ (found.joinIntoString (", "), test.kept.joinIntoString (", "));

        for (const auto& name : test.kept)
        {
            // Each copy must hold exactly what was planted under its file's name.
            const auto original = name.startsWith ("Autosave") ? test.state : test.deviceSetup;
            EXPECT_EQ (folder.getChildFile (name).loadFileAsString(), original) << name;
            EXPECT_TRUE (standardError.text().contains ("kept as " + folder.getChildFile (name).getFullPathName()))
                << standardError.text();
        }

        if (test.kept.isEmpty())
        {
            // With nothing kept, nothing may be printed at all.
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
    // The first start keeps the unreadable state beside it.
    EXPECT_EQ (copy.loadFileAsString(), "first broken");

    // The same unreadable file again, as when the save after it failed: the copy stands.
    writeState ("first broken");
    {
        StandardErrorCapture standardError;
        start();
        quit();
        // With the same content, the existing copy already holds it, so the message still says
        // that a copy is kept.
        EXPECT_TRUE (standardError.text().contains ("a copy is kept as")) << standardError.text();
    }

    // Another unreadable file: the user's first copy is kept, and the message says why
    // this one is not.
    writeState ("second broken");
    {
        StandardErrorCapture standardError;
        start();
        quit();
        // Different content must not overwrite the first copy, and the message names the copy that
        // stands in the way.
        EXPECT_TRUE (standardError.text().contains ("it is not kept, as " + copy.getFullPathName()))
            << standardError.text();
    }

    EXPECT_EQ (copy.loadFileAsString(), "first broken");
    // No second or numbered copy appears: only the state file and its single copy.
    EXPECT_EQ (fileNamesIn (home.getDataFolder()).joinIntoString (", "), "Autosave.vykas, Autosave.vykas.unreadable");
    // Each quit writes the defaults over the unreadable state.
    EXPECT_EQ (stateFile().loadFileAsString(), initialDocument);
}

TEST_F (StateFileFixture, AStartRemovesOnlyTheTemporaryFilesThatEarlierWritesLeft)
{
    const auto folder = home.getDataFolder();
    ASSERT_TRUE (folder.createDirectory());
    // Five minutes old: old enough to count as left over by a finished write.
    const auto longAgo = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5);

    // A leftover is the file's base name, then `"_temp"`, then hex digits only, then that same
    // file's extension; the false rows break one of these rules each: no digits, non-hex letters,
    // a wrong extension, or an unknown base.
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
        // Every planted file gets the same old time, so only its name decides whether it is
        // removed.
        ASSERT_TRUE (file.setLastModificationTime (longAgo));
    }

    // Another instance's write under way: the same kind of name, but seconds old.
    ASSERT_TRUE (folder.getChildFile ("Autosave_temp99.vykas").replaceWithText ("x"));

    start();

    for (const auto& [name, leftOver] : files)
        EXPECT_EQ (folder.getChildFile (name).exists(), ! leftOver) << name;

    // A recent file with a matching name must survive, so age matters as well as the name.
    EXPECT_TRUE (folder.getChildFile ("Autosave_temp99.vykas").exists());
}

//==============================================================================
TEST_F (StateFileFixture, QuittingWithoutADeviceSetupWritesNoDeviceFile)
{
    start();
    // No device setup was read or chosen, so the device manager has no state to give.
    EXPECT_EQ (Access::deviceManager (*component).createStateXml(), nullptr);
    quit();
    // With no setup, the quit writes only the state file.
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
    // The setup is written with the same declaration and blank line, in CRLF, as the state file.
    EXPECT_TRUE (deviceSetupFile().loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"));
}

//==============================================================================
namespace
{
    /** Releases a reader that waits in open(2) on one of the FIFOs, once the time is up, by
        opening the FIFO's writing end again and again until stopped; says whether it had to. */
    class FifoWatchdog
    {
    public:
        // The thread is started in the initializer list; because `thread` is declared last, every
        // member that `run` reads is already constructed.
        FifoWatchdog (juce::Array<juce::File> fifos, int milliseconds)
            : watched (std::move (fifos)), timeout (milliseconds), thread ([this] { run(); })
        {}

        // Destruction stops and joins the thread, so it never outlives the object it reads.
        ~FifoWatchdog()     { stop(); }

        // Sets the flag under the lock and wakes the thread, so it leaves its wait at once; a
        // second call finds the thread already joined and returns the same answer.
        bool stop()
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                stopped = true;
            }

            woken.notify_all();

            if (thread.joinable())
                thread.join();

            return released;
        }

    private:
        void run()
        {
            std::unique_lock<std::mutex> guard (lock);

            // The first wait lasts the full timeout; after that the FIFOs are tried every 100 ms
            // until `stop` is called, since `wait_for` with a predicate returns true as soon as
            // `stopped` is set.
            for (auto wait = timeout; ! woken.wait_for (guard, wait, [this] { return stopped; });
                 wait = std::chrono::milliseconds (100))
            {
                for (const auto& file : watched)
                {
                    struct stat info {};

                    // `stat` follows links, so a link to a FIFO is watched too; anything that is
                    // not a FIFO at this moment is skipped.
                    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISFIFO (info.st_mode))
                        continue;

                    // Succeeds only while a reader has the FIFO open or waits to.
                    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);

                    // Opening the writing end lets a reader blocked in `open` go on; closing it at
                    // once gives that reader end-of-file.
                    if (fd >= 0)
                    {
                        // Set on the watchdog thread and read by `stop` after the join.
                        released = true;
                        ::close (fd);
                    }
                }
            }
        }

        const juce::Array<juce::File> watched;
        const std::chrono::milliseconds timeout;
        std::mutex lock;
        std::condition_variable woken;
        // Guarded by `lock`, both for writing in `stop` and for the predicate in `run`.
        bool stopped = false;
        std::atomic<bool> released { false };
        std::thread thread;
    };

    /** While it lives no file grows past 256 MiB: a copy that ran on without end fails
        instead of filling the disk. */
    class FileSizeLimit
    {
    public:
        FileSizeLimit()
        {
            // With `SIGXFSZ` ignored, a write past the limit fails with an error instead of ending
            // the test process.
            std::signal (SIGXFSZ, SIG_IGN);
            ::getrlimit (RLIMIT_FSIZE, &previous);
            auto limited = previous;
            // 256 MiB, or any lower limit that is already in force.
            limited.rlim_cur = std::min<rlim_t> (previous.rlim_cur, 256 << 20);
            ::setrlimit (RLIMIT_FSIZE, &limited);
        }

        ~FileSizeLimit()
        {
            ::setrlimit (RLIMIT_FSIZE, &previous);
            // Puts back the default action for the signal.
            std::signal (SIGXFSZ, SIG_DFL);
        }

    private:
        rlimit previous {};
    };

    bool isRegularFile (const juce::File& file)
    {
        struct stat info {};
        // `lstat`, so a link is never counted as a regular file, even when it points to one.
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
    }

    /** The kind of thing at the path itself, a link not followed; 0 when there is nothing. */
    mode_t kindAt (const juce::File& file)
    {
        struct stat info {};
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
    }

    bool makeSocket (const juce::File& file)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const auto path = file.getFullPathName().toStdString();

        // The path and its terminating zero must fit in the fixed-size `sun_path`; the zero comes
        // from the zeroed address.
        if (path.size() >= sizeof (address.sun_path))
            return false;

        std::copy (path.begin(), path.end(), address.sun_path);
        const auto fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        // Binding creates the socket file in the file system; closing the descriptor leaves that
        // file in place, which is all the test needs.
        const auto bound = fd >= 0 && ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;

        if (fd >= 0)
            ::close (fd);

        return bound;
    }
}

TEST_F (StateFileFixture, WhatIsNotARegularFileIsNeitherWaitedOnNorReadNorCopied)
{
    struct Case
    {
        const char* description;
        std::function<bool (const juce::File& place, const juce::File& home)> make;
        bool replacedBySaving;
    };

    // Mode 0600, so only the owner can open the FIFO.
    const auto fifo = [] (const juce::File& file) { return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0; };
    const auto link = [] (const juce::File& file, const char* target) { return ::symlink (target, file.getFullPathName().toRawUTF8()) == 0; };

    // The FIFO behind the link is made in the home, outside the data folder, so that only the link
    // is at the file's place.
    const Case cases[] {
        { "a FIFO",              [&] (auto& place, auto&) { return fifo (place); }, true },
        { "a link to a FIFO",    [&] (auto& place, auto& h) { return fifo (h.getChildFile ("fifo")) && link (place, h.getChildFile ("fifo").getFullPathName().toRawUTF8()); }, true },
        { "a link to /dev/zero", [&] (auto& place, auto&) { return link (place, "/dev/zero"); }, true },
        { "a link to /dev/null", [&] (auto& place, auto&) { return link (place, "/dev/null"); }, true },
        { "a link loop",         [&] (auto& place, auto&) { return link (place, place.getFullPathName().toRawUTF8()); }, true },
        { "a socket",            [&] (auto& place, auto&) { return makeSocket (place); }, true },
        { "a folder",            [&] (auto& place, auto&) { return place.getChildFile ("inside").createDirectory().wasOk(); }, false } };

    // A copy of /dev/zero could not run past 256 MiB while this limit lives.
    const FileSizeLimit noEndlessCopy;

    for (const auto& test : cases)
    {
        // Each thing is tried as the state file and as the device setup, each time in a fresh
        // home.
        for (const auto* name : { "Autosave.vykas", "audioConfig.vykc" })
        {
            SCOPED_TRACE (juce::String (test.description) + " as " + name);
            TemporaryHome ownHome;
            const auto folder = ownHome.getDataFolder();
            ASSERT_TRUE (folder.createDirectory());
            const auto place = folder.getChildFile (name);
            ASSERT_TRUE (test.make (place, ownHome.getFolder()));
            // Recorded before the start, so it can be shown afterwards that nothing but a save
            // changed the thing.
            const auto kindBefore = kindAt (place);

            juce::String said;
            {
                StandardErrorCapture standardError;
                // If the start blocks opening the FIFO, the watchdog frees it after 10 seconds and
                // reports that it had to.
                FifoWatchdog watchdog ({ place }, 10000);
                auto& c = start();
                // Stopped straight after the start, so that a true result can come only from the
                // start having waited.
                EXPECT_FALSE (watchdog.stop()) << "the start waited for a writer";
                EXPECT_EQ (Access::roller (c).preRoll, 10);
                EXPECT_EQ (Access::clockMode (c), 0);

                // Three autosaves, so that a failing one would be said three times.
                for (int tick = 0; tick < 3 * 1001; ++tick)
                    c.timerCallback();

                Access::stateWriter (c).waitUntilWritten();
                quit();
                said = standardError.text();
            }

            // Said once, although the start, three autosaves and the quit all pass by it.
            EXPECT_EQ (countOf (said, place.getFullPathName() + " is not a regular file, so it is not read and the defaults are used"), 1) << said;
            // The not-a-regular-file message replaces the "cannot be read" one; the two must not
            // both appear.
            EXPECT_FALSE (said.contains ("cannot be read")) << said;
            EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*.unreadable"), 0);

            const auto isState = juce::String (name) == "Autosave.vykas";

            if (isState && test.replacedBySaving)
            {
                // For the state file, every case but the folder ends with a regular file holding
                // the defaults.
                EXPECT_TRUE (isRegularFile (place)) << "the save puts a file in its place";
                EXPECT_EQ (place.loadFileAsString(), initialDocument);
            }
            else
            {
                // No device setup to write, or a folder that no file can replace.
                EXPECT_EQ (kindAt (place), kindBefore);
            }

            // Only a folder in place of the state file makes the saves fail, and that failure is
            // said once across three autosaves and the quit.
            EXPECT_EQ (countOf (said, place.getFullPathName() + " cannot be written (a folder is in its place)"),
                       isState && ! test.replacedBySaving ? 1 : 0) << said;
        }
    }
}

TEST_F (StateFileFixture, AnUnreadableCopyHoldsNoMoreThanTheStartRead)
{
    // As a file that has grown past the limit: far larger than anything the start reads.
    const auto content = juce::String::repeatedString ("0123456789", 1024 * 1024);
    const auto copy = home.getDataFolder().getChildFile ("Autosave.vykas.unreadable");
    // One byte past the limit is enough to know that the file is too large, so the copy is cut to
    // that length.
    const auto readSize = (size_t) StateFiles::maxDocumentSize + 1;

    for (const auto* round : { "the first start", "a start with the same file again" })
    {
        SCOPED_TRACE (round);
        writeState (content);
        StandardErrorCapture standardError;
        start();
        quit();

        // On the second start the copy already holds these bytes, so it must be neither grown nor
        // replaced.
        EXPECT_EQ (copy.getSize(), (juce::int64) readSize);
        EXPECT_EQ (copy.loadFileAsString(), content.substring (0, (int) readSize));
        EXPECT_TRUE (standardError.text().contains ("a copy of its first " + juce::String (readSize) + " bytes is kept as "
                                                    + copy.getFullPathName())) << standardError.text();
        // The quit writes the defaults over the oversized state each round.
        EXPECT_EQ (stateFile().loadFileAsString(), initialDocument);
    }
}

TEST_F (StateFileFixture, NothingAtTheCopysNameIsWrittenThroughOrOver)
{
    const auto copy = home.getDataFolder().getChildFile ("Autosave.vykas.unreadable");
    const auto elsewhere = home.getFolder().getChildFile ("elsewhere");

    struct Case
    {
        const char* description;
        std::function<bool()> plant;
        const char* said;
        bool elsewhereThere;    // then holding what it held
    };

    // Plants a link at the copy's own name.
    const auto linkTo = [&copy] (const juce::File& target)
    {
        return ::symlink (target.getFullPathName().toRawUTF8(), copy.getFullPathName().toRawUTF8()) == 0;
    };

    // A link to an existing file, a link to nothing, and a regular earlier copy: each of them
    // stands in the way of the copy.
    const Case cases[] {
        { "a link to a file elsewhere", [&] { return elsewhere.replaceWithText ("precious") && linkTo (elsewhere); }, " is in the way", true },
        { "a link to where nothing is", [&] { return linkTo (elsewhere); }, " is in the way", false },
        { "an earlier copy",            [&] { return copy.replaceWithText ("earlier"); }, " still holds an earlier unreadable file", false } };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.description);
        // The broken state is longer than `"earlier"` or `"precious"`, so any write through a link
        // or over the earlier copy would show in their contents.
        writeState ("broken, and longer than what is there");
        ASSERT_TRUE (test.plant());
        const auto kindBefore = kindAt (copy);
        const auto copyBefore = copy.loadFileAsString();

        StandardErrorCapture standardError;
        start();
        quit();

        // A link stays a link, and the earlier copy stays a regular file.
        EXPECT_EQ (kindAt (copy), kindBefore);
        EXPECT_EQ (copy.loadFileAsString(), copyBefore);
        // For a link to nothing, no file may appear at its target.
        EXPECT_EQ (kindAt (elsewhere), test.elsewhereThere ? (mode_t) S_IFREG : 0);
        EXPECT_EQ (elsewhere.loadFileAsString(), test.elsewhereThere ? "precious" : "");
        EXPECT_TRUE (standardError.text().contains ("it is not kept, as " + copy.getFullPathName() + test.said)) << standardError.text();

        ::unlink (copy.getFullPathName().toRawUTF8());
        elsewhere.deleteFile();
    }
}

TEST_F (StateFileFixture, WhatTheProgramWritesItReadsBackWithTheSameSettings)
{
    const auto repeated = [] (juce::juce_wchar c, int count)
    {
        return juce::String::repeatedString (juce::String::charToString (c), count);
    };

    // Written by hand, with as few escapes as XML allows, so that JUCE's writer adds its own.
    const auto inSingleQuotes = [] (const juce::String& value)
    {
        return value.replace ("&", "&amp;").replace ("'", "&apos;").replace ("<", "&lt;");
    };

    const auto longest = StateFiles::maxValueLength;

    // U+00E9 takes 2 bytes in UTF-8, so 16,000 of them make 32,000 bytes; U+10FFFF, the highest
    // code point, takes 4.
    const std::pair<const char*, std::pair<juce::String, juce::String>> cases[] {   // MIDI name, address
        { "a long non-ASCII MIDI name",          { repeated (0xe9, 16000), "127.0.0.1" } },
        { "the longest values, widest escapes",  { repeated (0x10ffff, longest), repeated (0x10ffff, longest) } },
        { "the longest values of quotes",        { repeated ('"', longest), repeated ('\'', longest) } },
        { "line ends, tabs and markup",          { "a\r\nb\t<c> & \"d\"", "" } } };

    for (const auto& [description, values] : cases)
    {
        SCOPED_TRACE (description);
        const auto& [midi, address] = values;

        const auto document = "<Config prefinputchannel='2' prefmidi='" + inSingleQuotes (midi)
                                + "' preroll='25' afterroll='33' network='" + inSingleQuotes (address)
                                + "' clock='1' inputmode='1'/>";
        writeState (document);

        StandardErrorCapture standardError;
        // Each entry reads one loaded setting as text, so a whole set of settings can be compared
        // in a single expression.
        std::vector<std::function<juce::String (MainComponent&)>> settings {
            [] (auto& c) { return juce::String (Access::roller (c).preRoll); },
            [] (auto& c) { return juce::String (Access::roller (c).postRoll); },
            [] (auto& c) { return juce::String (Access::clockMode (c)); },
            [] (auto& c) { return juce::String (Access::inputMode (c)); },
            [] (auto& c) { return juce::String (Access::prefInputChannel (c)); },
            [] (auto& c) { return Access::prefMidi (c); },
            [] (auto& c) { return Access::roller (c).artReceiver.ipReceive; } };

        const auto readSettings = [&]
        {
            juce::StringArray found;

            for (const auto& setting : settings)
                found.add (setting (*component));

            return found;
        };

        // Printed in part: the values run to thousands of characters.
        const auto shown = [] (const juce::StringArray& read) { return read.joinIntoString (" | ").substring (0, 200); };

        // The first start reads the hand-written document.
        start();
        const auto loaded = readSettings();
        // The expected values follow the order of `settings`.
        EXPECT_TRUE (loaded == juce::StringArray ("25", "33", "1", "1", "2", midi, address)) << shown (loaded);
        quit();

        const auto saved = stateFile().loadFileAsString();
        // The saved file must stay within the read limit, or the next start would refuse it.
        EXPECT_LE (stateFile().getSize(), StateFiles::maxDocumentSize);

        // The second start reads the program's own output, which must give the same values.
        start();
        const auto reloaded = readSettings();
        EXPECT_TRUE (reloaded == loaded) << shown (reloaded);
        quit();

        // A second save of the same values must give the same bytes.
        EXPECT_EQ (stateFile().loadFileAsString(), saved) << "the second save differs";
        // Nothing in the hand-written or the saved file may be refused or reported.
        EXPECT_EQ (standardError.text(), "");
    }
}

TEST_F (StateFileFixture, ADeviceSetupIsReadBackAsItWasWritten)
{
    home.getDataFolder().createDirectory();
    // `maxValueLength` double quotes inside a single-quoted attribute.
    const auto quotes = juce::String::repeatedString ("\"", StateFiles::maxValueLength);
    ASSERT_TRUE (deviceSetupFile().replaceWithText ("<DEVICESETUP deviceType=\"JACK\" audioInputDeviceName=\"nowhere\" note='"
                                                    + quotes + "'/>"));

    StandardErrorCapture standardError;
    start();
    quit();

    // Every quote is written back as "&quot;", six times as long.
    const auto written = deviceSetupFile().loadFileAsString();
    EXPECT_GT (written.length(), 6 * StateFiles::maxValueLength);

    start();
    // The setup must be read back from the file that the program itself wrote.
    const auto setup = Access::deviceManager (*component).createStateXml();
    ASSERT_TRUE (setup != nullptr) << "the setup written was not read back";
    EXPECT_EQ (setup->getStringAttribute ("note"), quotes);
    quit();

    // The second save of the same setup gives the same bytes.
    EXPECT_EQ (deviceSetupFile().loadFileAsString(), written);
    EXPECT_EQ (standardError.text(), "");
}

TEST_F (StateFileFixture, AnUnreadableDeviceSetupThatNothingReplacesIsSaidSoAndLeftInPlace)
{
    home.getDataFolder().createDirectory();
    // The two roots are swapped between the files, so each file parses but is of the other kind.
    ASSERT_TRUE (deviceSetupFile().replaceWithText ("<Config/>"));
    ASSERT_TRUE (stateFile().replaceWithText ("<DEVICESETUP/>"));

    for (const auto* round : { "the first start", "the next start" })
    {
        SCOPED_TRACE (round);
        StandardErrorCapture standardError;
        start();
        quit();

        // No device was chosen, so no setup is written at quitting and the file stays.
        EXPECT_EQ (deviceSetupFile().loadFileAsString(), "<Config/>");
        EXPECT_TRUE (standardError.text().contains (deviceSetupFile().getFullPathName()
                                                    + " cannot be read and is replaced once a device is chosen"
                                                      " in the preferences; a copy is kept as ")) << standardError.text();
        // The state is written over with the defaults at the first quit, so its "will be replaced"
        // message comes only at the first start; the device setup stays unreadable and is reported
        // at both.
        EXPECT_EQ (countOf (standardError.text(), "will be replaced"), juce::String (round) == "the first start" ? 1 : 0)
            << "only the state is replaced, by the autosave: " << standardError.text();
    }
}

TEST_F (StateFileFixture, AFailingSaveIsSaidOnceUntilASaveSucceeds)
{
    // `count` autosaves, each taking 1,001 ticks, followed by a wait for the last write.
    const auto saves = [this] (int count)
    {
        for (int tick = 0; tick < count * 1001; ++tick)
            component->timerCallback();

        Access::stateWriter (*component).waitUntilWritten();
    };

    StandardErrorCapture standardError;
    // Counts the state file's write-failure messages in everything captured so far.
    const auto failures = [&] { return countOf (standardError.text(), stateFile().getFullPathName() + " cannot be written ("); };

    start();
    ASSERT_TRUE (home.getDataFolder().getParentDirectory().deleteRecursively());
    // Three failed autosaves are reported once.
    saves (3);
    EXPECT_EQ (failures(), 1) << standardError.text();

    ASSERT_TRUE (home.getDataFolder().createDirectory());
    // A successful save resets the reporting but adds no message.
    saves (1);
    EXPECT_TRUE (stateFile().existsAsFile());
    EXPECT_EQ (failures(), 1);

    ASSERT_TRUE (home.getDataFolder().getParentDirectory().deleteRecursively());
    // After a success, a new run of failures is reported once more, giving two in all.
    saves (2);
    EXPECT_EQ (failures(), 2) << "a failure after a save that succeeded is said again";
    quit();
}

// The device setup is written with the autosave only when it changed since it was last
// handed over; a write that then failed (a full disk, a folder gone) counted as done, and the
// setup reached the disk only at quitting.
TEST_F (StateFileFixture, ADeviceSetupWhoseWriteFailedIsWrittenByTheNextAutosave)
{
    home.getDataFolder().createDirectory();
    ASSERT_TRUE (deviceSetupFile().replaceWithText ("<DEVICESETUP deviceType=\"JACK\" audioInputDeviceName=\"nowhere\"/>"));

    const auto autosave = [this]
    {
        for (int tick = 0; tick < 1001; ++tick)
            component->timerCallback();

        Access::stateWriter (*component).waitUntilWritten();
    };

    StandardErrorCapture standardError;
    start();
    // The data folder goes away before the first autosave, so the device setup's first write
    // fails.
    ASSERT_TRUE (home.getDataFolder().getParentDirectory().deleteRecursively());
    autosave();
    EXPECT_TRUE (standardError.text().contains (deviceSetupFile().getFullPathName() + " cannot be written (")) << standardError.text();

    ASSERT_TRUE (home.getDataFolder().createDirectory());
    // With the folder back, the next autosave must write the setup again.
    autosave();

    const auto setup = juce::parseXML (deviceSetupFile());
    ASSERT_TRUE (setup != nullptr) << "the setup was not written again";
    EXPECT_EQ (setup->getStringAttribute ("audioInputDeviceName"), "nowhere");

    // Once on disk it counts as written: the next autosave leaves another program's setup alone.
    ASSERT_TRUE (deviceSetupFile().replaceWithText ("<DEVICESETUP deviceType=\"JACK\" audioInputDeviceName=\"elsewhere\"/>"));
    autosave();
    EXPECT_TRUE (deviceSetupFile().loadFileAsString().contains ("elsewhere"));
    // The quit's save is not checked.
    quit();
}

//==============================================================================
TEST (StateFileReading, OnlyPlainMarkupNestedNoDeeperThanTheFilesAreIsParsed)
{
    const auto times = [] (const char* text, int count) { return juce::String::repeatedString (text, count); };
    // Every depth case is built from this constant, so the cases follow it if it changes.
    const auto levels = StateFiles::maxDepth;

    // "As deep as allowed" is the root plus `levels - 1` nested elements; markup inside comments,
    // CDATA, instructions and values does not count as depth, while a DOCTYPE, an unknown entity,
    // a reference to 0 or past U+10FFFF, and malformed tags are all refused.
    const std::tuple<const char*, juce::String, bool> cases[] {     // description, text, read
        { "as deep as allowed",         "<Config>" + times ("<a>", levels - 1) + times ("</a>", levels - 1) + "</Config>", true },
        { "one level deeper",           "<Config>" + times ("<a>", levels) + times ("</a>", levels) + "</Config>", false },
        { "many elements side by side", "<Config>" + times ("<a/><b></b>", 1000) + "</Config>", true },
        { "opens in a comment",         "<Config><!--" + times ("<a>", 1000) + "--></Config>", true },
        { "opens in CDATA",             "<Config><![CDATA[" + times ("<a>", 1000) + "]]></Config>", true },
        { "opens in an instruction",    "<?xml version=\"1.0\"?><?note " + times ("<a>", 1000) + "?><Config/>", true },
        { "markup in values",           "<Config a='" + times ("<a>", 1000) + "' b=\"/></a>\" c='&#233;&#x10FFFF;&amp;&lt;&gt;&quot;&apos;'/>", true },
        { "blanks inside tags",         "<Config \r\n a = '1' ><a ></a ><b\t/></Config >", true },
        { "opens with no closes",       times ("<a>", 21845), false },
        { "opens and closes",           times ("<a>", 9362) + times ("</a>", 9362), false },
        { "a DOCTYPE",                  "<!DOCTYPE Config [<!ENTITY e '<a><a></a></a>'>]><Config>&e;</Config>", false },
        { "an entity of its own",       "<Config a='&e;'/>", false },
        { "a reference past Unicode",   "<Config a='&#x110000;'/>", false },
        { "a reference to nothing",     "<Config a='&#0;'/>", false },
        { "a reference cut short",      "<Config><b a='&#x' c='" + times ("<a>", 1000) + "'/></Config>", false },
        { "a comment inside a tag",     "<Config <!-- ' --> ><a/></Config>", false },
        { "a blank after '<'",          "< Config/>", false },
        { "a close with none open",     "<Config/></Config>", false },
        { "a comment left open",        "<Config><!-- </Config>", false } };

    TemporaryHome home;
    const auto file = home.getFolder().getChildFile ("document.xml");

    for (const auto& [description, text, read] : cases)
    {
        ASSERT_TRUE (file.replaceWithText (text)) << description;
        // `readDocument` gives `nullptr` for anything it refuses.
        EXPECT_EQ (StateFiles::readDocument (file) != nullptr, read) << description;
    }
}

TEST (StateFileReading, EachLimitHoldsToTheByteTheLevelAndTheCharacter)
{
    // The numbers a user meets, written out, so that a limit moved by one shows here.
    const auto times = [] (const char* text, int count) { return juce::String::repeatedString (text, count); };
    // Pads with blanks to an exact UTF-8 byte count; `"<Config preroll='25'/>"` is 22 bytes, so
    // 524,288 bytes means 524,266 blanks.
    const auto padded = [] (const juce::String& text, int bytes) { return text + juce::String::repeatedString (" ", bytes - (int) text.getNumBytesAsUTF8()); };
    // `nested (8)` is the root plus seven `<a>` elements: 8 levels.
    const auto nested = [&] (int levels) { return "<Config>" + times ("<a>", levels - 1) + times ("</a>", levels - 1) + "</Config>"; };
    const auto value = [] (const juce::String& characters) { return "<Config prefmidi='" + characters + "'/>"; };

    const auto attributes = [] (int count, const juce::String& eachValue)
    {
        juce::String text ("<Config");

        for (int i = 0; i < count; ++i)
            text << " a" << i << "='" << eachValue << "'";

        return text + "/>";
    };

    // The limits are 524,288 bytes, 8 levels, 16,384 characters per value or text with each
    // reference counted as one character, and 1,024 attributes across the whole document; 512
    // elements of two attributes make 1,024, and the root's `d` makes the 1,025th.
    const std::tuple<const char*, juce::String, bool> cases[] {     // description, text, read
        { "524,288 bytes",                            padded ("<Config preroll='25'/>", 524288), true },
        { "524,289 bytes",                            padded ("<Config preroll='25'/>", 524289), false },
        { "8 levels",                                 nested (8), true },
        { "9 levels",                                 nested (9), false },
        { "a value of 16,384 characters",             value (times ("x", 16384)), true },
        { "a value of 16,385 characters",             value (times ("x", 16385)), false },
        { "a value of 16,384 references",             value (times ("&amp;", 16384)), true },
        { "a value of 16,385 references",             value (times ("&amp;", 16385)), false },
        { "a text of 16,384 characters",              "<Config>" + times ("x", 16384) + "</Config>", true },
        { "a text of 16,385 characters",              "<Config>" + times ("x", 16385) + "</Config>", false },
        { "1,024 attributes",                         attributes (1024, "0"), true },
        { "1,025 attributes",                         attributes (1025, "0"), false },
        { "1,024 attributes on many elements",        "<Config>" + times ("<a b='0' c='0'/>", 512) + "</Config>", true },
        { "1,025 attributes on many elements",        "<Config d='0'>" + times ("<a b='0' c='0'/>", 512) + "</Config>", false },
        // Each quote is written back as "&quot;": 512 kB read would be 3 MB written.
        { "32 values of 16,000 letters",              attributes (32, times ("x", 16000)), true },
        { "32 values of 16,000 quotes",               attributes (32, times ("\"", 16000)), false } };

    TemporaryHome home;
    const auto file = home.getFolder().getChildFile ("document.xml");

    for (const auto& [description, text, read] : cases)
    {
        // `replaceWithData` writes the text's UTF-8 bytes exactly, so each byte count above is the
        // file's size.
        ASSERT_TRUE (file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8())) << description;
        EXPECT_EQ (StateFiles::readDocument (file) != nullptr, read) << description;
    }
}

TEST (StateFileReading, AFileSwappedForADeviceAsItIsOpenedIsNotRead)
{
    // The place changes between a regular file and a link to /dev/zero, as fast as renaming
    // goes, while it is read again and again: what is read is the file, or nothing.
    TemporaryHome home;
    const auto place = home.getFolder().getChildFile ("state");
    const auto other = home.getFolder().getChildFile ("other");
    const juce::MemoryBlock regular ("regular", 7);
    ASSERT_TRUE (place.replaceWithData (regular.getData(), regular.getSize()));
    ASSERT_EQ (::symlink ("/dev/zero", other.getFullPathName().toRawUTF8()), 0);

    std::atomic<bool> stop { false };
    // `RENAME_EXCHANGE` swaps the two names in one step, so the place is always either the regular
    // file or the link, and never missing.
    std::thread swapper ([&]
    {
        while (! stop)
            ::renameat2 (AT_FDCWD, place.getFullPathName().toRawUTF8(), AT_FDCWD, other.getFullPathName().toRawUTF8(), RENAME_EXCHANGE);
    });

    int readWhole = 0, readNothing = 0;
    juce::String wrong;

    // Stops at the first wrong read, so the message reports where it came.
    for (int i = 0; i < 20000 && wrong.isEmpty(); ++i)
    {
        // With a 16-byte limit, reading /dev/zero would give zeros; the result must be nothing or
        // exactly the seven bytes of `"regular"`.
        const auto read = StateFiles::readRegularFile (place, 16);

        if (! read.has_value())
            ++readNothing;
        else if (*read == regular)
            ++readWhole;
        else
            wrong << read->getSize() << " bytes of something else, after " << i << " reads";
    }

    stop = true;
    swapper.join();

    EXPECT_EQ (wrong, "");
    // Both outcomes must occur, which shows that the swapping really raced the reads.
    EXPECT_GT (readWhole, 0);
    EXPECT_GT (readNothing, 0);
}

TEST (StateFileReading, TheDocumentsFolderIsTheOneUserDirsNamesWhenItIsReadable)
{
    struct Case
    {
        const char* description;
        juce::String userDirs;      // empty: no file
        const char* folder;         // under the home
        // True when JUCE's own lookup of the documents folder gives the same folder.
        bool asJuceHasIt;
    };

    // The second line's leading blanks check that indented lines are still found.
    const juce::String names ("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");

    // A named folder that does not exist falls back to Documents, and with the line given twice
    // the existing folder wins, whatever its quotes; 524,288 bytes are read and one byte more is
    // refused.
    const Case cases[] {
        { "no file",                     {}, "Documents", true },
        { "a folder there",              names, "Papers", true },
        { "a folder not there",          "XDG_DOCUMENTS_DIR=\"$HOME/Nowhere\"\n", "Documents", true },
        { "the line twice, one there",   "XDG_DOCUMENTS_DIR=$HOME/Nowhere\nXDG_DOCUMENTS_DIR='$HOME/Papers'\n", "Papers", true },
        { "512 kB",                      names + juce::String::repeatedString ("#", 524288 - (int) names.length()), "Papers", true },
        { "one byte more",               names + juce::String::repeatedString ("#", 524289 - (int) names.length()), "Documents", false } };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.description);
        TemporaryHome home;
        const auto userDirs = home.getFolder().getChildFile (".config/user-dirs.dirs");
        ASSERT_TRUE (home.getFolder().getChildFile ("Papers").createDirectory());

        if (test.userDirs.isNotEmpty())
        {
            ASSERT_TRUE (userDirs.getParentDirectory().createDirectory());
            ASSERT_TRUE (userDirs.replaceWithData (test.userDirs.toRawUTF8(), test.userDirs.getNumBytesAsUTF8()));
        }

        const auto folder = home.getFolder().getChildFile (test.folder);
        juce::StringArray found;
        juce::String said;
        {
            StandardErrorCapture standardError;

            // As at a start and two saves.
            for (int i = 0; i < 3; ++i)
                found.add (StateFiles::stateFile().getFullPathName());

            said = standardError.text();
        }

        for (const auto& path : found)
            EXPECT_EQ (path, folder.getFullPathName() + "/VYK/Orlix/Autosave.vykas");

        // A refused file is reported exactly once across the three lookups, and a readable or
        // missing one not at all.
        EXPECT_EQ (said, test.asJuceHasIt ? juce::String()
                                          : "Orlix: " + userDirs.getFullPathName() + " is larger than 512 kB, so it is not read and the documents folder is "
                                              + home.getFolder().getChildFile ("Documents").getFullPathName() + "\n");

        if (test.asJuceHasIt)
        {
            // Only checked where the file is read or missing, since a refused file leaves the
            // program's choice and JUCE's apart.
            EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), folder) << "JUCE finds it elsewhere";
        }
    }
}
