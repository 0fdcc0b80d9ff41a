#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "IosLookAndFeel.h"

//==============================================================================
/** The View page of the preferences: the clock-mode buttons "hh:mm:ss:ms" and
    "hh:mm:ss" with their caption.

    The page has no logic of its own: the clock window listens to the two buttons,
    keeps the clock mode and keeps exactly one of them lit.
*/
class View  : public juce::Component
{
public:
    View();
    ~View() override = default;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    // Declared first, so that it outlives the buttons that use it.
    IosLookAndFeel iosLookAndFeel;

    juce::TextButton hhmmssButton { "hh:mm:ss" };
    juce::TextButton hhmmssmsButton { "hh:mm:ss:ms" };
    juce::Label clockModeLabel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (View)
};
