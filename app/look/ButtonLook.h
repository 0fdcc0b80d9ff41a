#pragma once

#include "IosLookAndFeel.h"

/** The styling that every toggle button of the program shares. */
namespace ButtonLook
{
    /** Clicking toggles the button; it draws with the given look-and-feel in the palette's
        face, lit and text colours. It takes no keyboard focus: the look-and-feel draws no
        focus mark, so a key would otherwise switch a button that nobody sees as focused.
    */
    void apply (juce::Button&, IosLookAndFeel&);

    /** Keeps exactly one of a pair of toggle buttons lit, once a click has flipped the
        clicked one: clicked while lit, it lights up again; clicked while unlit, it takes
        the light from the other. Returns true when the light moved to the clicked button.
    */
    bool keepOneLit (juce::Button& clicked, juce::Button& other);
}
