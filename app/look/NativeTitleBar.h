#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Gives a window that is on the desktop the system's own title bar.

    Switched while off the desktop: on it, JUCE's Linux peer re-creates the window, shows it
    at once (in the corner at its smallest size, before its content is in) and gives it the
    keyboard focus, even a hidden one. Put back, the window is created as it was, hidden or not.
*/
inline void switchToNativeTitleBar (juce::ResizableWindow& window)
{
    window.removeFromDesktop();
    window.setUsingNativeTitleBar (true);
    window.addToDesktop();
}
