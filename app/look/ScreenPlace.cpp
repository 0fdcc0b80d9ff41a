// Before JUCE's header: with it, JUCE declares its X11 window system and Xlib's entry points.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ScreenPlace.h"
#include <optional>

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

        /** JUCE's own connection to the X server; null while there is none. */
        ::Display* juceDisplay()
        {
            auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
            return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
        }

        /** The frame read from the window manager's own window around the peer's (the child of
            the root that holds it), in the screen's pixels; nothing while no manager holds it.
            For a manager that publishes no frame extents (i3). */
        std::optional<juce::BorderSize<int>> readParentFrame (const juce::ComponentPeer& peer)
        {
            auto* display = juceDisplay();
            const auto window = (::Window) peer.getNativeHandle();

            if (display == nullptr || window == 0)
                return {};

            juce::XWindowSystemUtilities::ScopedXLock xLock;
            auto& xlib = *juce::X11Symbols::getInstance();
            auto frame = window;

            for (;;)
            {
                ::Window root = 0, parent = 0, *children = nullptr;
                unsigned int count = 0;

                if (xlib.xQueryTree (display, frame, &root, &parent, &children, &count) == 0)
                    return {};

                if (children != nullptr)
                    xlib.xFree (children);

                if (parent == root || parent == 0)
                    break;

                frame = parent;
            }

            ::Window root = 0, child = 0;
            int frameX = 0, frameY = 0, windowX = 0, windowY = 0;
            unsigned int frameWidth = 0, frameHeight = 0, width = 0, height = 0, border = 0, depth = 0;

            if (frame == window
                 || ! xlib.xGetGeometry (display, frame, &root, &frameX, &frameY, &frameWidth, &frameHeight, &border, &depth)
                 || ! xlib.xGetGeometry (display, window, &root, &windowX, &windowY, &width, &height, &border, &depth)
                 || ! xlib.xTranslateCoordinates (display, window, root, 0, 0, &windowX, &windowY, &child))
                return {};

            const auto top = windowY - frameY, left = windowX - frameX;
            const auto bottom = frameY + (int) frameHeight - windowY - (int) height;
            const auto right = frameX + (int) frameWidth - windowX - (int) width;

            if (juce::jmin (top, left, bottom, right) < 0)
                return {};

            return juce::BorderSize<int> (top, left, bottom, right);
        }

        /** The frame that the window manager has published on the peer's window
            (_NET_FRAME_EXTENTS), in the screen's pixels, whether or not the peer has read it yet. */
        std::optional<juce::BorderSize<int>> readPublishedFrame (const juce::ComponentPeer& peer)
        {
            auto* display = juceDisplay();
            const auto window = (::Window) peer.getNativeHandle();

            if (display == nullptr || window == 0)
                return {};

            juce::XWindowSystemUtilities::ScopedXLock xLock;
            const auto extents = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_FRAME_EXTENTS");

            if (extents == None)
                return {};

            // Left, right, top and bottom; Xlib hands them over as longs.
            juce::XWindowSystemUtilities::GetXProperty frame (display, window, extents, 0, 4, false, XA_CARDINAL);

            if (! frame.success || frame.actualFormat != 32 || frame.numItems != 4)
                return {};

            const auto* values = reinterpret_cast<const long*> (frame.data);
            return juce::BorderSize<int> ((int) values[2], (int) values[0], (int) values[3], (int) values[1]);
        }
       #else
        juce::Rectangle<int> readWorkArea()     { return {}; }
        std::optional<juce::BorderSize<int>> readParentFrame (const juce::ComponentPeer&)     { return {}; }
        std::optional<juce::BorderSize<int>> readPublishedFrame (const juce::ComponentPeer&)  { return {}; }
       #endif

        /** Whether JUCE's peer has read the frame that its manager publishes. */
        bool hasReadFrame (const juce::ComponentPeer& peer)
        {
            const auto frame = peer.getFrameSizeIfPresent();
            return frame && (frame->getTopAndBottom() > 0 || frame->getLeftAndRight() > 0);
        }

        /** The peer's frame as its window manager publishes it; else, where it publishes none,
            as read from the manager's window around the peer's. Nothing before it is framed. */
        std::optional<juce::BorderSize<int>> frameOfPeer (const juce::ComponentPeer& peer)
        {
            if (hasReadFrame (peer))
                return *peer.getFrameSizeIfPresent();

            if (const auto read = readParentFrame (peer); read && (read->getTopAndBottom() > 0 || read->getLeftAndRight() > 0))
                return read->multipliedBy (1.0 / peer.getPlatformScaleFactor());

            return {};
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
        if (auto* peer = window.getPeer())
            if (const auto frame = frameOfPeer (*peer))
                return *frame;

        return frameToCome (window);
    }

    juce::BorderSize<int> frameToCome (const juce::Component& window)
    {
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
            if (auto* other = juce::ComponentPeer::getPeer (i);
                other != window.getPeer() && (other->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar) != 0)
                if (const auto frame = frameOfPeer (*other))
                    return *frame;

        return {};
    }

    juce::Point<int> placeToAsk (const juce::Component& window, juce::Point<int> place)
    {
        auto* peer = window.getPeer();

        if (peer == nullptr || hasReadFrame (*peer))
            return place;

        const auto published = readPublishedFrame (*peer);

        if (! published)
            return place;

        const auto frame = published->multipliedBy (1.0 / peer->getPlatformScaleFactor());
        return place.translated (-frame.getLeft(), -frame.getTop());
    }

    bool isFramed (const juce::Component& window)
    {
        auto* peer = window.getPeer();
        return peer != nullptr && frameOfPeer (*peer).has_value();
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

        if (! isFramed (window))
            place.translate (-frame.getLeft(), -frame.getTop());

        window.setBounds (place);
    }
}
