#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <sys/types.h>

/** The real program in a process of its own on the test display, and the tools a
    window test uses on it: xdotool for keys, clicks and geometry, ImageMagick for
    screenshots, and Xlib for what a window manager would send.
*/
namespace ProgramWindow
{
    /** The clock window's menu bar lies above the clock; content coordinates start below it. */
    constexpr int menuBarHeight = 24;

    /** An area of the clock content as a point of the clock window. */
    inline juce::Rectangle<int> inWindow (juce::Rectangle<int> contentArea)   { return contentArea.translated (0, menuBarHeight); }

    // Where MainComponent::resized places the controls in the 350 x 322 clock (centre x 175),
    // as areas of the window, below its menu bar. Without a window manager there is no
    // title bar, so the window's coordinates are those of its client area.
    const auto smpteArea = inWindow ({ 75, 25, 50, 35 });
    const auto artNetArea = inWindow ({ 175, 25, 50, 35 });
    const auto settingsArea = inWindow ({ 226, 25, 49, 35 });
    const auto stripArea = inWindow ({ 75, 60, 200, 70 });
    const auto clockArea = inWindow ({ 25, 136, 300, 50 });

    /** Runs a tool, waiting at most five seconds for it; its output, trimmed. */
    juce::String runTool (const juce::StringArray& command);

    /** The window's position and size on the screen, as X reports them; empty when unknown. */
    juce::Rectangle<int> geometry (const juce::String& window);

    /** A real click, as the user makes it, at a point of the window. */
    void click (const juce::String& window, juce::Point<int> position);

    /** Moves the pointer to a point of the window, as the user's hand does. */
    void pointAt (const juce::String& window, juce::Point<int> position);

    /** Moves the window's top-left corner to the point of the screen, as a user dragging it would. */
    void move (const juce::String& window, juce::Point<int> topLeft);

    /** Gives the window the keyboard focus, as a window manager does, and types the keys
        (xdotool's names, "ctrl+p" for example) as the user would. */
    void typeKeys (const juce::String& window, const juce::String& keys);

    /** Types the text into whatever in the window has the keyboard focus, as the user would. */
    void typeText (const juce::String& window, const juce::String& text);

    /** Types the keys into whichever window has the keyboard focus now, as the user would,
        and wakes the window. */
    void pressKeys (const juce::String& window, const juce::String& keys);

    /** Asks for the window to take the size, as a user dragging its border would; a window
        manager decides. */
    void resize (const juce::String& window, int width, int height);

    /** The window that has the keyboard focus; empty when none has it. */
    juce::String focusedWindow();

    /** The smallest and the largest size that the window lets a window manager give it
        (its WM_NORMAL_HINTS); empty when it names none. */
    struct SizeLimits
    {
        juce::Point<int> smallest, largest;
    };

    std::optional<SizeLimits> sizeLimitsOf (const juce::String& window);

    /** What the window manager lets the user do with the window (_NET_WM_ALLOWED_ACTIONS),
        as atom names without their "_NET_WM_ACTION_" prefix. */
    juce::StringArray allowedActionsOf (const juce::String& window);

    juce::Image screenshot (const juce::String& window);

    /** Screenshots of the window until one meets the condition, for up to five seconds;
        returns the last one taken (which may not meet it). */
    juce::Image waitForScreen (const juce::String& window, const std::function<bool (const juce::Image&)>& condition);

    /** Waits up to five seconds for the condition; true when it held. */
    bool waitFor (const std::function<bool()>& condition);

    int countPixels (const juce::Image&, juce::Rectangle<int> area, juce::Colour);

    /** A lit button: a light green face around its dark text. */
    bool isLit (const juce::Image&, juce::Rectangle<int> button);

    /** Whether two screenshots show the same picture in the area. A partial repaint may leave
        a pixel a shade or two off a full one; a different text is tens of shades off. */
    bool sameArea (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area);

    juce::String describeStatus (int status);

    /** The lines of a program's output that tell of a fault found on the way: a leak, a
        JUCE assertion, a sanitizer's report. */
    juce::StringArray faultsIn (const juce::String& output);

    //==============================================================================
    /** A program started directly (not through juce::ChildProcess), so the test knows its
        process id and can tell an exit of its own from a death by a signal. Its output
        goes to the given file, or nowhere, or to a descriptor of the test's. It has this
        process's variables, with those given as "NAME=value" set over them (the display
        of a VirtualDisplay, say). Killed when the test ends.
    */
    struct RunningProgram
    {
        explicit RunningProgram (const juce::String& path, const juce::File& output = {},
                                 const juce::StringArray& environment = {});

        /** Standard output and error go to the descriptor, which the program shares. */
        RunningProgram (const juce::String& path, int outputDescriptor, const juce::StringArray& environment = {});

        /** Output as the first constructor sends it, but the program starts with the given
            standard streams (0, 1, 2) closed, as a launcher or a service may start it. */
        RunningProgram (const juce::String& path, const juce::File& output, const juce::StringArray& environment,
                        const std::vector<int>& closedStreams);
        ~RunningProgram();

        bool isRunning();

        /** Waits up to the given time for the program to end by itself, waking its windows all
            the while; true when it has. When it has not, its threads are written to stderr. */
        bool waitForExit (int milliseconds);

        bool exitedWithZero() const;

        /** Each thread of the program with what the kernel says it waits in (its wchan): a
            program that does not leave tells where it stands. */
        juce::String describeThreads() const;

        /** The id of this program's visible window with the title once it stands where the
            program put it, waiting up to ten seconds for it. */
        juce::String waitForWindow (const juce::String& title = "Orlix");

        /** The id of this program's visible window with the title now; empty when there is none. */
        juce::String findWindow (const juce::String& title);

        /** Sends each of the program's windows an event that means nothing to it (see wake). */
        void wakeAll();

        pid_t pid = 0;
        int status = 0;
        bool ended = false;

    private:
        void start (const juce::String& path, const juce::String& outputPath, int outputDescriptor,
                    const juce::StringArray& environment, const std::vector<int>& closedStreams = {});
    };

    //==============================================================================
    /** Plays the part of the window manager that a desktop runs. It is there before the
        program starts, as a manager is, so the program finds the window-manager atoms: JUCE
        only looks them up, and without them it ignores a close request and sets no hints.
    */
    class WindowManager
    {
    public:
        WindowManager();
        ~WindowManager();

        bool isConnected() const noexcept;

        /** Sends the window the WM_DELETE_WINDOW request that a click on its close button
            makes a manager send; true when it was sent. */
        bool close (const juce::String& window);

        /** Whether the window lets the manager offer the user to resize it (its Motif hints). */
        bool letsTheUserResize (const juce::String& window);

        /** Whether the window lets the manager offer the user to maximise it (its Motif hints). */
        bool letsTheUserMaximise (const juce::String& window);

    private:
        bool allowsFunction (const juce::String& window, unsigned long function);

        struct Connection;
        std::unique_ptr<Connection> connection;
    };

    //==============================================================================
    /** A program of the desktop's own on the test display, in a process group of its own
        with the timeout(1) that ends it should the test hang; ended, with everything it
        started, when this goes.
    */
    class DesktopProgram
    {
    public:
        explicit DesktopProgram (std::vector<std::string> command);
        ~DesktopProgram();

        pid_t getProcessId() const noexcept     { return pid; }

    private:
        pid_t pid = 0;
    };

    /** A window manager of a real desktop on the test display: it frames, places, sizes and
        focuses every window mapped while it runs. Made before the program starts, as a
        desktop has its manager running first. Made after the test's temporary home: it
        looks for its files there.
    */
    class DesktopWindowManager
    {
    public:
        ~DesktopWindowManager();

        /** True once it manages the screen. */
        bool isRunning() const noexcept      { return managing; }

    protected:
        /** Starts the manager, and waits until it has written the properties on the root and
            its check window (_NET_SUPPORTING_WM_CHECK) has stood for the settling time. */
        DesktopWindowManager (const char* name, std::vector<std::string> command, juce::StringArray rootProperties,
                              int settlingMilliseconds = 0);

    private:
        std::unique_ptr<DesktopProgram> process;
        bool managing = false;
    };

    /** Debian's openbox: it refuses a program's resize of a window that names its limits. */
    class Openbox  : public DesktopWindowManager
    {
    public:
        Openbox();
    };

    /** Debian's fluxbox: it grants a program's resize and a maximise whatever a window's
        limits, and places a new window itself. */
    class Fluxbox  : public DesktopWindowManager
    {
    public:
        Fluxbox();
    };

    /** Debian's i3, a tiling manager that floats a window which names equal limits. */
    class I3  : public DesktopWindowManager
    {
    public:
        I3();
    };

    /** Debian's xfwm4, Xfce's manager, with a D-Bus session bus of its own: without one it
        ends at once. It grants a program's resize whatever a window's limits. */
    class Xfwm4  : public DesktopWindowManager
    {
    public:
        Xfwm4();
    };

    /** Debian's icewm: it grants a program's resize whatever a window's limits. */
    class Icewm  : public DesktopWindowManager
    {
    public:
        Icewm();
    };

    /** Sends the window manager the request to maximise the window (EWMH) that a taskbar's
        button or a key of the desktop makes. */
    void maximise (const juce::String& window);

    /** The window's frame: the child of the screen's root that holds it, as X reports it. */
    juce::Rectangle<int> frameOf (const juce::String& window);

    /** The part of the screen that the window manager leaves to windows (_NET_WORKAREA), or
        the whole screen where it names none. */
    juce::Rectangle<int> workArea();

    /** How often, in the time given, the window's size or place was set or its size hints
        were written: a program and a manager that fight over the window do both for ever. */
    int countChanges (const juce::String& window, int milliseconds);

    //==============================================================================
    /** xsettingsd, the desktop's settings daemon, serving the desktop's scale as a settings
        panel sets it (Gdk/WindowScalingFactor), which JUCE reads. Made before the program
        starts; its settings file lies in the test's temporary home.
    */
    class DesktopScale
    {
    public:
        DesktopScale (const juce::File& folder, int scale);

        /** The new scale for every program on the desktop, as a settings panel sets it. */
        void set (int scale);

        bool isRunning() const noexcept      { return serving; }

    private:
        juce::File settings;
        std::unique_ptr<DesktopProgram> process;
        bool serving = false;
    };
}
