#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** Whether a text is markup that JUCE's parser reads within limits of depth and of
    attributes, found without parsing it. JUCE's parser recurses once per level, so a deep
    text would overflow the stack; it keeps every new attribute name in one sorted array,
    so many attributes take time that grows with the square of their number; and its
    elements hand out their attributes by index only, walking a list each time, so the
    values are measured here, where the text is walked anyway.

    JUCE's parser goes on after many errors, so this scan follows the markup strictly
    instead: whatever it does not follow exactly (a DOCTYPE, a '<' inside a tag, an entity
    other than XML's own, a character reference out of range) counts as beyond them. Only
    well-formed markup of the plainest kind gets through, and for that the scan and the
    parser agree on every element.
*/
class PlainMarkupScan
{
public:
    struct Limits
    {
        int depth;          // elements inside one another
        int attributes;     // in all the elements together
        int valueLength;    // characters of one attribute value, as the parser reads it
    };

    PlainMarkupScan (const juce::String& text, Limits);

    /** True when the text is plain markup within the limits. */
    bool isWithinLimits();

private:
    bool at (const char* text) const;
    bool skipPastIfAt (const char* opening, const char* closing);
    void skipWhitespace();
    void skipIdentifier();
    bool skipTag (bool& opens);
    bool skipQuoted();
    bool skipReference();

    juce::String::CharPointerType p;
    const Limits limits;
    int attributes = 0;
    bool unterminated = false;
};
