/*
 * Runs the built program as a child process and checks, through its window, images of its screen
 * and what it prints, that odd things planted where its state files or the user-dirs file should
 * be neither stop the start nor crash it. Each case gets a fresh temporary home, plants its thing
 * and starts the program through startLimited, so that the stack, file-size and data limits apply
 * to the child alone. It then waits for the clock window, closes it through the window manager as
 * a user would, and reads the printed output. A case that finds no window adds a failure and goes
 * on with `continue`, so the remaining cases still run.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "CountOf.h"
#include "ProgramWindow.h"
#include "TemporaryHome.h"
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <functional>

using namespace ProgramWindow;

namespace
{
    // The path comes from a preprocessor definition given when the tests are built; the
    // smaller-stack cases below start this build.
    const juce::String programPath { ORLIX_PROGRAM_PATH };

    // With JUCE's debug assertions and leak detector, and with AddressSanitizer and UBSan,
    // under which JUCE's parser needs far more stack a level.
    const juce::String checkedProgramPath { ORLIX_CHECKED_PROGRAM_PATH };

    // The two files the program reads from its data folder at a start; the first two tests plant
    // the same thing under both names.
    const juce::StringArray fileNames { "Autosave.vykas", "audioConfig.vykc" };

    /** The kind of thing at the path itself, a link not followed; 0 when there is nothing. */
    mode_t kindAt (const juce::File& file)
    {
        struct stat info {};
        // `lstat` rather than `stat`, so a link is reported as `S_IFLNK` instead of as its target,
        // and a link loop still gives an answer; masking with `S_IFMT` drops the permission bits,
        // so the result compares directly with `S_IFREG` or `S_IFDIR`.
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
    }

    /** Starts the program with a stack of the given size (0: as this process has it), no
        file of its own larger than 256 MiB, so that a copy without end cannot fill the disk,
        and, when given, at most that much memory for its data: a child takes the limits
        over, so they are set here just for the start. */
    std::unique_ptr<RunningProgram> startLimited (const juce::String& path, const juce::File& output, rlim_t stackBytes,
                                                  rlim_t dataBytes = 0)
    {
        // All three limits are read first, so that each one can be put back once the child exists.
        rlimit previousStack {}, previousSize {}, previousData {};
        ::getrlimit (RLIMIT_STACK, &previousStack);
        ::getrlimit (RLIMIT_FSIZE, &previousSize);
        ::getrlimit (RLIMIT_DATA, &previousData);

        auto size = previousSize;
        // `256 << 20` is 268,435,456 bytes; the `min` keeps any lower limit that is already in
        // force, and only the soft limit is changed.
        size.rlim_cur = std::min<rlim_t> (previousSize.rlim_cur, 256 << 20);
        ::setrlimit (RLIMIT_FSIZE, &size);

        // Zero leaves the stack limit untouched; otherwise only the soft limit is set, so the hard
        // limit still bounds it.
        if (stackBytes != 0)
        {
            auto stack = previousStack;
            stack.rlim_cur = stackBytes;
            ::setrlimit (RLIMIT_STACK, &stack);
        }

        if (dataBytes != 0)
        {
            auto data = previousData;
            // A lower data limit already in force is kept; for example, a `dataBytes` of 1 GiB
            // under an existing 512 MiB limit stays at 512 MiB.
            data.rlim_cur = std::min (previousData.rlim_cur, dataBytes);
            ::setrlimit (RLIMIT_DATA, &data);
        }

        // The limits are restored straight after the program is constructed, so only the child's
        // start sees them and this test process runs on with its own stack, file size and data
        // limits.
        auto program = std::make_unique<RunningProgram> (path, output);
        ::setrlimit (RLIMIT_STACK, &previousStack);
        ::setrlimit (RLIMIT_FSIZE, &previousSize);
        ::setrlimit (RLIMIT_DATA, &previousData);
        return program;
    }

    /** Closes the window as a user does; true when the program then ended with status 0. */
    bool quitsCleanly (RunningProgram& program, WindowManager& windowManager, const juce::String& window)
    {
        // Short-circuits: there is no wait when the close fails, and the exit status is looked at
        // only after an exit within 20 seconds.
        return windowManager.close (window) && program.waitForExit (20000) && program.exitedWithZero();
    }
}

//==============================================================================
TEST (StateFilesInTheProgram, SomethingElseInTheFilesPlacesNeitherBlocksNorCrashesTheStart)
{
    // One kind of non-regular thing to plant at a path, and whether the program's save replaces it
    // with a file.
    struct Case
    {
        const char* description;
        std::function<bool (const juce::File& place)> make;
        bool replacedBySaving;  // true: the state's save puts a file in its place
    };

    // A link to itself makes any open that follows it fail with a loop error, and a link to
    // /dev/zero would give a following reader bytes without end; a folder is the one thing that no
    // save can replace.
    const Case cases[] {
        { "a FIFO",              [] (auto& place) { return ::mkfifo (place.getFullPathName().toRawUTF8(), 0600) == 0; }, true },
        { "a link to /dev/zero", [] (auto& place) { return ::symlink ("/dev/zero", place.getFullPathName().toRawUTF8()) == 0; }, true },
        { "a link loop",         [] (auto& place) { return ::symlink (place.getFullPathName().toRawUTF8(), place.getFullPathName().toRawUTF8()) == 0; }, true },
        { "a folder",            [] (auto& place) { return place.getChildFile ("inside").createDirectory().wasOk(); }, false } };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.description);
        // A fresh home and window manager for each case, so that nothing planted by one case is
        // left for the next.
        TemporaryHome home;
        WindowManager windowManager;
        const auto folder = home.getDataFolder();
        ASSERT_TRUE (folder.createDirectory());

        for (const auto& name : fileNames)
            ASSERT_TRUE (test.make (folder.getChildFile (name))) << name;

        const auto output = home.getFolder().getChildFile ("output.txt");
        // The checked build, started on the usual stack, so that its debug assertions and
        // sanitizers see the handling of each planted thing.
        const auto program = startLimited (checkedProgramPath, output, 0);
        const auto clock = program->waitForWindow();

        // An empty window name means that no window came in the waiting time; the failure message
        // tells a still-running program from one that ended, and adds its output.
        if (clock.isEmpty())
        {
            ADD_FAILURE() << "no window; the program " << (program->isRunning() ? "still runs" : describeStatus (program->status))
                          << "\n" << output.loadFileAsString();
            continue;
        }

        // Two autosaves; then a click still switches the source off.
        juce::Thread::sleep (2500);
        ASSERT_TRUE (program->isRunning()) << describeStatus (program->status) << "\n" << output.loadFileAsString();
        // `smpteLit` builds a predicate on a screen image; `waitForScreen` waits until an image of
        // the window meets it, so each check is made against the drawn screen rather than a single
        // early capture.
        const auto smpteLit = [] (bool lit) { return [lit] (const juce::Image& image) { return isLit (image, smpteArea) == lit; }; };
        EXPECT_TRUE (isLit (waitForScreen (clock, smpteLit (true)), smpteArea));
        // A click in the middle of the area must turn it dark, which shows that the window still
        // handles input after the failed reads and saves.
        click (clock, smpteArea.getCentre());
        EXPECT_FALSE (isLit (waitForScreen (clock, smpteLit (false)), smpteArea)) << "the window does not answer";

        ASSERT_TRUE (quitsCleanly (*program, windowManager, clock)) << describeStatus (program->status) << "\n" << output.loadFileAsString();
        const auto said = output.loadFileAsString();
        // `faultsIn` picks out fault lines from the output; an empty join means that none were
        // printed.
        EXPECT_EQ (ProgramWindow::faultsIn (said).joinIntoString ("\n"), "");
        // Non-regular things are never copied aside, so no `.unreadable` copy may appear.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*.unreadable"), 0);

        // Exactly once per file, although the start, two autosaves and the quit's save all pass by
        // it.
        for (const auto& name : fileNames)
            EXPECT_EQ (countOf (said, folder.getChildFile (name).getFullPathName()
                                        + " is not a regular file, so it is not read and the defaults are used"), 1) << said;

        const auto state = folder.getChildFile ("Autosave.vykas");

        // A FIFO or a link is replaced by a regular file holding the defaults, whose `preroll` is
        // 10.
        if (test.replacedBySaving)
        {
            EXPECT_EQ (kindAt (state), (mode_t) S_IFREG);
            const auto saved = juce::parseXML (state);
            ASSERT_TRUE (saved != nullptr);
            EXPECT_EQ (saved->getIntAttribute ("preroll"), 10);
        }
        else
        {
            // A folder stays in place, and the failed write is reported once, not at every save.
            EXPECT_EQ (kindAt (state), (mode_t) S_IFDIR);
            EXPECT_EQ (countOf (said, state.getFullPathName() + " cannot be written (a folder is in its place)"), 1) << said;
        }
    }
}

// Each text fits under the read limit yet is deeper than JUCE's parser can go on the given stack;
// the program must refuse it without parsing it, and keep going.
TEST (StateFilesInTheProgram, DeeplyNestedFilesWithinTheSizeLimitCrashTheStartOnNoStack)
{
    // Repeats a piece of markup; `"<a>"` is 3 bytes and `"</a>"` is 4.
    const auto times = [] (const char* text, int count) { return juce::String::repeatedString (text, count); };

    struct Case
    {
        const char* description;
        juce::String text;
        // A reference to one of the two path strings at namespace scope, which live for the whole
        // run.
        const juce::String& program;
        rlim_t stackBytes;
    };

    // Each 64 kB or less, and deep enough to overflow JUCE's parser on that stack.
    const Case cases[] {
        { "21,845 opens on a 4 MiB stack",            times ("<a>", 21845), programPath, 4u << 20 },
        { "9,362 opens and closes on a 2 MiB stack",  times ("<a>", 9362) + times ("</a>", 9362), programPath, 2u << 20 },
        { "21,845 opens, checked, on the usual stack", times ("<a>", 21845), checkedProgramPath, 0 } };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.description);
        TemporaryHome home;
        WindowManager windowManager;
        const auto folder = home.getDataFolder();
        ASSERT_TRUE (folder.createDirectory());

        // The same deep text under both names, so that the state and the device setup are both
        // refused and copied aside.
        for (const auto& name : fileNames)
            ASSERT_TRUE (folder.getChildFile (name).replaceWithText (test.text));

        const auto output = home.getFolder().getChildFile ("output.txt");
        // A stack size of 0, as in the checked case, starts the program on this process's own
        // stack.
        const auto program = startLimited (test.program, output, test.stackBytes);
        const auto clock = program->waitForWindow();

        if (clock.isEmpty())
        {
            ADD_FAILURE() << "no window; the program " << (program->isRunning() ? "still runs" : describeStatus (program->status))
                          << "\n" << output.loadFileAsString();
            continue;
        }

        // The first autosave replaces the state with the defaults while the clock runs.
        const auto state = folder.getChildFile ("Autosave.vykas");
        // The planted text is about 64 kB, so a file under 1,000 bytes means that an autosave has
        // written the small default document over it.
        EXPECT_TRUE (waitFor ([&] { return state.getSize() < 1000; })) << "no autosave";
        ASSERT_TRUE (quitsCleanly (*program, windowManager, clock)) << describeStatus (program->status) << "\n" << output.loadFileAsString();

        const auto said = output.loadFileAsString();
        EXPECT_EQ (ProgramWindow::faultsIn (said).joinIntoString ("\n"), "");

        for (const auto& name : fileNames)
        {
            // The copy must hold the planted text byte for byte, and the output must name where it
            // was kept.
            const auto copy = folder.getChildFile (name + ".unreadable");
            EXPECT_EQ (copy.loadFileAsString(), test.text) << name;
            EXPECT_TRUE (said.contains ("kept as " + copy.getFullPathName())) << said;
        }
    }
}

TEST (StateFilesInTheProgram, SomethingElseInUserDirsPlaceNeitherBlocksNorFillsTheMemory)
{
    // `said` holds the reason that the program prints when it refuses the file; `nullptr` means
    // the file is read and its folder used.
    struct Case
    {
        const char* description;
        std::function<bool (const juce::File& place)> make;
        const char* said;   // nullptr: the file is read
    };

    // A file that names "Papers" for the documents folder, with its length made up by a comment.
    const auto naming = [] (const juce::File& place, int bytes)
    {
        // The line is ASCII, so its length in characters equals its length in bytes: for 524,288
        // bytes, 33 bytes of line plus 524,255 `#` characters.
        const juce::String line ("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
        const auto text = line + juce::String::repeatedString ("#", bytes - line.length());
        return place.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());
    };

    // 512 × 1024 = 524,288 bytes is the largest file that is read, and one byte more is refused.
    const Case cases[] {
        { "a FIFO",              [] (auto& place) { return ::mkfifo (place.getFullPathName().toRawUTF8(), 0600) == 0; }, "not a regular file" },
        { "a link to /dev/zero", [] (auto& place) { return ::symlink ("/dev/zero", place.getFullPathName().toRawUTF8()) == 0; }, "not a regular file" },
        { "a link loop",         [] (auto& place) { return ::symlink (place.getFullPathName().toRawUTF8(), place.getFullPathName().toRawUTF8()) == 0; }, "not a regular file" },
        { "a file of 512 kB and a byte", [&] (auto& place) { return naming (place, 512 * 1024 + 1); }, "larger than 512 kB" },
        { "a file of 512 kB",    [&] (auto& place) { return naming (place, 512 * 1024); }, nullptr } };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.description);
        TemporaryHome home;
        WindowManager windowManager;
        const auto place = home.getFolder().getChildFile (".config/user-dirs.dirs");
        ASSERT_TRUE (place.getParentDirectory().createDirectory());
        // The named folder must exist, or even a readable file would leave the default Documents
        // folder in use.
        ASSERT_TRUE (home.getFolder().getChildFile ("Papers").createDirectory());
        ASSERT_TRUE (test.make (place));

        // A gigabyte for its data: reading /dev/zero to its end would not take the machine's.
        const auto output = home.getFolder().getChildFile ("output.txt");
        // `rlim_t (1) << 30` is 1 GiB of data for the child.
        const auto program = startLimited (programPath, output, 0, rlim_t (1) << 30);
        const auto clock = program->waitForWindow();

        if (clock.isEmpty())
        {
            ADD_FAILURE() << "no window; the program " << (program->isRunning() ? "still runs" : describeStatus (program->status))
                          << "\n" << output.loadFileAsString();
            continue;
        }

        // A start, an autosave and the quit's save each look for the documents folder.
        const auto documents = home.getFolder().getChildFile (test.said != nullptr ? "Documents" : "Papers");
        const auto state = documents.getChildFile ("VYK/Orlix/Autosave.vykas");
        EXPECT_TRUE (waitFor ([&] { return state.existsAsFile(); })) << "no autosave";
        ASSERT_TRUE (quitsCleanly (*program, windowManager, clock)) << describeStatus (program->status) << "\n" << output.loadFileAsString();

        const auto said = output.loadFileAsString();
        // The file's path appears exactly once when it is refused, and never when it is read,
        // although it is looked up at the start, the autosave and the quit.
        EXPECT_EQ (countOf (said, place.getFullPathName()), test.said != nullptr ? 1 : 0) << said;

        if (test.said != nullptr)
        {
            // The whole message line, with its trailing newline, so that a changed wording or a
            // different folder shows.
            EXPECT_EQ (countOf (said, "Orlix: " + place.getFullPathName() + " is " + test.said + ", so it is not read and the documents folder is "
                                        + documents.getFullPathName() + "\n"), 1) << said;
        }

        EXPECT_EQ (kindAt (state), (mode_t) S_IFREG);
        EXPECT_EQ (ProgramWindow::faultsIn (said).joinIntoString ("\n"), "");
    }
}
