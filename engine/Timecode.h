#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** A count of frames on a 30 fps base from 00:00:00:00: every receiver publishes
    its time in this unit, so counts from sources of different rates compare and
    subtract directly. One day is 2,592,000 counts.
*/
using FrameCount = int;

/** The selected timecode source, held as a plain int (it is saved as one). */
namespace InputMode
{
    enum
    {
        ltc    = 0,
        mtc    = 1,
        artNet = 2,
        none   = 3
    };
}

namespace Timecode
{
    constexpr int countsPerSecond = 30;
    constexpr int countsPerMinute = 1800;
    constexpr int countsPerHour   = 108000;
    constexpr int countsPerDay    = 2592000;

    /** Carries a frame number of a stream at the given rate over to the 30 fps base:
        scaled by 1.25 at 24 fps and by 1.2 at 25 fps, truncated; unchanged otherwise.
    */
    inline int toBaseFrames (int frameNumber, int fps) noexcept
    {
        if (fps == 24)  return (int) ((double) frameNumber * 1.25);
        if (fps == 25)  return (int) ((double) frameNumber * 1.2);
        return frameNumber;
    }

    /** The count of a time of day whose frame number is already on the 30 fps base. */
    inline FrameCount toFrameCount (int hours, int minutes, int seconds, int baseFrames) noexcept
    {
        return hours * countsPerHour + minutes * countsPerMinute + seconds * countsPerSecond + baseFrames;
    }

    /** Milliseconds from one millisecond-counter reading to a later one. The difference
        is taken modulo 2^32, so it is never negative and stays right when the counter wraps.
    */
    inline juce::int64 millisecondsBetween (juce::uint32 earlier, juce::uint32 later) noexcept
    {
        return (juce::int64) (juce::uint32) (later - earlier);
    }

    /** Milliseconds since a stored millisecond-counter reading. */
    inline juce::int64 millisecondsSince (juce::uint32 reading) noexcept
    {
        return millisecondsBetween (reading, juce::Time::getMillisecondCounter());
    }
}
