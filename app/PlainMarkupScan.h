#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** Whether JUCE's parser reads a text no deeper than a given number of elements, found
    without parsing it: JUCE's parser recurses once per level, so a deep text would
    overflow the stack before any check on the parsed elements could run.

    JUCE's parser goes on after many errors, so this scan follows the markup strictly
    instead: whatever it does not follow exactly (a DOCTYPE, a '<' inside a tag, an entity
    other than XML's own, a character reference out of range) counts as too deep. Only
    well-formed markup of the plainest kind gets through, and for that the scan and the
    parser agree on every element.
*/
class PlainMarkupScan
{
public:
    explicit PlainMarkupScan (const juce::String& text);

    /** True when the text is plain markup whose elements nest no deeper than the limit. */
    bool nestsAtMost (int limit);

private:
    bool at (const char* text) const;
    bool skipPastIfAt (const char* opening, const char* closing);
    void skipWhitespace();
    void skipIdentifier();
    bool skipTag (bool& opens);
    bool skipQuoted();
    bool skipReference();

    juce::String::CharPointerType p;
    bool unterminated = false;
};
