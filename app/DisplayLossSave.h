#pragma once

#include <juce_core/juce_core.h>
#include <functional>

struct _XDisplay;

//==============================================================================
/** While it exists, a lost connection to the X server (the server ending, a dropped
    "ssh -X", a session that ends X before it signals its clients) runs the save before
    the program ends.

    Xlib ends the process as soon as its I/O error handler returns, and JUCE's handler only
    stops the message loop, so no shutdown would run. The save therefore runs inside the
    handler, where it may make no call to the window system; then the process ends at once,
    with status 1, and standard error says so. Only one may exist at a time; the handler it
    replaced is back when it goes.
*/
class DisplayLossSave
{
public:
    /** Installed over the handler that JUCE set when it opened the display. */
    explicit DisplayLossSave (std::function<void()> save);
    ~DisplayLossSave();

private:
    using IOErrorHandler = int (*) (_XDisplay*);

    [[noreturn]] static int saveAndEnd (_XDisplay*);

    static DisplayLossSave* current;

    std::function<void()> save;
    IOErrorHandler previous = nullptr;

    JUCE_DECLARE_NON_COPYABLE (DisplayLossSave)
};
