#pragma once

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>
#include <algorithm>

/** Renderings compared with reference pictures kept beside the tests.

    The references hold what JUCE's software renderer draws here, with DejaVu Sans from
    Debian's fonts-dejavu-core. With ORLIX_UPDATE_GOLDEN set, a comparison writes its
    reference anew instead; look at the pictures before committing them. A rendering that
    does not match is written to orlix-golden/ in the temporary folder, beside a picture of
    where it differs.
*/
namespace GoldenPicture
{
    // Anti-aliasing may move a channel by a few steps and leave a few edge pixels further
    // off; a colour, a font size or a position changes far more, and in many pixels.
    constexpr int channelTolerance = 4;
    constexpr int differingPixelsAllowed = 20;

    inline int largestChannelDifference (juce::Colour a, juce::Colour b)
    {
        return std::max ({ std::abs (a.getAlpha() - b.getAlpha()), std::abs (a.getRed() - b.getRed()),
                           std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
    }

    inline bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
    }

    /** The reference dimmed to a quarter, with every pixel off by more than the tolerance in red. */
    inline juce::Image differencePicture (const juce::Image& actual, const juce::Image& expected)
    {
        juce::Image difference (juce::Image::ARGB, actual.getWidth(), actual.getHeight(), true, juce::SoftwareImageType());

        for (int y = 0; y < actual.getHeight(); ++y)
        {
            for (int x = 0; x < actual.getWidth(); ++x)
            {
                const auto reference = expected.getPixelAt (x, y);
                const auto off = largestChannelDifference (actual.getPixelAt (x, y), reference) > channelTolerance;
                difference.setPixelAt (x, y, off ? juce::Colours::red
                                                 : juce::Colours::black.interpolatedWith (reference.withAlpha (1.0f), 0.25f));
            }
        }

        return difference;
    }

    /** Whether the picture matches the reference picture of the name in the folder; when
        ORLIX_UPDATE_GOLDEN is set, writes the reference picture instead. */
    inline testing::AssertionResult matches (const juce::Image& actual, const juce::File& folder, const juce::String& name)
    {
        const auto golden = folder.getChildFile (name + ".png");

        if (juce::SystemStats::getEnvironmentVariable ("ORLIX_UPDATE_GOLDEN", {}).isNotEmpty())
            return writePng (actual, golden) ? testing::AssertionSuccess() << "wrote " << golden.getFullPathName()
                                             : testing::AssertionFailure() << "cannot write " << golden.getFullPathName();

        const auto expected = juce::ImageFileFormat::loadFrom (golden);

        if (! expected.isValid())
            return testing::AssertionFailure() << "no reference picture " << golden.getFullPathName();

        if (expected.getBounds() != actual.getBounds())
            return testing::AssertionFailure() << "size " << actual.getBounds().toString().toStdString()
                                               << ", the reference " << expected.getBounds().toString().toStdString();

        int differing = 0, largest = 0;
        juce::Rectangle<int> where;

        for (int y = 0; y < actual.getHeight(); ++y)
        {
            for (int x = 0; x < actual.getWidth(); ++x)
            {
                const auto difference = largestChannelDifference (actual.getPixelAt (x, y), expected.getPixelAt (x, y));
                largest = std::max (largest, difference);

                if (difference > channelTolerance)
                {
                    ++differing;
                    where = where.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : where.getUnion ({ x, y, 1, 1 });
                }
            }
        }

        if (differing <= differingPixelsAllowed)
            return testing::AssertionSuccess();

        const auto written = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orlix-golden");
        const auto rendering = written.getChildFile (name + "-actual.png");
        const auto marked = written.getChildFile (name + "-diff.png");
        written.createDirectory();
        writePng (actual, rendering);
        writePng (differencePicture (actual, expected), marked);

        return testing::AssertionFailure() << differing << " pixels differ from " << golden.getFullPathName()
                                           << " by more than " << channelTolerance << " (at most " << largest
                                           << ") within " << where.toString().toStdString()
                                           << "; this rendering is in " << rendering.getFullPathName()
                                           << ", the pixels that differ in red in " << marked.getFullPathName();
    }
}
