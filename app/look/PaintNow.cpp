// Before JUCE's header: with it, JUCE declares its X11 window system and Xlib's entry points.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "PaintNow.h"

#if JUCE_LINUX || JUCE_BSD

namespace
{
    /** Runs the Xlib call on JUCE's own connection, when there is one, under its lock. */
    template <typename Call>
    void onDisplay (Call&& call)
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

        if (display == nullptr)
            return;

        juce::XWindowSystemUtilities::ScopedXLock xLock;
        call (*juce::X11Symbols::getInstance(), display);
    }
}

void paintNow (juce::Component& component)
{
    auto* peer = component.isVisible() ? component.getPeer() : nullptr;

    if (peer == nullptr)
        return;

    // The peer draws nothing while the server has not answered its last shared-memory paint:
    // the answer is waited for and taken here, as the event loop would take it later.
    onDisplay ([] (juce::X11Symbols& xlib, ::Display* display) { xlib.xSync (display, False); });
    juce::XWindowSystem::getInstance()->processPendingPaintsForWindow ((::Window) peer->getNativeHandle());

    peer->performAnyPendingRepaintsNow();

    // Sent, not left in Xlib's buffer, which nobody flushes while the thread waits.
    onDisplay ([] (juce::X11Symbols& xlib, ::Display* display) { xlib.xSync (display, False); });
}

#else

void paintNow (juce::Component& component)
{
    if (auto* peer = component.isVisible() ? component.getPeer() : nullptr)
        peer->performAnyPendingRepaintsNow();
}

#endif
