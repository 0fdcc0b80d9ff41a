#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws whatever of the component's window is due to be drawn, now, and hands it to the
    display: for a moment when the message thread is about to wait (an audio device that
    takes long to close) and the window would otherwise go on showing what it showed.
    Does nothing for a component that is not on the screen.
*/
void paintNow (juce::Component& component);
