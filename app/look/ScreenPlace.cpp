// Before JUCE's header: with it, JUCE declares its X11 window system and Xlib's entry points.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ScreenPlace.h"

namespace ScreenPlace
{
    namespace
    {
       #if JUCE_LINUX || JUCE_BSD
        /** The window manager's work area (_NET_WORKAREA) of the current desktop, in the
            screen's pixels; empty where it names none. JUCE's displays give the whole screen. */
        juce::Rectangle<int> readWorkArea()
        {
            auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
            auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

            if (display == nullptr)
                return {};

            using juce::XWindowSystemUtilities::Atoms;
            using juce::XWindowSystemUtilities::GetXProperty;

            juce::XWindowSystemUtilities::ScopedXLock xLock;
            auto& xlib = *juce::X11Symbols::getInstance();
            const auto root = xlib.xRootWindow (display, xlib.xDefaultScreen (display));
            const auto workAreas = Atoms::getIfExists (display, "_NET_WORKAREA");
            const auto currentDesktop = Atoms::getIfExists (display, "_NET_CURRENT_DESKTOP");

            if (workAreas == None)
                return {};

            long desktop = 0;

            if (currentDesktop != None)
            {
                GetXProperty current (display, root, currentDesktop, 0, 1, false, XA_CARDINAL);

                if (current.success && current.actualFormat == 32 && current.numItems == 1)
                    desktop = *reinterpret_cast<const long*> (current.data);
            }

            // Four values for each desktop: x, y, width and height; Xlib hands them over as longs.
            GetXProperty area (display, root, workAreas, desktop * 4, 4, false, XA_CARDINAL);

            if (! area.success || area.actualFormat != 32 || area.numItems != 4)
                return {};

            const auto* values = reinterpret_cast<const long*> (area.data);
            return { (int) values[0], (int) values[1], (int) values[2], (int) values[3] };
        }
       #else
        juce::Rectangle<int> readWorkArea()     { return {}; }
       #endif

        bool isFramed (const juce::ComponentPeer& peer)
        {
            const auto frame = peer.getFrameSizeIfPresent();
            return frame && (frame->getTopAndBottom() > 0 || frame->getLeftAndRight() > 0);
        }
    }

    juce::Rectangle<int> workAreaAt (juce::Point<int> point)
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const auto* display = displays.getDisplayForPoint (point);

        if (display == nullptr)
            return {};

        const auto screen = displays.logicalToPhysical (display->totalArea, display);
        const auto work = readWorkArea().getIntersection (screen);

        return work.isEmpty() ? display->userArea : displays.physicalToLogical (work, display);
    }

    juce::BorderSize<int> frameOf (const juce::Component& window)
    {
        if (auto* peer = window.getPeer(); peer != nullptr && isFramed (*peer))
            return *peer->getFrameSizeIfPresent();

        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
            if (auto* other = juce::ComponentPeer::getPeer (i);
                (other->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar) != 0 && isFramed (*other))
                return *other->getFrameSizeIfPresent();

        return {};
    }

    juce::Rectangle<int> within (juce::Rectangle<int> bounds, juce::BorderSize<int> frame, juce::Rectangle<int> area)
    {
        auto framed = frame.addedTo (bounds);

        // Right and bottom first, so that the top left corner wins where both cannot lie within.
        framed.setPosition (juce::jmin (framed.getX(), area.getRight() - framed.getWidth()),
                            juce::jmin (framed.getY(), area.getBottom() - framed.getHeight()));
        framed.setPosition (juce::jmax (framed.getX(), area.getX()),
                            juce::jmax (framed.getY(), area.getY()));

        return frame.subtractedFrom (framed);
    }

    void centreWithinWorkArea (juce::Component& window, juce::Point<int> centre)
    {
        const auto bounds = window.getBounds().withCentre (centre);
        const auto frame = frameOf (window);
        auto place = within (bounds, frame, workAreaAt (centre));

        // A window that its manager has not framed yet is put with its frame's top left corner
        // where the window asks to be (ICCCM's default gravity); JUCE's peer allows for the
        // frame only once it knows it.
        if (auto* peer = window.getPeer(); peer != nullptr && ! isFramed (*peer))
            place.translate (-frame.getLeft(), -frame.getTop());

        window.setBounds (place);
    }
}
