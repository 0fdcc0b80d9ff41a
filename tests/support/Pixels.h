#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

/** Drawing into software images and looking at the pixels that come out. */
namespace Pixels
{
    /** A transparent image of the given size after the drawing function has run on it. */
    inline juce::Image draw (int width, int height, const std::function<void (juce::Graphics&)>& drawing)
    {
        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        drawing (g);
        return image;
    }

    /** The component and its visible children, as the screen would show them over nothing. */
    inline juce::Image render (juce::Component& component)
    {
        return draw (component.getWidth(), component.getHeight(),
                     [&] (juce::Graphics& g) { component.paintEntireComponent (g, false); });
    }

    inline juce::String describe (juce::Colour colour)
    {
        return "0x" + colour.toDisplayString (true);
    }

    /** Each channel, alpha included, within the tolerance. */
    inline testing::AssertionResult isNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
    {
        const auto near = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= tolerance; };

        if (near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed())
             && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
            return testing::AssertionSuccess();

        return testing::AssertionFailure() << describe (actual) << " is not " << describe (expected)
                                           << " (tolerance " << tolerance << ")";
    }

    inline bool isTransparent (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getAlpha() == 0;
    }

    /** True when no pixel in the area has any alpha. */
    inline bool isClear (const juce::Image& image, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! isTransparent (image, x, y))
                    return false;

        return true;
    }

    /** The smallest rectangle that holds every pixel with alpha in the area; empty when there is none. */
    inline juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> area)
    {
        juce::Rectangle<int> bounds;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! isTransparent (image, x, y))
                    bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                              : bounds.getUnion ({ x, y, 1, 1 });

        return bounds;
    }
}
