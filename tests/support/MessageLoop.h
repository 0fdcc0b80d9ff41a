#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Runs the message loop for the given time. */
inline void runLoopFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Runs the message loop in slices until the condition holds, for up to the given time;
    returns whether it held.
*/
template <typename Condition>
bool runLoopUntil (Condition&& condition, int timeoutMs = 5000, int sliceMs = 5)
{
    for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs; ! condition();)
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (sliceMs);
    }

    return true;
}

/** Clicks the button as a user would and lets the message loop deliver what follows. */
inline void click (juce::Button& button)
{
    button.triggerClick();
    runLoopFor (20);
}
