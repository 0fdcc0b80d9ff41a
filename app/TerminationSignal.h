#pragma once

#include <juce_events/juce_events.h>
#include <csignal>

//==============================================================================
/** While it exists, SIGTERM (a logout, a kill) asks the application to quit, as JUCE has
    SIGINT do: the message loop ends and the shutdown runs, saves included, instead of the
    process ending at once.

    The handler only writes a byte into a pipe, which is safe inside a signal handler on any
    thread; the message loop watches the pipe and quits on the message thread.
*/
class TerminationSignal
{
public:
    TerminationSignal();

    /** The signal's earlier handling is back before the pipe goes. */
    ~TerminationSignal();

private:
    static void handle (int);
    static void quitOnMessageThread (int readEnd);

    int pipeEnds[2] = { -1, -1 };
    struct sigaction previous {};
    bool installed = false;

    JUCE_DECLARE_NON_COPYABLE (TerminationSignal)
};
