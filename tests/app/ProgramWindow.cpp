/*
 * Drives a program under test from outside, through X command-line tools, POSIX process calls and
 * Xlib. runTool runs each xdotool or ImageMagick command under a five-second timeout and returns
 * its trimmed output; the window helpers are built on it, and the wait helpers poll a condition
 * for about five seconds. RunningProgram spawns the program with standard output and error going
 * to one file, reaps it with waitpid and keeps its status for the checks. WindowManager holds one
 * Xlib connection to ask a window to close and to read its size hints.
 */
#include "ProgramWindow.h"
#include "Pixels.h"
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Last: Xlib defines macros (True, None, KeyPress, ...) that would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ProgramWindow
{
    // Returns an empty string when the command cannot start. For example, { "xdotool", "key",
    // "ctrl+p" } runs as timeout -s KILL 5 xdotool key ctrl+p.
    juce::String runTool (const juce::StringArray& command)
    {
        // Read to the end before waiting: JUCE drops the output of a child it has reaped.
        // timeout(1) ends a tool that hangs, which ends the output too.
        juce::StringArray timed { "timeout", "-s", "KILL", "5" };
        timed.addArray (command);

        juce::ChildProcess tool;

        if (! tool.start (timed))
            return {};

        auto output = tool.readAllProcessOutput();
        // The output is already complete here, so the result never depends on whether this wait
        // succeeds.
        tool.waitForProcessToFinish (1000);
        return output.trim();
    }

    // With --shell, xdotool prints lines such as "WIDTH=350", and each line is split at its first
    // '='. If WIDTH is missing, because the window is gone or the tool failed, the result is an
    // empty rectangle.
    juce::Rectangle<int> geometry (const juce::String& window)
    {
        juce::StringPairArray values;

        for (auto& line : juce::StringArray::fromLines (runTool ({ "xdotool", "getwindowgeometry", "--shell", window })))
            values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));

        if (values["WIDTH"].isEmpty())
            return {};

        return { values["X"].getIntValue(), values["Y"].getIntValue(), values["WIDTH"].getIntValue(), values["HEIGHT"].getIntValue() };
    }

    void click (const juce::String& window, juce::Point<int> position)
    {
        runTool ({ "xdotool", "mousemove", "--window", window, juce::String (position.x), juce::String (position.y),
                   "click", "1" });
    }

    void move (const juce::String& window, juce::Point<int> topLeft)
    {
        // --sync makes xdotool return only once the window has moved.
        runTool ({ "xdotool", "windowmove", "--sync", window, juce::String (topLeft.x), juce::String (topLeft.y) });
    }

    void typeKeys (const juce::String& window, const juce::String& keys)
    {
        // The window is focused first, with --sync, so the keys reach it; --clearmodifiers
        // releases any modifiers held while typing.
        runTool ({ "xdotool", "windowfocus", "--sync", window });
        runTool ({ "xdotool", "key", "--clearmodifiers", keys });
    }

    // ImageMagick's import writes the window to a temporary PNG, which is loaded and then deleted.
    // A failed capture gives an invalid image.
    juce::Image screenshot (const juce::String& window)
    {
        const auto shot = juce::File::createTempFile (".png");
        runTool ({ "import", "-window", window, shot.getFullPathName() });
        auto image = juce::ImageFileFormat::loadFrom (shot);
        shot.deleteFile();
        return image;
    }

    // After about five seconds this returns the latest shot even if it is invalid or fails the
    // condition, so callers must test the result again.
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

    bool waitFor (const std::function<bool()>& condition)
    {
        // The condition is checked before the first sleep and then every 20 ms. The result is
        // false only when it still fails after the deadline.
        for (const auto end = juce::Time::getMillisecondCounter() + 5000; ! condition();)
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::Thread::sleep (20);
        }

        return true;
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

    bool sameArea (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! Pixels::isNear (a.getPixelAt (x, y), b.getPixelAt (x, y), 8))
                    return false;

        return true;
    }

    // Turns a waitpid status into words: a program ended by SIGKILL gives "ended by signal 9".
    juce::String describeStatus (int status)
    {
        if (WIFEXITED (status))
            return "exited with status " + juce::String (WEXITSTATUS (status));

        if (WIFSIGNALED (status))
            return "ended by signal " + juce::String (WTERMSIG (status));

        return "status " + juce::String (status);
    }

    //==============================================================================
    RunningProgram::RunningProgram (const juce::String& path, const juce::File& output)
    {
        // A default-constructed File means the output is not wanted, so it goes to /dev/null.
        const auto target = output == juce::File() ? juce::String ("/dev/null") : output.getFullPathName();

        posix_spawn_file_actions_t redirect;
        posix_spawn_file_actions_init (&redirect);
        posix_spawn_file_actions_addopen (&redirect, STDOUT_FILENO, target.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The dup2 comes after the open, so standard error is written into the same file as
        // standard output.
        posix_spawn_file_actions_adddup2 (&redirect, STDOUT_FILENO, STDERR_FILENO);

        auto program = path.toStdString();
        // The argument list holds only the program's path, and the child inherits this process's
        // environment.
        char* arguments[] = { program.data(), nullptr };
        const auto result = posix_spawn (&pid, program.c_str(), &redirect, nullptr, arguments, environ);
        posix_spawn_file_actions_destroy (&redirect);

        if (result != 0)
        {
            ADD_FAILURE() << "could not start " << program;
            // A pid of 0 makes isRunning false, so the destructor sends no signal.
            pid = 0;
        }
    }

    RunningProgram::~RunningProgram()
    {
        // Killing and then waiting reaps the child, so no zombie is left behind.
        if (isRunning())
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
        }
    }

    bool RunningProgram::isRunning()
    {
        if (pid == 0 || ended)
            return false;

        // WNOHANG only polls. Once the child is reaped, ended stays true and status keeps its exit
        // status; the child cannot be waited for a second time.
        if (::waitpid (pid, &status, WNOHANG) == pid)
            ended = true;

        return ! ended;
    }

    bool RunningProgram::waitForExit (int milliseconds)
    {
        // Returns ended, so false means the program was still running at the deadline.
        for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
             isRunning() && juce::Time::getMillisecondCounter() < end;)
            juce::Thread::sleep (20);

        return ended;
    }

    bool RunningProgram::exitedWithZero() const
    {
        // True only after isRunning or waitForExit has reaped the child with exit code 0.
        return ended && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    juce::String RunningProgram::findWindow (const juce::String& title)
    {
        if (! isRunning())
            return {};

        // The anchored pattern matches the title exactly. Only the first of possibly several
        // window ids is returned, and the result is empty when there are none.
        const auto found = runTool ({ "xdotool", "search", "--onlyvisible", "--pid", juce::String (pid),
                                      "--name", "^" + title + "$" });
        return juce::StringArray::fromLines (found)[0];
    }

    juce::String RunningProgram::waitForWindow (const juce::String& title)
    {
        // Makes up to 100 attempts 100 ms apart, and gives up early if the program ends.
        for (int attempt = 0; attempt < 100 && isRunning(); ++attempt)
        {
            const auto found = findWindow (title);

            if (found.isNotEmpty())
                return found;

            juce::Thread::sleep (100);
        }

        return {};
    }

    //==============================================================================
    struct WindowManager::Connection
    {
        // Held open for the whole test: a server without clients may reset and forget the atoms.
        std::unique_ptr<Display, decltype (&XCloseDisplay)> display { XOpenDisplay (nullptr), XCloseDisplay };
        // Filled once by the constructor; they stay 0 when no display could be opened.
        Atom protocols = 0, deleteWindow = 0;
    };

    WindowManager::WindowManager()
        : connection (std::make_unique<Connection>())
    {
        if (auto* display = connection->display.get())
        {
            connection->protocols = XInternAtom (display, "WM_PROTOCOLS", False);
            connection->deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);
            XSync (display, False);
        }
    }

    WindowManager::~WindowManager() = default;

    bool WindowManager::isConnected() const noexcept
    {
        return connection->display != nullptr;
    }

    bool WindowManager::close (const juce::String& window)
    {
        auto* display = connection->display.get();

        if (display == nullptr)
            return false;

        XEvent event {};
        event.xclient.type = ClientMessage;
        // The window is the decimal id that xdotool prints.
        event.xclient.window = (::Window) window.getLargeIntValue();
        event.xclient.message_type = connection->protocols;
        // A 32-bit WM_PROTOCOLS message with WM_DELETE_WINDOW in l[0] asks the client to close the
        // window. Whether it closes is up to the program.
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) connection->deleteWindow;
        event.xclient.data.l[1] = CurrentTime;

        // A true result only means the event was queued, and XSync sends it to the server before
        // returning; it does not show that the window closed.
        const auto sent = XSendEvent (display, event.xclient.window, False, NoEventMask, &event) != 0;
        XSync (display, False);
        return sent;
    }

    WindowManager::SizeHints WindowManager::sizeHints (const juce::String& window)
    {
        auto* display = connection->display.get();
        XSizeHints hints {};
        long supplied = 0;

        // Returns empty hints when there is no display or the window has no normal size hints.
        if (display == nullptr || XGetWMNormalHints (display, (::Window) window.getLargeIntValue(), &hints, &supplied) == 0)
            return {};

        SizeHints result;

        // Only the sizes that are flagged are copied; the others keep SizeHints' defaults.
        if ((hints.flags & PMinSize) != 0)
            result.minimum = { hints.min_width, hints.min_height };

        if ((hints.flags & PMaxSize) != 0)
            result.maximum = { hints.max_width, hints.max_height };

        return result;
    }
}
