#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "Pixels.h"
#include "TemporaryHome.h"
#include <fcntl.h>
#include <functional>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Last: Xlib defines macros (True, None, KeyPress, ...) that would clash with the headers above.
#include <X11/Xlib.h>

namespace
{
    const juce::String programPath { ORLIX_PROGRAM_PATH };

    // Where MainComponent::resized places the controls in the 350 x 322 window (centre x 175).
    // Without a window manager there is no title bar, so window and content coordinates agree.
    const juce::Rectangle<int> smpteArea { 75, 25, 50, 35 };
    const juce::Rectangle<int> artNetArea { 175, 25, 50, 35 };
    const juce::Rectangle<int> settingsArea { 226, 25, 49, 35 };
    const juce::Rectangle<int> stripArea { 75, 60, 200, 70 };

    // SettingsComponent::resized puts the pre-roll field at (60, 8) in the strip.
    const juce::Rectangle<int> preRollArea { 135, 68, 50, 19 };

    juce::String runTool (const juce::StringArray& command)
    {
        juce::ChildProcess tool;

        if (! tool.start (command))
            return {};

        auto output = tool.readAllProcessOutput();
        tool.waitForProcessToFinish (5000);
        return output.trim();
    }

    juce::String describeStatus (int status)
    {
        if (WIFEXITED (status))
            return "exited with status " + juce::String (WEXITSTATUS (status));

        if (WIFSIGNALED (status))
            return "ended by signal " + juce::String (WTERMSIG (status));

        return "status " + juce::String (status);
    }

    //==============================================================================
    /** The program in a process of its own, on the display that the tests run on. Started
        directly (not through juce::ChildProcess), so the test knows its process id and can
        tell an exit of its own from a death by a signal. Killed when the test ends.
    */
    struct RunningProgram
    {
        RunningProgram()
        {
            posix_spawn_file_actions_t quiet;
            posix_spawn_file_actions_init (&quiet);
            posix_spawn_file_actions_addopen (&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_adddup2 (&quiet, STDOUT_FILENO, STDERR_FILENO);

            auto path = programPath.toStdString();
            char* arguments[] = { path.data(), nullptr };
            const auto result = posix_spawn (&pid, path.c_str(), &quiet, nullptr, arguments, environ);
            posix_spawn_file_actions_destroy (&quiet);

            EXPECT_EQ (result, 0) << "could not start " << path;

            if (result != 0)
                pid = 0;
        }

        ~RunningProgram()
        {
            if (isRunning())
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, &status, 0);
            }
        }

        bool isRunning()
        {
            if (pid == 0 || ended)
                return false;

            if (::waitpid (pid, &status, WNOHANG) == pid)
                ended = true;

            return ! ended;
        }

        /** Waits up to the given time for the program to end by itself; true when it has. */
        bool waitForExit (int milliseconds)
        {
            for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
                 isRunning() && juce::Time::getMillisecondCounter() < end;)
                juce::Thread::sleep (20);

            return ended;
        }

        bool exitedWithZero() const     { return ended && WIFEXITED (status) && WEXITSTATUS (status) == 0; }

        /** The id of this program's window titled "Orlix", waiting up to ten seconds for it. */
        juce::String waitForWindow()
        {
            for (int attempt = 0; attempt < 100 && isRunning(); ++attempt)
            {
                const auto found = runTool ({ "xdotool", "search", "--onlyvisible", "--pid", juce::String (pid),
                                              "--name", "^Orlix$" });

                if (found.isNotEmpty())
                    return juce::StringArray::fromLines (found)[0];

                juce::Thread::sleep (100);
            }

            return {};
        }

        pid_t pid = 0;
        int status = 0;
        bool ended = false;
    };

    //==============================================================================
    juce::Image screenshot (const juce::String& window)
    {
        const auto shot = juce::File::createTempFile (".png");
        runTool ({ "import", "-window", window, shot.getFullPathName() });
        auto image = juce::ImageFileFormat::loadFrom (shot);
        shot.deleteFile();
        return image;
    }

    /** Screenshots of the window until one meets the condition, for up to five seconds;
        returns the last one taken (which may not meet it).
    */
    juce::Image waitForScreen (const juce::String& window, const std::function<bool (const juce::Image&)>& condition)
    {
        const auto end = juce::Time::getMillisecondCounter() + 5000;

        for (;;)
        {
            auto image = screenshot (window);

            if ((image.isValid() && condition (image)) || juce::Time::getMillisecondCounter() > end)
                return image;

            juce::Thread::sleep (50);
        }
    }

    int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).withAlpha (1.0f) == colour)
                    ++count;

        return count;
    }

    /** Whether two screenshots show the same picture in the area. A partial repaint may leave
        a pixel a shade or two off a full one; a different text is tens of shades off.
    */
    bool sameArea (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! Pixels::isNear (a.getPixelAt (x, y), b.getPixelAt (x, y), 8))
                    return false;

        return true;
    }

    // A lit source button with the strip closed: a light green face around its dark text.
    bool isLit (const juce::Image& image, juce::Rectangle<int> button)
    {
        return countPixels (image, button, juce::Colours::lightgreen) > button.getWidth() * button.getHeight() / 2;
    }

    bool stripIsOpen (const juce::Image& image)
    {
        return countPixels (image, stripArea, juce::Colours::lightblue) > stripArea.getWidth() * stripArea.getHeight() / 2;
    }

    //==============================================================================
    /** A real click, as the user makes it, at a point of the window. */
    void click (const juce::String& window, juce::Point<int> position)
    {
        runTool ({ "xdotool", "mousemove", "--window", window, juce::String (position.x), juce::String (position.y),
                   "click", "1" });
    }

    /** Plays the part of the window manager that a desktop runs. It is there before the
        program starts, as a manager is, so the program finds the window-manager protocol
        atoms: JUCE only looks them up, and without them it ignores a close request. It
        sends the message that a click on a window's close button makes a manager send.
    */
    struct WindowManager
    {
        WindowManager()
        {
            if (display != nullptr)
            {
                protocols = XInternAtom (display.get(), "WM_PROTOCOLS", False);
                deleteWindow = XInternAtom (display.get(), "WM_DELETE_WINDOW", False);
                XSync (display.get(), False);
            }
        }

        /** A WM_DELETE_WINDOW request to the window; true when it was sent. */
        bool close (const juce::String& window)
        {
            if (display == nullptr)
                return false;

            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = (::Window) window.getLargeIntValue();
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = (long) deleteWindow;
            event.xclient.data.l[1] = CurrentTime;

            const auto sent = XSendEvent (display.get(), event.xclient.window, False, NoEventMask, &event) != 0;
            XSync (display.get(), False);
            return sent;
        }

        // Held open for the whole test: a server without clients may reset and forget the atoms.
        std::unique_ptr<Display, decltype (&XCloseDisplay)> display { XOpenDisplay (nullptr), XCloseDisplay };
        Atom protocols = 0, deleteWindow = 0;
    };

    std::unique_ptr<juce::XmlElement> readState (const TemporaryHome& home)
    {
        return juce::parseXML (home.getDataFolder().getChildFile ("Autosave.vykas"));
    }

    /** Waits up to five seconds for an autosave that holds the pre-roll. */
    bool waitForSavedPreRoll (const TemporaryHome& home, int tenths)
    {
        for (const auto end = juce::Time::getMillisecondCounter() + 5000; juce::Time::getMillisecondCounter() < end;)
        {
            const auto state = readState (home);

            if (state != nullptr && state->getIntAttribute ("preroll", -1) == tenths)
                return true;

            juce::Thread::sleep (50);
        }

        return false;
    }
}

//==============================================================================
TEST (ApplicationWindow, OpensAsAFixedClockWindowTitledOrlixInLightBlue)
{
    TemporaryHome home;
    RunningProgram program;
    const auto window = program.waitForWindow();
    ASSERT_TRUE (window.isNotEmpty()) << "no window titled Orlix appeared";

    EXPECT_EQ (runTool ({ "xdotool", "getwindowname", window }), "Orlix");

    const auto geometry = runTool ({ "xdotool", "getwindowgeometry", "--shell", window });
    EXPECT_TRUE (geometry.contains ("WIDTH=350")) << geometry;
    EXPECT_TRUE (geometry.contains ("HEIGHT=322")) << geometry;

    // Give the first ticks time to write the clock, then look at the window.
    juce::Thread::sleep (500);
    const auto image = screenshot (window);

    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 350);

    const juce::Rectangle<int> clockArea { 25, 136, 300, 50 };
    EXPECT_GT (countPixels (image, clockArea, juce::Colours::lightblue), 500);
    EXPECT_EQ (countPixels (image, clockArea, juce::Colours::lightgreen), 0);
    EXPECT_EQ (image.getPixelAt (5, 5).withAlpha (1.0f), juce::Colour (40, 40, 40));
}

TEST (ApplicationWindow, ExitsWithAMessageWhenThereIsNoDisplay)
{
    TemporaryHome home;
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { "env", "-u", "DISPLAY", programPath }));

    const auto output = process.readAllProcessOutput();
    ASSERT_TRUE (process.waitForProcessToFinish (10000));
    EXPECT_EQ (process.getExitCode(), 1u);
    EXPECT_TRUE (output.contains ("no display")) << output;
}

TEST (ApplicationWindow, TwoInstancesRunSideBySideAndTheStateFileIsAlwaysWhole)
{
    TemporaryHome home;
    RunningProgram first, second;
    ASSERT_TRUE (first.waitForWindow().isNotEmpty());
    ASSERT_TRUE (second.waitForWindow().isNotEmpty());

    const auto stateFile = home.getDataFolder().getChildFile ("Autosave.vykas");
    int readings = 0;

    // Both rewrite the file about once a second; every reading must be a whole document.
    for (const auto end = juce::Time::getMillisecondCounter() + 3000; juce::Time::getMillisecondCounter() < end;)
    {
        if (stateFile.existsAsFile())
        {
            const auto text = stateFile.loadFileAsString();
            const auto state = juce::parseXML (text);
            ASSERT_TRUE (state != nullptr) << text;
            EXPECT_EQ (state->getNumAttributes(), 7) << text;
            EXPECT_TRUE (text.endsWith ("/>\r\n")) << text;
            ++readings;
        }

        juce::Thread::sleep (1);
    }

    EXPECT_GT (readings, 100);
    EXPECT_TRUE (first.isRunning());
    EXPECT_TRUE (second.isRunning());
}

// The user picks Art-Net and a pre-roll of 2.5 s with mouse and keyboard, closes the window,
// and finds both again when the program starts the next time.
TEST (ApplicationWindow, ASourceAndPreRollChosenByTheUserAreThereAfterARestart)
{
    TemporaryHome home;
    WindowManager windowManager;
    ASSERT_TRUE (windowManager.display != nullptr);
    juce::Image fieldBefore, fieldAfter;

    {
        RunningProgram program;
        const auto window = program.waitForWindow();
        ASSERT_TRUE (window.isNotEmpty()) << "no window titled Orlix appeared";

        // A fresh start: no state file, so SMPTE is the source.
        auto image = waitForScreen (window, [] (const juce::Image& i) { return isLit (i, smpteArea); });
        ASSERT_TRUE (isLit (image, smpteArea));
        EXPECT_EQ (countPixels (image, artNetArea, juce::Colours::lightgreen), 0);

        click (window, artNetArea.getCentre());
        image = waitForScreen (window, [] (const juce::Image& i) { return isLit (i, artNetArea); });
        ASSERT_TRUE (isLit (image, artNetArea)) << "the Art-Net button did not light up";
        EXPECT_EQ (countPixels (image, smpteArea, juce::Colours::lightgreen), 0);

        click (window, settingsArea.getCentre());
        image = waitForScreen (window, stripIsOpen);
        ASSERT_TRUE (stripIsOpen (image)) << "the settings strip did not open";
        fieldBefore = image;

        click (window, preRollArea.getCentre());
        runTool ({ "xdotool", "type", "2.5" });
        runTool ({ "xdotool", "key", "Return" });

        // The autosave shows that the program took the entry; the field has been redrawn by then.
        ASSERT_TRUE (waitForSavedPreRoll (home, 25)) << "the typed pre-roll never reached the state file";
        fieldAfter = screenshot (window);
        ASSERT_TRUE (fieldAfter.isValid());
        ASSERT_FALSE (sameArea (fieldBefore, fieldAfter, preRollArea)) << "the pre-roll field looks as before";

        // Whatever is in the file now must come from the save made on the way out.
        ASSERT_TRUE (home.getDataFolder().getChildFile ("Autosave.vykas").deleteFile());
        ASSERT_TRUE (windowManager.close (window));
        ASSERT_TRUE (program.waitForExit (5000)) << "the program was still running after its window was closed";
        EXPECT_TRUE (program.exitedWithZero()) << describeStatus (program.status);
    }

    const auto state = readState (home);
    ASSERT_TRUE (state != nullptr) << "no state file written on the way out";
    EXPECT_EQ (state->getStringAttribute ("inputmode"), "2");
    EXPECT_EQ (state->getStringAttribute ("preroll"), "25");

    RunningProgram program;
    const auto window = program.waitForWindow();
    ASSERT_TRUE (window.isNotEmpty()) << "no window titled Orlix appeared after the restart";

    auto image = waitForScreen (window, [] (const juce::Image& i) { return isLit (i, artNetArea); });
    EXPECT_TRUE (isLit (image, artNetArea)) << "Art-Net is not the source after the restart";
    EXPECT_EQ (countPixels (image, smpteArea, juce::Colours::lightgreen), 0);

    // The field should look as it did when the user had just entered 2.5 (the same program
    // draws the same text with the same font), which is not how the default 1.0 looked.
    click (window, settingsArea.getCentre());
    image = waitForScreen (window, [&] (const juce::Image& i) { return stripIsOpen (i) && sameArea (i, fieldAfter, preRollArea); });
    ASSERT_TRUE (stripIsOpen (image)) << "the settings strip did not open after the restart";
    EXPECT_TRUE (sameArea (image, fieldAfter, preRollArea)) << "the pre-roll field does not show 2.5";

    ASSERT_TRUE (windowManager.close (window));
    ASSERT_TRUE (program.waitForExit (5000)) << "the program was still running after its window was closed";
    EXPECT_TRUE (program.exitedWithZero()) << describeStatus (program.status);
}
