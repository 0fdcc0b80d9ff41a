#pragma once

#include <juce_core/juce_core.h>

/** How often the part occurs in the text, without overlapping: how many times a program
    said something in its output. */
inline int countOf (const juce::String& text, const juce::String& part)
{
    int count = 0;

    for (int i = text.indexOf (part); i >= 0; i = text.indexOf (i + part.length(), part))
        ++count;

    return count;
}
