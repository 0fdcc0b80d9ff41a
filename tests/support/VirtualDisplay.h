#pragma once

#include <juce_core/juce_core.h>
#include <sys/types.h>

//==============================================================================
/** An X server of a test's own: Xvfb on a display number that it finds free itself,
    which the test can end at any moment, as a crashing X server, a dropped "ssh -X" or a
    session that ends X first would. Programs started on it get its name as DISPLAY
    (RunningProgram's environment takes environment()); tools run on it with run().

    The server runs under timeout(1), in a process group of its own, so it ends should
    the test hang; it is stopped when this object goes.
*/
class VirtualDisplay
{
public:
    /** Starts the server with one screen of the size and waits until it takes clients;
        isRunning() tells whether it came up. */
    explicit VirtualDisplay (int screenWidth = 1024, int screenHeight = 768);

    /** Stops the server, when it still runs: SIGTERM, then SIGKILL. */
    ~VirtualDisplay();

    /** True from the moment it takes clients until kill(). */
    bool isRunning() const noexcept                 { return running; }

    /** The display's name, ":N"; empty when the server did not come up. */
    const juce::String& name() const noexcept       { return displayName; }

    /** "DISPLAY=:N", for the environment of a program started on it. */
    juce::String environment() const                { return "DISPLAY=" + displayName; }

    /** Ends the server at once with SIGKILL, and waits until it has gone. */
    void kill();

    /** Stops the server (SIGSTOP) without ending it, as a frozen X server or a stalled
        "ssh -X" link: its clients' connections stay open, and nothing answers them. */
    void freeze();

    /** Lets a frozen server run again. */
    void thaw();

    /** Runs a tool (xdotool, import, ...) on this display, waiting at most five seconds
        for it; its standard output, trimmed. */
    juce::String run (const juce::StringArray& command) const;

private:
    void end (int signalNumber);

    pid_t group = 0;
    juce::String displayName;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE (VirtualDisplay)
};
