#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include "Timecode.h"

//==============================================================================
/** Assembles MIDI Time Code quarter frames into complete times and publishes
    each as a FrameCount with the rate carried in the stream.
*/
class MtcReceiver
{
public:
    MtcReceiver() = default;

    //==============================================================================
    /** The count of the last completed time. */
    int getFrame() const noexcept                   { return frame.load(); }

    /** The rate named by the stream's rate code. */
    int getFps() const noexcept                     { return fps.load(); }

    /** Milliseconds since the last completed time. */
    juce::int64 getLastupdate() const noexcept      { return Timecode::millisecondsSince (lastUpdate.load()); }

    //==============================================================================
    // Published by the MIDI thread in this order: fps, frame, lastUpdate, newFrame.
    std::atomic<int> fps { 30 };
    std::atomic<FrameCount> frame { 0 };
    std::atomic<juce::uint32> lastUpdate { 0 };
    std::atomic<bool> newFrame { false };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MtcReceiver)
};
