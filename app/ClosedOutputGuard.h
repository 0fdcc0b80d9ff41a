#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** Keeps the program's messages from ending it. A write to a standard error (or output)
    whose reader has gone, as under "Orlix 2>&1 | true" or a log pipe that was closed,
    raises SIGPIPE, which ends a process by default: libjack and ALSA write there at start,
    and the program's own "Orlix:" lines later. With the guard such a write fails and the
    message is dropped.

    A standard stream that is closed at start is opened on /dev/null, so that no file the
    program opens takes its number and receives its messages.

    Made first in main, before JUCE initialises and before anything writes or opens a file.
    Both stay in place when it goes: messages written during static destruction are as safe.
*/
class ClosedOutputGuard
{
public:
    ClosedOutputGuard();

private:
    JUCE_DECLARE_NON_COPYABLE (ClosedOutputGuard)
};
