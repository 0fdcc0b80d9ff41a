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

    /** The frame that the window manager puts around the window (title bar and borders), as
        the manager publishes it, or else as its own window around the window stands. Before it
        has framed the window, the frame of another framed window of the program: a window
        manager frames windows with title bars alike. Empty where nothing is framed. */
    juce::BorderSize<int> frameOf (const juce::Component& window);

    /** The frame of another framed window of the program with a title bar, which the manager
        will put around this one too; empty where none is framed. While the manager frames a
        window, its own frame may stand at any size. */
    juce::BorderSize<int> frameToCome (const juce::Component& window);

    /** The place to ask for, so that the window, once framed, stands itself at the place
        given: JUCE's peer allows for the frame once it has read it; before, a manager that has
        published it puts the frame's top left corner at the place asked. */
    juce::Point<int> placeToAsk (const juce::Component& window, juce::Point<int> place);

    /** Whether the window manager has framed the window. Framed, a window stands where it asks
        to be: JUCE's peer allows for a frame that the manager publishes, and a manager that
        publishes none (i3) places the window itself there. A window not framed yet is put with
        its frame's top left corner where it asks to be (ICCCM's default gravity). */
    bool isFramed (const juce::Component& window);

    /** The window's bounds moved just as far as needed for the window and its frame to lie
        wholly within the area. Where they are larger than the area, the frame's top left
        corner (the title bar, which moves the window) lies within it. */
    juce::Rectangle<int> within (juce::Rectangle<int> bounds, juce::BorderSize<int> frame, juce::Rectangle<int> area);

    /** Puts the window's centre on the point of the screen, then moves it just as far as
        needed to lie wholly within the work area there, frame included. */
    void centreWithinWorkArea (juce::Component& window, juce::Point<int> centre);
}
