#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** Keeps a top-level window that is not resizable at its own size under a window manager,
    and on the screen when the desktop's scale changes.

    JUCE 7's Linux peer gives such a window equal smallest and largest size hints, and then
    replaces them with the window's place and size alone: on each move or resize, and on
    the first paint after a pause, unseen by the component. Many window managers resize a
    window whatever its hints say, when a program asks or the user maximises it. This
    gives the window its limits back after each such change, and puts back at once any
    other size that the window is given, with its place, unless the manager gives that size
    again in answer (a tiling manager's tile): the window then keeps the size that the manager
    gives it. Elsewhere it does nothing.

    Made after the window's base (as a member of the window, for example) and gone before it.
*/
class FixedWindowSize  : private juce::ComponentListener,
                         private juce::Timer
{
public:
    explicit FixedWindowSize (juce::Component& window);
    ~FixedWindowSize() override;

    /** The size, in JUCE's logical pixels, that the window keeps from now on: its limits
        are this size at the screen's scale, and any other size is put back. */
    void keepAt (int width, int height);

    /** To be called from the window's parentSizeChanged, which JUCE calls when the screen
        or its scale has changed: the window takes its size at the new scale, with its
        centre where it stood, moved as far as needed to stay within the work area, frame
        included. Changed back, it stands where it stood before, unless moved meanwhile. */
    void screenChanged();

private:
    class HintKeeper;

    /** The native window of the window kept, or null while there is none to keep. */
    void* getNativeWindow() const;

    /** The size kept at the screen's present scale, at the window's place, in the screen's pixels. */
    juce::Rectangle<int> getPhysicalBounds() const;

    /** The window manager's frame around the window, in the screen's pixels. */
    juce::BorderSize<int> physicalFrame() const;

    /** Asks X for the place and size that the last change of scale gave the window. */
    void putWherePut();

    /** True in the moments after a change of scale, while the window takes its new size. */
    bool isSettling() const;

    /** Gives the window its own size again, where it last stood at that size. */
    void putBack();

    /** Puts back a size given from outside, unless the manager has answered the last few put
        backs with it again. */
    void putBackUnlessRefused();

    /** The manager has given the native window this size, in the screen's pixels. */
    void sizeGranted (juce::Point<int> physicalSize);

    /** While the window is hidden: gives it its limits, and notes whether it is framed. */
    void prepareShowing();

    /** Writes the window's hints with its limits while no window manager reads them yet. */
    void giveLimits();

    juce::Point<int> getSize() const;

    /** True in the moments after the window has been shown, while a window manager frames
        and places it. JUCE's peer may read a place from the window while the manager
        reparents it, and then ask for that place: the window ended partly off the screen. */
    bool isBeingPlaced() const;

    /** Whether the window, shown where the frame to come was known, has not stood where it
        was put since. */
    bool isAwaitingPlace();

    /** Asks for the place where the window was put when it was shown. */
    void askForPlaceShown();

    /** Whether the window and its frame lie within the work area. */
    bool isWhollyOnTheScreen() const;

    void timerCallback() override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentVisibilityChanged (juce::Component&) override;

    juce::Component& window;
    juce::Point<int> size;          // the size kept; none before keepAt
    juce::Point<int> placeKept;     // where the window last stood at that size
    juce::Point<int> sizePutBack;   // the size given from outside put back last, until the own is granted
    int timesPutBack = 0;
    bool framedWhenShown = false;   // framed while hidden: shown, it stands where it asks to be
    juce::Point<int> placeShown;    // where the window was put when it was shown, once framed
    bool placeAwaited = false;      // shown with a frame known, and not seen at that place since
    bool placesWindowsItself = false; // the manager names no frames, and places a new window itself
    bool askingForPlace = false;
    juce::uint32 timeShown = 0;
    juce::Rectangle<int> placePut;  // where the last change of scale put the window, in the screen's pixels
    juce::Point<int> centreAsked;   // and the centre it stood at before, which the work area may have moved
    juce::uint32 timeScaleChanged = 0;

    // Longer than a window manager takes to put a window back from a maximised state.
    static constexpr int restoringTime = 500;

    // Longer than a window manager and the peer take to answer a change of scale; checked this often.
    static constexpr juce::uint32 settlingTime = 1000;
    static constexpr int settlingCheckTime = 100;

    static constexpr int triesToPutBack = 3;

    // Long enough for a window manager to frame and place a window, shorter than placingTime.
    static constexpr int lookingTime = 500;

    // Longer than a window manager takes to frame and place a window, also under load.
    static constexpr juce::uint32 placingTime = 1500;
    juce::SharedResourcePointer<HintKeeper> keeper;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FixedWindowSize)
};
