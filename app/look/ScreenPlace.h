#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Where on the screen a top-level window can stand so that the user can reach all of it.
    Everything here is in JUCE's logical pixels.
*/
namespace ScreenPlace
{
    /** The part of the display at the point that the desktop leaves to windows: the
        display less its panels (the window manager's work area, where it names one). */
    juce::Rectangle<int> workAreaAt (juce::Point<int> point);

    /** The frame that the window manager puts around the window (title bar and borders).
        Before it has framed the window, the frame of another framed window of the program:
        a window manager frames windows with title bars alike. Empty where nothing is framed. */
    juce::BorderSize<int> frameOf (const juce::Component& window);

    /** The window's bounds moved just as far as needed for the window and its frame to lie
        wholly within the area. Where they are larger than the area, the frame's top left
        corner (the title bar, which moves the window) lies within it. */
    juce::Rectangle<int> within (juce::Rectangle<int> bounds, juce::BorderSize<int> frame, juce::Rectangle<int> area);

    /** Puts the window's centre on the point of the screen, then moves it just as far as
        needed to lie wholly within the work area there, frame included. */
    void centreWithinWorkArea (juce::Component& window, juce::Point<int> centre);
}
