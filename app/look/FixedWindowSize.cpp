// Before JUCE's header: with it, JUCE declares its X11 window system and Xlib's entry points.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "FixedWindowSize.h"
#include "ScreenPlace.h"
#include <array>

#if JUCE_LINUX || JUCE_BSD

namespace
{
    juce::X11Symbols& xlib()    { return *juce::X11Symbols::getInstance(); }

    /** WM_NORMAL_HINTS as ICCCM lays it out: flags, place and size, the smallest and the
        largest size, and nine values more. */
    enum { flags, x, y, width, height, minWidth, minHeight, maxWidth, maxHeight, numHintValues = 18 };
    using SizeHints = std::array<long, numHintValues>;

    /** Adds the limits; true when they were not there. */
    bool limitTo (SizeHints& hints, juce::Rectangle<int> size)
    {
        const auto limited = (hints[flags] & (PMinSize | PMaxSize)) == (PMinSize | PMaxSize)
                          && hints[minWidth] == size.getWidth() && hints[maxWidth] == size.getWidth()
                          && hints[minHeight] == size.getHeight() && hints[maxHeight] == size.getHeight();

        hints[flags] |= PMinSize | PMaxSize;
        hints[minWidth] = hints[maxWidth] = size.getWidth();
        hints[minHeight] = hints[maxHeight] = size.getHeight();
        return ! limited;
    }

    /** The hints of a window that stands at the bounds and keeps their size, as JUCE's peer
        writes them, with the limits. */
    SizeHints fixedAt (juce::Rectangle<int> bounds)
    {
        SizeHints hints {};
        hints[flags] = USPosition | USSize;
        hints[x] = bounds.getX();
        hints[y] = bounds.getY();
        hints[width] = bounds.getWidth();
        hints[height] = bounds.getHeight();
        limitTo (hints, bounds);
        return hints;
    }

    void writeHints (::Display* display, ::Window window, const SizeHints& hints)
    {
        xlib().xChangeProperty (display, window, XA_WM_NORMAL_HINTS, XA_WM_SIZE_HINTS, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*> (hints.data()), numHintValues);
    }

    /** Whether the window manager says it publishes the frames it puts around windows
        (_NET_FRAME_EXTENTS among the root's _NET_SUPPORTED). One that does not (i3) places a
        new window itself, wherever it was asked to stand. */
    bool managerNamesFrames()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

        if (display == nullptr)
            return false;

        using juce::XWindowSystemUtilities::Atoms;
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        const auto supported = Atoms::getIfExists (display, "_NET_SUPPORTED");
        const auto frameExtents = Atoms::getIfExists (display, "_NET_FRAME_EXTENTS");

        if (supported == None || frameExtents == None)
            return false;

        const auto root = xlib().xRootWindow (display, xlib().xDefaultScreen (display));
        juce::XWindowSystemUtilities::GetXProperty atoms (display, root, supported, 0, 4096, false, XA_ATOM);

        if (! atoms.success || atoms.actualFormat != 32)
            return false;

        const auto* begin = reinterpret_cast<const long*> (atoms.data);
        return std::find (begin, begin + atoms.numItems, (long) frameExtents) != begin + atoms.numItems;
    }

    /** Asks the window manager to take the window out of the states that give it the
        screen's size (EWMH's maximised and full-screen), where it has them: a manager keeps
        such a window at that size, and gives it its own size again when it leaves them.
        True when it had one. */
    bool leaveScreenSizedStates (::Display* display, ::Window window)
    {
        using juce::XWindowSystemUtilities::Atoms;
        const auto state = Atoms::getIfExists (display, "_NET_WM_STATE");

        if (state == None)
            return false;

        juce::XWindowSystemUtilities::GetXProperty present (display, window, state, 0, 32, false, XA_ATOM);

        if (! present.success || present.actualFormat != 32)
            return false;

        const auto* begin = reinterpret_cast<const long*> (present.data);
        const auto* end = begin + present.numItems;
        const auto has = [&] (::Atom atom) { return atom != None && std::find (begin, end, (long) atom) != end; };

        // One request for each: EWMH lets a request name two, but not every manager reads the second.
        const std::array<::Atom, 3> screenSized { Atoms::getIfExists (display, "_NET_WM_STATE_MAXIMIZED_VERT"),
                                                  Atoms::getIfExists (display, "_NET_WM_STATE_MAXIMIZED_HORZ"),
                                                  Atoms::getIfExists (display, "_NET_WM_STATE_FULLSCREEN") };
        auto hadOne = false;

        for (const auto screenSizedState : screenSized)
        {
            if (! has (screenSizedState))
                continue;

            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = state;
            event.xclient.format = 32;
            event.xclient.data.l[0] = 0;    // remove
            event.xclient.data.l[1] = (long) screenSizedState;
            event.xclient.data.l[3] = 1;    // asked by an application

            xlib().xSendEvent (display, xlib().xRootWindow (display, xlib().xDefaultScreen (display)), False,
                               SubstructureRedirectMask | SubstructureNotifyMask, &event);
            hadOne = true;
        }

        return hadOne;
    }
}

//==============================================================================
/** A connection of its own to the X server, which tells it of every change of the kept
    windows' hints, also of those that the peer makes unseen; where a change has taken the
    limits away, it puts them back. Its events come through JUCE's event loop, on the
    message thread.
*/
class FixedWindowSize::HintKeeper
{
public:
    HintKeeper()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* shared = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

        if (shared != nullptr)
            display = xlib().xOpenDisplay (DisplayString (shared));

        if (display != nullptr)
            juce::LinuxEventLoop::registerFdCallback (xlib().xConnectionNumber (display), [this] (int) { handleEvents(); });
    }

    ~HintKeeper()
    {
        if (display == nullptr)
            return;

        juce::LinuxEventLoop::unregisterFdCallback (xlib().xConnectionNumber (display));
        xlib().xCloseDisplay (display);
    }

    void add (FixedWindowSize& window)          { windows.addIfNotAlreadyThere (&window); }
    void remove (FixedWindowSize& window)       { windows.removeFirstMatchingValue (&window); }

    /** Hears every change of the hints and of the size of the window's present native window
        from now on. */
    void watch (FixedWindowSize& window)
    {
        const auto handle = (::Window) window.getNativeWindow();

        if (display == nullptr || handle == 0)
            return;

        xlib().xSelectInput (display, handle, PropertyChangeMask | StructureNotifyMask);
        xlib().xFlush (display);
    }

private:
    /** The hints as they are now, whoever wrote them last, with the limits added where they
        are missing. Written only then: a window manager answers every change of them. */
    void keepLimits (FixedWindowSize& window)
    {
        const auto handle = (::Window) window.getNativeWindow();

        SizeHints hints {};
        ::Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;

        if (xlib().xGetWindowProperty (display, handle, XA_WM_NORMAL_HINTS, 0, numHintValues, False, XA_WM_SIZE_HINTS,
                                       &type, &format, &count, &remaining, &data) == Success
             && data != nullptr)
        {
            // Xlib hands 32-bit values over as longs.
            if (format == 32)
                std::copy_n (reinterpret_cast<const long*> (data), juce::jmin ((size_t) count, hints.size()), hints.begin());

            xlib().xFree (data);
        }

        if (limitTo (hints, window.getPhysicalBounds()))
        {
            writeHints (display, handle, hints);
            xlib().xFlush (display);
        }
    }

    void handleEvents()
    {
        while (xlib().xPending (display) > 0)
        {
            XEvent event;
            xlib().xNextEvent (display, &event);

            // The peer never hears that the manager granted a size that it had asked for already.
            if (event.type == ConfigureNotify)
                for (auto* window : windows)
                    if ((::Window) window->getNativeWindow() == event.xconfigure.window)
                        window->sizeGranted ({ event.xconfigure.width, event.xconfigure.height });

            if (event.type != PropertyNotify || event.xproperty.atom != XA_WM_NORMAL_HINTS)
                continue;

            for (auto* window : windows)
                if ((::Window) window->getNativeWindow() == event.xproperty.window && ! window->size.isOrigin())
                    keepLimits (*window);
        }
    }

    ::Display* display = nullptr;
    juce::Array<FixedWindowSize*> windows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HintKeeper)
};

//==============================================================================
FixedWindowSize::FixedWindowSize (juce::Component& windowToKeep)
    : window (windowToKeep)
{
    keeper->add (*this);
    window.addComponentListener (this);
    keeper->watch (*this);
}

FixedWindowSize::~FixedWindowSize()
{
    window.removeComponentListener (this);
    keeper->remove (*this);
}

void FixedWindowSize::keepAt (int newWidth, int newHeight)
{
    size = { newWidth, newHeight };
    placeKept = window.getPosition();

    if (! window.isVisible())
        prepareShowing();
}

void FixedWindowSize::screenChanged()
{
    const auto handle = (::Window) getNativeWindow();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

    if (size.isOrigin() || handle == 0 || windowSystem == nullptr)
        return;

    // JUCE keeps the window's place and size in logical pixels, which now stand for other
    // pixels of the screen. Its peer is not the way to the new ones: it asks for nothing
    // where the logical bounds come out as before (at the top-left corner), and it allows
    // for the frame as measured at an earlier scale. The window is put in the screen's
    // pixels instead, its centre where it stood (or where it was asked to stand before, if
    // it has not been moved since); the peer reads its new place from X.
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto now = windowSystem->getWindowBounds (handle, 0);
    const auto centre = now == placePut ? centreAsked : now.getCentre();
    const auto* screen = displays.getDisplayForPoint (centre, true);

    if (screen == nullptr)
        return;

    const auto area = displays.logicalToPhysical (ScreenPlace::workAreaAt (displays.physicalToLogical (centre)), screen);
    const auto scaled = juce::Rectangle<int> (juce::roundToInt (size.x * screen->scale), juce::roundToInt (size.y * screen->scale));

    centreAsked = centre;
    // within works in any one kind of pixel.
    placePut = ScreenPlace::within (scaled.withCentre (centre), physicalFrame(), area);
    placeShown = displays.physicalToLogical (placePut, screen).getPosition();
    placeKept = placeShown;     // its moves go unseen while the change settles
    timeScaleChanged = juce::Time::getMillisecondCounter();
    putWherePut();
    startTimer (settlingCheckTime);
}

void FixedWindowSize::putWherePut()
{
    const auto handle = (::Window) getNativeWindow();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

    if (handle == 0 || windowSystem == nullptr)
        return;

    const auto hints = fixedAt (placePut);

    // A request names the place of the frame's top left corner (ICCCM's default gravity).
    const auto frame = physicalFrame();
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    auto* display = windowSystem->getDisplay();
    writeHints (display, handle, hints);
    xlib().xMoveResizeWindow (display, handle, placePut.getX() - frame.getLeft(), placePut.getY() - frame.getTop(),
                              (unsigned int) placePut.getWidth(), (unsigned int) placePut.getHeight());
}

bool FixedWindowSize::isSettling() const
{
    return timeScaleChanged != 0 && juce::Time::getMillisecondCounter() - timeScaleChanged < settlingTime;
}

juce::BorderSize<int> FixedWindowSize::physicalFrame() const
{
    if (const auto frame = juce::XWindowSystem::getInstance()->getBorderSize ((::Window) getNativeWindow()))
        return *frame;

    // The peer keeps the frame in logical pixels of the scale at which it first read it.
    auto* peer = window.getPeer();
    return ScreenPlace::frameOf (window).multipliedBy (peer != nullptr ? peer->getPlatformScaleFactor() : 1.0);
}

void* FixedWindowSize::getNativeWindow() const
{
    auto* peer = window.isOnDesktop() ? window.getPeer() : nullptr;

    if (peer == nullptr || (peer->getStyleFlags() & juce::ComponentPeer::windowIsResizable) != 0)
        return nullptr;

    return peer->getNativeHandle();
}

juce::Rectangle<int> FixedWindowSize::getPhysicalBounds() const
{
    // In the screen's pixels, as the peer places the window.
    auto* peer = window.getPeer();
    const auto place = peer != nullptr ? peer->getBounds().getPosition() : window.getPosition();
    return juce::Desktop::getInstance().getDisplays().logicalToPhysical (juce::Rectangle<int> (place.x, place.y, size.x, size.y));
}

void FixedWindowSize::putBack()
{
    // Maximised, the window is left to its manager, which puts it back where it stood before,
    // in steps that the peer may see one by one.
    if (const auto handle = (::Window) getNativeWindow())
    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;

        if (leaveScreenSizedStates (juce::XWindowSystem::getInstance()->getDisplay(), handle))
        {
            startTimer (restoringTime);
            return;
        }
    }

    // A request of ours would cross the manager's own putting back. The place goes back with
    // the size: a manager that grants a resize may move the window as well (icewm: its title
    // bar above the screen).
    if (! isTimerRunning())
        window.setBounds (placeKept.x, placeKept.y, size.x, size.y);
}

// The manager has had its time to put the window back after it left a maximised state. After
// a change of scale, a request of the peer's, made from logical pixels that stood for others
// (the first paint after a pause asks again for the window's bounds), may come after the
// window was put: it is put again.
void FixedWindowSize::timerCallback()
{
    if (isSettling())
    {
        if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
            windowSystem != nullptr && getNativeWindow() != nullptr
             && windowSystem->getWindowBounds ((::Window) getNativeWindow(), 0) != placePut)
            putWherePut();

        return;
    }

    stopTimer();

    // Whatever the manager's own putting back left is put back.
    sizePutBack = {};

    if (getSize() != size)
        putBackUnlessRefused();
}

// A size that the window's own code did not give it came from outside (a window manager
// granting a program's request or the user's maximise): it is put back. While the window is
// hidden, no window manager moves it: every move is the peer's, which has just replaced the
// hints; they are given their limits at once. A window that is shown is left to the keeper,
// which a window manager's own moves, while it frames the window, do not disturb.
void FixedWindowSize::componentMovedOrResized (juce::Component&, bool, bool)
{
    // The window put after a change of scale is left to the timer while the change settles.
    if (size.isOrigin() || askingForPlace || isSettling())
        return;

    if (getSize() != size)
    {
        putBackUnlessRefused();
        return;
    }

    // While a manager frames the window, the peer may ask for a stale place read meanwhile,
    // and a manager may put it elsewhere (i3 centres a window asked to stand at 0,0). Where the
    // frame to come was known, the window goes where it was put until it has stood there.
    if (isBeingPlaced() && (isAwaitingPlace() || ! isWhollyOnTheScreen()))
    {
        askForPlaceShown();
        return;
    }

    placeKept = window.getPosition();

    if (! window.isVisible())
        prepareShowing();
}

// A manager that answers each put back with the size that it gave, and never grants the window
// its own size, insists on that size (i3 keeps a tiled window at its tile's size): the window
// keeps it, where putting it back again would start an exchange without end. A put back may be
// answered by an earlier change (icewm), so it is tried a few times.
void FixedWindowSize::putBackUnlessRefused()
{
    if (getSize() != sizePutBack)
    {
        sizePutBack = getSize();
        timesPutBack = 0;
    }

    if (++timesPutBack <= triesToPutBack)
        putBack();
}

void FixedWindowSize::sizeGranted (juce::Point<int> physicalSize)
{
    const auto own = getPhysicalBounds();

    if (! size.isOrigin() && physicalSize == juce::Point<int> (own.getWidth(), own.getHeight()))
    {
        sizePutBack = {};
        timesPutBack = 0;
    }
}

bool FixedWindowSize::isAwaitingPlace()
{
    // The frame of the program's other window: this one's may stand at any size while its
    // manager builds it.
    const auto offset = window.getPosition() - placeShown;
    const auto other = ScreenPlace::frameToCome (window);
    const auto frame = other.isEmpty() ? ScreenPlace::frameOf (window) : other;
    const auto withinAFrame = std::abs (offset.x) <= frame.getLeftAndRight() && std::abs (offset.y) <= frame.getTopAndBottom();

    // A manager that names its frames leaves a window where it asked to stand, give or take the
    // frame that the peer or the manager allowed for wrongly meanwhile (fluxbox: a title bar
    // above the screen); a move any further is the user's, who takes over. One that names none
    // (i3) places a new window itself, anywhere.
    placeAwaited = placeAwaited && ! offset.isOrigin() && (placesWindowsItself || withinAFrame);
    return placeAwaited;
}

void FixedWindowSize::askForPlaceShown()
{
    const juce::ScopedValueSetter<bool> asking (askingForPlace, true);
    window.setTopLeftPosition (ScreenPlace::placeToAsk (window, placeShown));
}

// Shown, a window is mapped before its listeners hear of it, and may have been framed by then.
void FixedWindowSize::prepareShowing()
{
    framedWhenShown = ScreenPlace::isFramed (window);
    giveLimits();
}

// On the peer's own connection, and so after its hints and before a showing lets a window
// manager read them.
void FixedWindowSize::giveLimits()
{
    const auto handle = (::Window) getNativeWindow();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

    if (size.isOrigin() || handle == 0 || windowSystem == nullptr)
        return;

    const auto hints = fixedAt (getPhysicalBounds());

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    writeHints (windowSystem->getDisplay(), handle, hints);
}

void FixedWindowSize::componentVisibilityChanged (juce::Component&)
{
    // A window that was not framed yet stands, once framed, with its frame's top left corner
    // where it asked to be.
    const auto frame = framedWhenShown ? ScreenPlace::frameOf (window) : ScreenPlace::frameToCome (window);
    const auto offset = window.isVisible() && ! framedWhenShown ? frame : juce::BorderSize<int>();
    placeShown = window.getPosition().translated (offset.getLeft(), offset.getTop());
    placeAwaited = window.isVisible() && ! frame.isEmpty();
    placesWindowsItself = ! managerNamesFrames();
    timeShown = juce::Time::getMillisecondCounter();

    // The peer may not hear where the manager put the window, when it asked for that place itself.
    if (placeAwaited)
        juce::Timer::callAfterDelay (lookingTime, [this, checked = juce::Component::SafePointer<juce::Component> (&window)]
        {
            if (checked != nullptr && isBeingPlaced() && isAwaitingPlace())
                askForPlaceShown();
        });
}

juce::Point<int> FixedWindowSize::getSize() const
{
    return { window.getWidth(), window.getHeight() };
}

bool FixedWindowSize::isBeingPlaced() const
{
    return window.isVisible() && juce::Time::getMillisecondCounter() - timeShown < placingTime;
}

bool FixedWindowSize::isWhollyOnTheScreen() const
{
    const auto bounds = window.getBounds();
    return ScreenPlace::workAreaAt (bounds.getCentre()).contains (ScreenPlace::frameOf (window).addedTo (bounds));
}

// A native window made anew (on the desktop again, or with another title bar) starts with the
// peer's hints, without the limits: it may be shown where it stands, unmoved, and a tiling
// manager tiles a window that names no fixed size when it is mapped. A window is mapped before
// its listeners hear that it is visible (its toFront maps it).
void FixedWindowSize::componentParentHierarchyChanged (juce::Component&)
{
    keeper->watch (*this);

    if (! window.isVisible())
        prepareShowing();
}

#else

class FixedWindowSize::HintKeeper {};

FixedWindowSize::FixedWindowSize (juce::Component& windowToKeep)  : window (windowToKeep) {}
FixedWindowSize::~FixedWindowSize() = default;

void FixedWindowSize::keepAt (int newWidth, int newHeight)          { size = { newWidth, newHeight }; }
void FixedWindowSize::screenChanged() {}
void FixedWindowSize::putWherePut() {}
bool FixedWindowSize::isSettling() const                            { return false; }
juce::BorderSize<int> FixedWindowSize::physicalFrame() const        { return {}; }
void* FixedWindowSize::getNativeWindow() const                      { return nullptr; }
juce::Rectangle<int> FixedWindowSize::getPhysicalBounds() const       { return {}; }
void FixedWindowSize::putBack() {}
void FixedWindowSize::putBackUnlessRefused() {}
void FixedWindowSize::sizeGranted (juce::Point<int>) {}
void FixedWindowSize::giveLimits() {}
void FixedWindowSize::prepareShowing() {}
juce::Point<int> FixedWindowSize::getSize() const                   { return {}; }
void FixedWindowSize::timerCallback() {}
void FixedWindowSize::componentMovedOrResized (juce::Component&, bool, bool) {}
void FixedWindowSize::componentParentHierarchyChanged (juce::Component&) {}
void FixedWindowSize::componentVisibilityChanged (juce::Component&) {}
bool FixedWindowSize::isBeingPlaced() const                         { return false; }
bool FixedWindowSize::isAwaitingPlace()                             { return false; }
void FixedWindowSize::askForPlaceShown() {}
bool FixedWindowSize::isWhollyOnTheScreen() const                   { return true; }

#endif
