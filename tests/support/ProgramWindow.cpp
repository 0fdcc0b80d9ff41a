#include "ProgramWindow.h"
#include "Pixels.h"
#include <fcntl.h>
#include <iostream>
#include <signal.h>
#include <string>
#include <vector>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Last: Xlib defines macros (True, None, KeyPress, ...) that would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace ProgramWindow
{
    namespace
    {
        // Other programs on the display make and destroy windows all the time: one may go
        // between being listed and being looked at, which Xlib's own handler (and with it
        // xdotool's search) answers by ending the process.
        int ignoreErrors (Display*, XErrorEvent*)   { return 0; }

        Display* testDisplay()
        {
            static std::unique_ptr<Display, decltype (&XCloseDisplay)> display { XOpenDisplay (nullptr), XCloseDisplay };
            return display.get();
        }

        /** Changes a property of the program's own on the window, which sends it an event and
            nothing else. JUCE's X11 event loop wakes only when new data reaches its connection:
            an event that Xlib has already read, during a round trip elsewhere, waits for the
            next one. A user's desktop sends one soon; here every action and every look at the
            program ends with one, so nothing waits for nothing.
        */
        void wake (Display* display, ::Window window)
        {
            const long value = 1;
            XChangeProperty (display, window, XInternAtom (display, "ORLIX_TEST_WAKE", False), XA_CARDINAL, 32,
                             PropModeReplace, reinterpret_cast<const unsigned char*> (&value), 1);
        }

        void wake (const juce::String& window)
        {
            if (auto* display = testDisplay())
            {
                const auto previousHandler = XSetErrorHandler (ignoreErrors);
                wake (display, (::Window) window.getLargeIntValue());
                XSync (display, False);
                XSetErrorHandler (previousHandler);
            }
        }

        /** A window property's raw bytes; empty when the window has none. */
        juce::MemoryBlock propertyOf (Display* display, ::Window window, const char* name)
        {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, remaining = 0;
            unsigned char* data = nullptr;
            juce::MemoryBlock bytes;

            if (XGetWindowProperty (display, window, XInternAtom (display, name, False), 0, 1024, False,
                                    AnyPropertyType, &type, &format, &count, &remaining, &data) == Success
                 && data != nullptr)
            {
                // Xlib hands 32-bit items over as longs.
                bytes.append (data, count * (format == 32 ? sizeof (long) : (size_t) format / 8));
                XFree (data);
            }

            return bytes;
        }

        long processOf (Display* display, ::Window window)
        {
            const auto pid = propertyOf (display, window, "_NET_WM_PID");
            return pid.getSize() == sizeof (long) ? *static_cast<const long*> (pid.getData()) : 0;
        }

        juce::String titleOf (Display* display, ::Window window)
        {
            auto title = propertyOf (display, window, "_NET_WM_NAME");

            if (title.isEmpty())
                title = propertyOf (display, window, "WM_NAME");

            return juce::String::fromUTF8 (static_cast<const char*> (title.getData()), (int) title.getSize());
        }

        /** The window's children, bottom to top. */
        std::vector<::Window> childrenOf (Display* display, ::Window window)
        {
            ::Window root = 0, parent = 0;
            ::Window* children = nullptr;
            unsigned int count = 0;
            std::vector<::Window> result;

            if (XQueryTree (display, window, &root, &parent, &children, &count) != 0 && children != nullptr)
            {
                result.assign (children, children + count);
                XFree (children);
            }

            return result;
        }

        /** The windows of the process among the window and its children, down to the depth. */
        void addWindowsOf (Display* display, pid_t pid, ::Window window, int depth, std::vector<::Window>& windows)
        {
            if (processOf (display, window) == (long) pid)
            {
                windows.push_back (window);
                return;
            }

            if (depth > 0)
                for (const auto child : childrenOf (display, window))
                    addWindowsOf (display, pid, child, depth - 1, windows);
        }

        /** The top-level windows of the process, bottom to top. A window manager puts each
            into a frame of its own, a child of the root, so they are looked for there too;
            icewm puts a container between the frame and the window. */
        std::vector<::Window> windowsOf (Display* display, pid_t pid)
        {
            std::vector<::Window> windows;

            for (const auto child : childrenOf (display, DefaultRootWindow (display)))
                addWindowsOf (display, pid, child, 2, windows);

            return windows;
        }

        /** The top-most mapped top-level window of the process with the title, or 0. Every
            window of the process is woken on the way. */
        ::Window findVisibleWindow (pid_t pid, const juce::String& title)
        {
            auto* display = testDisplay();

            if (display == nullptr)
                return 0;

            const auto previousHandler = XSetErrorHandler (ignoreErrors);
            ::Window found = 0;

            // Bottom to top: the last match is the top-most.
            for (const auto window : windowsOf (display, pid))
            {
                wake (display, window);
                XWindowAttributes attributes {};

                if (XGetWindowAttributes (display, window, &attributes) != 0
                     && attributes.map_state == IsViewable
                     && titleOf (display, window) == title)
                    found = window;
            }

            XSync (display, False);
            XSetErrorHandler (previousHandler);
            return found;
        }

        /** The variables of this process, less those that would send a program's files
            elsewhere than to the (temporary) home. */
        std::vector<std::string> environmentWithinHome()
        {
            std::vector<std::string> variables;

            for (auto** variable = environ; *variable != nullptr; ++variable)
            {
                const std::string entry (*variable);

                if (entry.rfind ("XDG_", 0) != 0 || entry.find ("_HOME=") == std::string::npos)
                    variables.push_back (entry);
            }

            return variables;
        }
    }

    juce::String runTool (const juce::StringArray& command)
    {
        // Read to the end before waiting: JUCE drops the output of a child it has reaped.
        // timeout(1) ends a tool that hangs, which ends the output too.
        juce::StringArray timed { "timeout", "-s", "KILL", "5" };
        timed.addArray (command);

        // Only what the tool prints as its result: xdotool reports on standard error, for
        // example, that a window of another program went while it searched.
        juce::ChildProcess tool;

        if (! tool.start (timed, juce::ChildProcess::wantStdOut))
            return {};

        auto output = tool.readAllProcessOutput();
        tool.waitForProcessToFinish (1000);
        return output.trim();
    }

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
        wake (window);
    }

    void pointAt (const juce::String& window, juce::Point<int> position)
    {
        runTool ({ "xdotool", "mousemove", "--window", window, juce::String (position.x), juce::String (position.y) });
    }

    void move (const juce::String& window, juce::Point<int> topLeft)
    {
        runTool ({ "xdotool", "windowmove", "--sync", window, juce::String (topLeft.x), juce::String (topLeft.y) });
    }

    void typeKeys (const juce::String& window, const juce::String& keys)
    {
        runTool ({ "xdotool", "windowfocus", "--sync", window });

        runTool ({ "xdotool", "key", keys });
        wake (window);
    }

    void typeText (const juce::String& window, const juce::String& text)
    {
        runTool ({ "xdotool", "type", text });
        wake (window);
    }

    void pressKeys (const juce::String& window, const juce::String& keys)
    {
        runTool ({ "xdotool", "key", keys });
        wake (window);
    }

    void resize (const juce::String& window, int width, int height)
    {
        // Without --sync: a window that keeps its size would keep xdotool waiting.
        runTool ({ "xdotool", "windowsize", window, juce::String (width), juce::String (height) });
        wake (window);
    }

    juce::String focusedWindow()
    {
        auto* display = testDisplay();

        if (display == nullptr)
            return {};

        ::Window focus = 0;
        int revertTo = 0;
        XGetInputFocus (display, &focus, &revertTo);
        return focus != None && focus != PointerRoot ? juce::String ((juce::uint64) focus) : juce::String();
    }

    std::optional<SizeLimits> sizeLimitsOf (const juce::String& window)
    {
        auto* display = testDisplay();

        if (display == nullptr)
            return {};

        const auto previousHandler = XSetErrorHandler (ignoreErrors);
        XSizeHints hints {};
        long given = 0;
        const auto read = XGetWMNormalHints (display, (::Window) window.getLargeIntValue(), &hints, &given) != 0;
        XSetErrorHandler (previousHandler);

        if (! read || (hints.flags & (PMinSize | PMaxSize)) != (PMinSize | PMaxSize))
            return {};

        return SizeLimits { { hints.min_width, hints.min_height }, { hints.max_width, hints.max_height } };
    }

    juce::StringArray allowedActionsOf (const juce::String& window)
    {
        auto* display = testDisplay();

        if (display == nullptr)
            return {};

        const auto previousHandler = XSetErrorHandler (ignoreErrors);
        const auto actions = propertyOf (display, (::Window) window.getLargeIntValue(), "_NET_WM_ALLOWED_ACTIONS");
        juce::StringArray names;

        for (size_t i = 0; i < actions.getSize() / sizeof (long); ++i)
        {
            if (auto* name = XGetAtomName (display, (Atom) static_cast<const long*> (actions.getData())[i]))
            {
                names.add (juce::String (name).fromFirstOccurrenceOf ("_NET_WM_ACTION_", false, false));
                XFree (name);
            }
        }

        XSetErrorHandler (previousHandler);
        return names;
    }

    juce::Image screenshot (const juce::String& window)
    {
        const auto shot = juce::File::createTempFile (".png");
        runTool ({ "import", "-window", window, shot.getFullPathName() });
        auto image = juce::ImageFileFormat::loadFrom (shot);
        shot.deleteFile();
        return image;
    }

    juce::Image waitForScreen (const juce::String& window, const std::function<bool (const juce::Image&)>& condition)
    {
        const auto end = juce::Time::getMillisecondCounter() + 5000;

        for (;;)
        {
            auto image = screenshot (window);

            if ((image.isValid() && condition (image)) || juce::Time::getMillisecondCounter() > end)
                return image;

            wake (window);
            juce::Thread::sleep (50);
        }
    }

    bool waitFor (const std::function<bool()>& condition)
    {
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

    bool isLit (const juce::Image& image, juce::Rectangle<int> button)
    {
        return countPixels (image, button, juce::Colours::lightgreen) > button.getWidth() * button.getHeight() / 2;
    }

    bool sameArea (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! Pixels::isNear (a.getPixelAt (x, y), b.getPixelAt (x, y), 8))
                    return false;

        return true;
    }

    juce::StringArray faultsIn (const juce::String& output)
    {
        juce::StringArray faults;

        for (auto& line : juce::StringArray::fromLines (output))
            for (auto* sign : { "Leaked objects", "JUCE Assertion failure", "AddressSanitizer", "LeakSanitizer",
                                "runtime error:" })
                if (line.contains (sign))
                    faults.add (line);

        return faults;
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
    RunningProgram::RunningProgram (const juce::String& path, const juce::File& output, const juce::StringArray& environment)
    {
        start (path, output == juce::File() ? juce::String ("/dev/null") : output.getFullPathName(), -1, environment);
    }

    RunningProgram::RunningProgram (const juce::String& path, int outputDescriptor, const juce::StringArray& environment)
    {
        start (path, {}, outputDescriptor, environment);
    }

    RunningProgram::RunningProgram (const juce::String& path, const juce::File& output, const juce::StringArray& environment,
                                    const std::vector<int>& closedStreams)
    {
        start (path, output == juce::File() ? juce::String ("/dev/null") : output.getFullPathName(), -1, environment, closedStreams);
    }

    void RunningProgram::start (const juce::String& path, const juce::String& outputPath, int outputDescriptor,
                                const juce::StringArray& environment, const std::vector<int>& closedStreams)
    {
        posix_spawn_file_actions_t redirect;
        posix_spawn_file_actions_init (&redirect);

        if (outputDescriptor >= 0)
            posix_spawn_file_actions_adddup2 (&redirect, outputDescriptor, STDOUT_FILENO);
        else
            posix_spawn_file_actions_addopen (&redirect, STDOUT_FILENO, outputPath.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

        posix_spawn_file_actions_adddup2 (&redirect, STDOUT_FILENO, STDERR_FILENO);

        for (const auto stream : closedStreams)
            posix_spawn_file_actions_addclose (&redirect, stream);

        // This process's variables, less those that the given ones set anew.
        std::vector<std::string> variables;

        for (auto** variable = environ; *variable != nullptr; ++variable)
        {
            const juce::String entry (*variable);
            const auto name = entry.upToFirstOccurrenceOf ("=", true, false);
            bool replaced = false;

            for (const auto& given : environment)
                replaced = replaced || given.startsWith (name);

            if (! replaced)
                variables.push_back (entry.toStdString());
        }

        for (const auto& given : environment)
            variables.push_back (given.toStdString());

        std::vector<char*> envp;

        for (auto& variable : variables)
            envp.push_back (variable.data());

        envp.push_back (nullptr);

        // No signal blocked, as a desktop starts a program: libjack blocks SIGPIPE in a process
        // that opens a client, as this one may have, and a child would inherit that.
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        sigset_t noSignals;
        sigemptyset (&noSignals);
        posix_spawnattr_setsigmask (&attributes, &noSignals);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK);

        auto program = path.toStdString();
        char* arguments[] = { program.data(), nullptr };
        const auto result = posix_spawn (&pid, program.c_str(), &redirect, &attributes, arguments, envp.data());
        posix_spawn_file_actions_destroy (&redirect);
        posix_spawnattr_destroy (&attributes);

        if (result != 0)
        {
            ADD_FAILURE() << "could not start " << program;
            pid = 0;
        }
    }

    RunningProgram::~RunningProgram()
    {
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

        if (::waitpid (pid, &status, WNOHANG) == pid)
            ended = true;

        return ! ended;
    }

    void RunningProgram::wakeAll()
    {
        findVisibleWindow (pid, {});
    }

    bool RunningProgram::waitForExit (int milliseconds)
    {
        for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
             isRunning() && juce::Time::getMillisecondCounter() < end;)
        {
            wakeAll();
            juce::Thread::sleep (20);
        }

        if (! ended)
            std::cerr << "still running after " << milliseconds << " ms; its threads wait in:\n" << describeThreads() << std::endl;

        return ended;
    }

    juce::String RunningProgram::describeThreads() const
    {
        juce::StringArray threads;

        for (const auto& task : juce::File ("/proc/" + juce::String (pid) + "/task").findChildFiles (juce::File::findDirectories, false))
            threads.add (task.getFileName() + " " + task.getChildFile ("comm").loadFileAsString().trim()
                           + ": " + task.getChildFile ("wchan").loadFileAsString().trim());

        return threads.joinIntoString ("\n");
    }

    bool RunningProgram::exitedWithZero() const
    {
        return ended && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    juce::String RunningProgram::findWindow (const juce::String& title)
    {
        if (! isRunning())
            return {};

        const auto window = findVisibleWindow (pid, title);
        return window != 0 ? juce::String ((juce::uint64) window) : juce::String();
    }

    juce::String RunningProgram::waitForWindow (const juce::String& title)
    {
        // A window switched to a native title bar while on the desktop is shown at once, at
        // 0, 0 in the smallest size a DocumentWindow allows, and put in its place only when
        // its content has been built. Found too early, a window is clicked at the wrong point
        // of the screen, so it counts as found once it is elsewhere and where it was a look ago.
        const juce::Rectangle<int> firstPlace (0, 0, 128, 128);
        juce::String candidate;
        juce::Rectangle<int> candidatePlace;

        for (int attempt = 0; attempt < 200 && isRunning(); ++attempt)
        {
            const auto found = findWindow (title);
            const auto place = found.isNotEmpty() ? geometry (found) : juce::Rectangle<int>();

            if (found.isNotEmpty() && found == candidate && place == candidatePlace
                 && ! place.isEmpty() && place != firstPlace)
                return found;

            candidate = found;
            candidatePlace = place;
            juce::Thread::sleep (50);
        }

        return {};
    }

    //==============================================================================
    struct WindowManager::Connection
    {
        // Held open for the whole test: a server without clients may reset and forget the atoms.
        std::unique_ptr<Display, decltype (&XCloseDisplay)> display { XOpenDisplay (nullptr), XCloseDisplay };
        Atom protocols = 0, deleteWindow = 0, motifHints = 0;
    };

    WindowManager::WindowManager()
        : connection (std::make_unique<Connection>())
    {
        if (auto* display = connection->display.get())
        {
            connection->protocols = XInternAtom (display, "WM_PROTOCOLS", False);
            connection->deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);
            connection->motifHints = XInternAtom (display, "_MOTIF_WM_HINTS", False);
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
        event.xclient.window = (::Window) window.getLargeIntValue();
        event.xclient.message_type = connection->protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) connection->deleteWindow;
        event.xclient.data.l[1] = CurrentTime;

        const auto sent = XSendEvent (display, event.xclient.window, False, NoEventMask, &event) != 0;
        XSync (display, False);
        wake (window);
        return sent;
    }

    bool WindowManager::letsTheUserResize (const juce::String& window)
    {
        return allowsFunction (window, 2);
    }

    bool WindowManager::letsTheUserMaximise (const juce::String& window)
    {
        return allowsFunction (window, 0x10);
    }

    bool WindowManager::allowsFunction (const juce::String& window, unsigned long function)
    {
        auto* display = connection->display.get();

        if (display == nullptr)
            return true;

        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;

        if (XGetWindowProperty (display, (::Window) window.getLargeIntValue(), connection->motifHints, 0, 5, False,
                                AnyPropertyType, &type, &format, &count, &remaining, &data) != Success
             || data == nullptr)
            return true;

        // Flags, functions, decorations, ...: without the functions flag every function is allowed.
        const auto* hints = reinterpret_cast<const unsigned long*> (data);
        constexpr unsigned long functionsGiven = 1;
        const auto allowed = count < 2 || (hints[0] & functionsGiven) == 0 || (hints[1] & function) != 0;
        XFree (data);
        return allowed;
    }

    //==============================================================================
    namespace
    {
        bool redirectRefused = false;

        int noteRefusal (Display*, XErrorEvent* error)
        {
            redirectRefused = redirectRefused || error->error_code == BadAccess;
            return 0;
        }

        /** Whether a client manages the screen: X lets only one redirect the root's children. */
        bool someoneRedirects (Display* display)
        {
            XSync (display, False);
            redirectRefused = false;
            const auto previousHandler = XSetErrorHandler (noteRefusal);
            XSelectInput (display, DefaultRootWindow (display), SubstructureRedirectMask);
            XSync (display, False);

            if (! redirectRefused)
                XSelectInput (display, DefaultRootWindow (display), NoEventMask);

            XSync (display, False);
            XSetErrorHandler (previousHandler);
            return redirectRefused;
        }

        ::Atom atom (Display* display, const char* name)   { return XInternAtom (display, name, False); }

        /** Waits up to ten seconds for the manager's check window to stand unchanged for the
            time given: xfwm4 takes its first one down and makes another once its settings
            service answers. */
        bool waitForSettledCheckWindow (Display* display, int milliseconds)
        {
            const auto deadline = juce::Time::getMillisecondCounter() + 10000;
            auto standing = propertyOf (display, DefaultRootWindow (display), "_NET_SUPPORTING_WM_CHECK");
            auto since = juce::Time::getMillisecondCounter();

            while (juce::Time::getMillisecondCounter() < deadline)
            {
                juce::Thread::sleep (50);
                const auto now = propertyOf (display, DefaultRootWindow (display), "_NET_SUPPORTING_WM_CHECK");

                if (now != standing || now.isEmpty() || ! someoneRedirects (display))
                {
                    standing = now;
                    since = juce::Time::getMillisecondCounter();
                }
                else if ((int) (juce::Time::getMillisecondCounter() - since) >= milliseconds)
                {
                    return true;
                }
            }

            return false;
        }
    }

    DesktopProgram::DesktopProgram (std::vector<std::string> command)
    {
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup (&attributes, 0);

        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init (&quiet);
        posix_spawn_file_actions_addopen (&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2 (&quiet, STDOUT_FILENO, STDERR_FILENO);

        std::vector<std::string> arguments { "timeout", "-s", "KILL", "300" };
        arguments.insert (arguments.end(), command.begin(), command.end());
        auto variables = environmentWithinHome();
        std::vector<char*> argv, envp;

        for (auto& argument : arguments)
            argv.push_back (argument.data());

        for (auto& variable : variables)
            envp.push_back (variable.data());

        argv.push_back (nullptr);
        envp.push_back (nullptr);

        const auto result = posix_spawnp (&pid, "timeout", &quiet, &attributes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy (&quiet);
        posix_spawnattr_destroy (&attributes);

        if (result != 0)
        {
            ADD_FAILURE() << "could not start " << command.front();
            pid = 0;
        }
    }

    DesktopProgram::~DesktopProgram()
    {
        if (pid == 0)
            return;

        int status = 0;
        ::kill (-pid, SIGTERM);

        if (! waitFor ([&] { return ::waitpid (pid, &status, WNOHANG) == pid; }))
        {
            ::kill (-pid, SIGKILL);
            ::waitpid (pid, &status, 0);
        }
    }

    //==============================================================================
    DesktopWindowManager::DesktopWindowManager (const char* name, std::vector<std::string> command, juce::StringArray rootProperties,
                                                int settlingMilliseconds)
    {
        auto* display = testDisplay();

        // Now and then a manager does not come up (xfwm4 about once in forty starts, on a busy
        // machine): it is started once more.
        for (int attempt = 0; attempt < 2 && ! managing; ++attempt)
        {
            process = nullptr;
            waitFor ([&] { return ! someoneRedirects (display); });

            // A manager writes these on the root once it has taken over and laid out the
            // screen; those that an earlier manager left there would say so too early.
            for (const auto& property : rootProperties)
                XDeleteProperty (display, DefaultRootWindow (display), atom (display, property.toRawUTF8()));

            XSync (display, False);
            process = std::make_unique<DesktopProgram> (command);

            if (process->getProcessId() == 0)
                return;

            managing = waitFor ([&]
            {
                if (! someoneRedirects (display))
                    return false;

                for (const auto& property : rootProperties)
                    if (propertyOf (display, DefaultRootWindow (display), property.toRawUTF8()).isEmpty())
                        return false;

                return true;
            });

            if (managing && settlingMilliseconds > 0)
                managing = waitForSettledCheckWindow (display, settlingMilliseconds);

            if (! managing)
                std::cerr << name << " did not take over the screen at start " << attempt + 1 << std::endl;
        }

        if (! managing)
            ADD_FAILURE() << name << " did not take over the screen";
    }

    DesktopWindowManager::~DesktopWindowManager()
    {
        process = nullptr;

        // The next test finds the screen without a manager, as it would be without this one: a
        // work area left on the root (icewm's leaves room for its taskbar) would still count.
        auto* display = testDisplay();
        waitFor ([&] { return ! someoneRedirects (display); });
        XDeleteProperty (display, DefaultRootWindow (display), atom (display, "_NET_WORKAREA"));
        XSync (display, False);
    }

    Openbox::Openbox()
        : DesktopWindowManager ("openbox", { "openbox", "--sm-disable" }, { "_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA" }) {}

    // It places a window in the corner until it has laid out its toolbar, which sets the work area.
    Fluxbox::Fluxbox()
        : DesktopWindowManager ("fluxbox", { "fluxbox", "-rc", "/dev/null" }, { "_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA" }) {}

    // The bus ends with it: both are in the manager's process group.
    Xfwm4::Xfwm4()
        : DesktopWindowManager ("xfwm4", { "dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable" },
                                { "_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA" }, 1000) {}

    Icewm::Icewm()
        : DesktopWindowManager ("icewm", { "icewm" }, { "_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA" }) {}

    namespace
    {
        std::string writeI3Configuration()
        {
            // The least that i3 starts with: a font; no bar, no keys.
            const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("i3.conf");
            file.replaceWithText ("# i3 config file (v4)\nfont pango:DejaVu Sans 8\n");
            return file.getFullPathName().toStdString();
        }
    }

    // It tiles a window mapped before it has made its first workspace, which it then names current.
    I3::I3()
        : DesktopWindowManager ("i3", { "i3", "-c", writeI3Configuration() }, { "_NET_SUPPORTING_WM_CHECK", "_NET_CURRENT_DESKTOP" }) {}

    //==============================================================================
    void maximise (const juce::String& window)
    {
        auto* display = testDisplay();

        if (display == nullptr)
            return;

        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = (::Window) window.getLargeIntValue();
        event.xclient.message_type = atom (display, "_NET_WM_STATE");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;    // add
        event.xclient.data.l[1] = (long) atom (display, "_NET_WM_STATE_MAXIMIZED_VERT");
        event.xclient.data.l[2] = (long) atom (display, "_NET_WM_STATE_MAXIMIZED_HORZ");
        event.xclient.data.l[3] = 2;    // asked by the user's desktop

        XSendEvent (display, DefaultRootWindow (display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync (display, False);
        wake (window);
    }

    juce::Rectangle<int> frameOf (const juce::String& window)
    {
        auto* display = testDisplay();

        if (display == nullptr)
            return {};

        const auto previousHandler = XSetErrorHandler (ignoreErrors);
        auto frame = (::Window) window.getLargeIntValue();

        for (;;)
        {
            ::Window root = 0, parent = 0;
            ::Window* children = nullptr;
            unsigned int count = 0;

            if (XQueryTree (display, frame, &root, &parent, &children, &count) == 0)
                break;

            if (children != nullptr)
                XFree (children);

            if (parent == root || parent == 0)
                break;

            frame = parent;
        }

        XWindowAttributes attributes {};
        const auto found = XGetWindowAttributes (display, frame, &attributes) != 0;
        XSetErrorHandler (previousHandler);
        return found ? juce::Rectangle<int> (attributes.x, attributes.y, attributes.width, attributes.height) : juce::Rectangle<int>();
    }

    juce::Rectangle<int> workArea()
    {
        auto* display = testDisplay();

        if (display == nullptr)
            return {};

        const auto area = propertyOf (display, DefaultRootWindow (display), "_NET_WORKAREA");

        if (area.getSize() >= 4 * sizeof (long))
        {
            const auto* values = static_cast<const long*> (area.getData());
            return { (int) values[0], (int) values[1], (int) values[2], (int) values[3] };
        }

        const auto screen = DefaultScreen (display);
        return { DisplayWidth (display, screen), DisplayHeight (display, screen) };
    }

    int countChanges (const juce::String& window, int milliseconds)
    {
        // A connection of its own, which hears the window's events and nothing else.
        std::unique_ptr<Display, decltype (&XCloseDisplay)> display { XOpenDisplay (nullptr), XCloseDisplay };

        if (display == nullptr)
            return -1;

        const auto previousHandler = XSetErrorHandler (ignoreErrors);
        XSelectInput (display.get(), (::Window) window.getLargeIntValue(), StructureNotifyMask | PropertyChangeMask);
        XSync (display.get(), False);
        int changes = 0;

        for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds; juce::Time::getMillisecondCounter() < end;)
        {
            while (XPending (display.get()) > 0)
            {
                XEvent event;
                XNextEvent (display.get(), &event);
                changes += event.type == ConfigureNotify
                            || (event.type == PropertyNotify && event.xproperty.atom == XA_WM_NORMAL_HINTS) ? 1 : 0;
            }

            juce::Thread::sleep (10);
        }

        XSetErrorHandler (previousHandler);
        return changes;
    }

    //==============================================================================
    DesktopScale::DesktopScale (const juce::File& folder, int scale)
        : settings (folder.getChildFile ("xsettingsd.conf"))
    {
        set (scale);
        process = std::make_unique<DesktopProgram> (std::vector<std::string> { "xsettingsd", "-c", settings.getFullPathName().toStdString() });

        auto* display = testDisplay();
        const auto selection = atom (display, ("_XSETTINGS_S" + std::to_string (DefaultScreen (display))).c_str());
        serving = process->getProcessId() != 0 && waitFor ([&] { return XGetSelectionOwner (display, selection) != None; });

        if (! serving)
            ADD_FAILURE() << "xsettingsd did not start";
    }

    void DesktopScale::set (int scale)
    {
        settings.replaceWithText ("Gdk/WindowScalingFactor " + juce::String (scale) + "\n");

        // xsettingsd reads its file again on SIGHUP, and tells every program of the change.
        if (process != nullptr && process->getProcessId() != 0)
            ::kill (-process->getProcessId(), SIGHUP);
    }
}
