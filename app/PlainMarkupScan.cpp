#include "PlainMarkupScan.h"
#include <cstring>

namespace
{
    bool isIdentifierChar (juce::juce_wchar c)
    {
        // As JUCE's parser has it for tag and attribute names.
        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
    }
}

PlainMarkupScan::PlainMarkupScan (const juce::String& text, Limits limitsToKeep)
    : p (text.getCharPointer()), limits (limitsToKeep)
{
}

bool PlainMarkupScan::isWithinLimits()
{
    int depth = 0;

    for (;;)
    {
        const auto c = *p;

        if (c == 0)
            return true;

        if (c == '&')
        {
            if (! skipReference())
                return false;
        }
        else if (c != '<')
        {
            ++p;
        }
        else if (skipPastIfAt ("<!--", "-->") || skipPastIfAt ("<![CDATA[", "]]>") || skipPastIfAt ("<?", "?>"))
        {
            if (unterminated)
                return false;
        }
        else if (at ("</"))
        {
            // Read as JUCE reads it: whatever comes up to the next '>'.
            if (depth == 0 || ! skipPastIfAt ("</", ">") || unterminated)
                return false;

            --depth;
        }
        else
        {
            ++p;
            bool opens = false;

            if (! skipTag (opens) || (opens && ++depth > limits.depth))
                return false;
        }
    }
}

bool PlainMarkupScan::at (const char* text) const
{
    return p.compareUpTo (juce::CharPointer_ASCII (text), (int) std::strlen (text)) == 0;
}

/** At the opening, skips past the closing that follows it; unterminated tells when
    there is none. */
bool PlainMarkupScan::skipPastIfAt (const char* opening, const char* closing)
{
    if (! at (opening))
        return false;

    p += (int) std::strlen (opening);
    const auto found = p.indexOf (juce::CharPointer_ASCII (closing));
    unterminated = found < 0;

    if (! unterminated)
        p += found + (int) std::strlen (closing);

    return true;
}

void PlainMarkupScan::skipWhitespace()
{
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;
}

void PlainMarkupScan::skipIdentifier()
{
    while (isIdentifierChar (*p))
        ++p;
}

/** After the '<': the name, attributes with quoted values, and "/>" or ">". */
bool PlainMarkupScan::skipTag (bool& opens)
{
    if (! isIdentifierChar (*p))
        return false;

    skipIdentifier();

    for (;;)
    {
        skipWhitespace();
        const auto c = *p;

        if (c == '>' || (c == '/' && p[1] == '>'))
        {
            opens = c == '>';
            p += opens ? 1 : 2;
            return true;
        }

        if (! isIdentifierChar (c) || ++attributes > limits.attributes)
            return false;

        skipIdentifier();
        skipWhitespace();

        if (*p != '=')
            return false;

        ++p;
        skipWhitespace();

        if ((*p != '"' && *p != '\'') || ! skipQuoted())
            return false;
    }
}

/** A value as JUCE reads it: each character as it stands, each reference as one. */
bool PlainMarkupScan::skipQuoted()
{
    const auto quote = p.getAndAdvance();

    for (int length = 0;; ++length)
    {
        const auto c = *p;

        if (c == 0)
            return false;

        if (c == quote)
        {
            ++p;
            return true;
        }

        if (length == limits.valueLength)
            return false;

        if (c == '&')
        {
            if (! skipReference())
                return false;
        }
        else
        {
            ++p;
        }
    }
}

/** XML's five entities, and character references that JUCE reads as one character. */
bool PlainMarkupScan::skipReference()
{
    ++p;

    for (auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
    {
        if (at (name))
        {
            p += (int) std::strlen (name);
            return true;
        }
    }

    if (*p != '#')
        return false;

    ++p;
    const bool hex = *p == 'x' || *p == 'X';

    if (hex)
        ++p;

    juce::int64 value = 0;
    int digits = 0;

    for (; *p != ';'; ++p)
    {
        const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue (*p)
                               : (*p >= '0' && *p <= '9' ? (int) (*p - '0') : -1);

        // JUCE's own limits on the digits, and Unicode's on the character.
        if (digit < 0 || ++digits > (hex ? 8 : 12))
            return false;

        value = value * (hex ? 16 : 10) + digit;

        if (value > 0x10ffff)
            return false;
    }

    ++p;
    return value > 0;
}
