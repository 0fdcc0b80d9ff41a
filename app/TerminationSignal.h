#pragma once

#include <juce_events/juce_events.h>
#include <csignal>
#include <iterator>

//==============================================================================
/** While it exists, SIGTERM (a logout, a kill) and SIGHUP (the terminal that runs the
    program closing) ask the application to quit, as JUCE has SIGINT do: the message loop
    ends and the shutdown runs, saves included, instead of the process ending at once.
    A SIGHUP that is ignored when the program starts (under nohup) stays ignored; SIGQUIT
    keeps its own meaning, an end with a core dump.

    The handler only writes a byte into a pipe, which is safe inside a signal handler on any
    thread; the message loop watches the pipe and quits on the message thread.
*/
class TerminationSignal
{
public:
    TerminationSignal();

    /** The signals' earlier handling is back before the pipe goes. */
    ~TerminationSignal();

private:
    static void handle (int);
    static void quitOnMessageThread (int readEnd);

    static constexpr int signals[] = { SIGTERM, SIGHUP };
    static constexpr int numSignals = (int) std::size (signals);

    int pipeEnds[2] = { -1, -1 };
    struct sigaction previous[numSignals] {};
    bool installed[numSignals] {};

    JUCE_DECLARE_NON_COPYABLE (TerminationSignal)
};
