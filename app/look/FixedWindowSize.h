#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** Keeps a top-level window that is not resizable at its size under a window manager.

    JUCE 7's Linux peer gives such a window equal smallest and largest size hints, and then
    replaces them with the window's place and size alone: on each move or resize, and on
    the first paint after a pause, unseen by the component. A window manager then lets the
    user resize it all the same. This gives the window its limits back after each such
    change. Elsewhere it does nothing.

    Made after the window's base (as a member of the window, for example) and gone before it.
*/
class FixedWindowSize  : private juce::ComponentListener
{
public:
    explicit FixedWindowSize (juce::Component& window);
    ~FixedWindowSize() override;

private:
    class HintKeeper;

    /** The native window of the window kept, or null while there is none to keep. */
    void* getNativeWindow() const;

    /** The window's place and size, in the screen's pixels. */
    juce::Rectangle<int> getPhysicalBounds() const;

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentParentHierarchyChanged (juce::Component&) override;

    juce::Component& window;
    juce::SharedResourcePointer<HintKeeper> keeper;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FixedWindowSize)
};
