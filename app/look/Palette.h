#pragma once

#include <juce_graphics/juce_graphics.h>

/** The program's few colours, each named once. */
namespace Palette
{
    /** Window backgrounds, the text on a lit button and the combo boxes' underline. */
    const juce::Colour background { 40, 40, 40 };

    /** The face of a button that is off. */
    const juce::Colour buttonFace { 70, 70, 70 };

    /** A lit button, and the clock while it runs. */
    const juce::Colour lit { juce::Colours::lightgreen };

    /** The clock while it stands, the settings strip, and the source buttons while the strip is open. */
    const juce::Colour standing { juce::Colours::lightblue };
}
