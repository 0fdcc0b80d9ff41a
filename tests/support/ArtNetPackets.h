#pragma once

#include <juce_core/juce_core.h>
#include "Timecode.h"
#include <vector>

//==============================================================================
/** The fields of one ArtTimeCode packet, and the datagram that carries them. */
struct TimecodePacket
{
    int hours, minutes, seconds, frames, type;
    juce::uint8 versionHigh = 0, versionLow = 14;

    std::vector<juce::uint8> datagram() const
    {
        return { 'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x97,
                 versionHigh, versionLow, 0, 0,
                 (juce::uint8) frames, (juce::uint8) seconds, (juce::uint8) minutes,
                 (juce::uint8) hours, (juce::uint8) type };
    }
};

/** Frame n of a 25 fps (type 1) stream running from 10:00:00:00, and its count. */
namespace RunningEbuStream
{
    inline TimecodePacket packet (int frameIndex)
    {
        const auto seconds = frameIndex / 25;
        return { 10 + seconds / 3600, seconds / 60 % 60, seconds % 60, frameIndex % 25, 1 };
    }

    inline FrameCount count (int frameIndex)
    {
        const auto p = packet (frameIndex);
        return Timecode::toFrameCount (p.hours, p.minutes, p.seconds, Timecode::toBaseFrames (p.frames, 25));
    }
}
