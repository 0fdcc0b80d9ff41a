#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include "Timecode.h"

//==============================================================================
/** Decodes linear timecode from one input channel of the audio device and
    publishes every frame as a FrameCount.
*/
class LtcReceiver  : public juce::AudioIODeviceCallback
{
public:
    LtcReceiver() = default;

    //==============================================================================
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    //==============================================================================
    /** The count of the last published frame. */
    int getFrame() const noexcept                   { return frame.load(); }

    /** The detected rate: 24, 25 or 30; 0 until one is known. */
    int getFps() const noexcept                     { return fps.load(); }

    /** Milliseconds since the last decoded frame. */
    juce::int64 getLastupdate() const noexcept      { return Timecode::millisecondsSince (lastUpdate.load()); }

    //==============================================================================
    /** Index of the decoded channel among the active inputs; negative for none. */
    std::atomic<int> inputChannel { 0 };

    // Published by the audio thread in this order: fps, frame, newFrame, lastUpdate.
    std::atomic<FrameCount> frame { 0 };
    std::atomic<bool> newFrame { false };
    std::atomic<int> fps { 0 };
    std::atomic<juce::uint32> lastUpdate { 0 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LtcReceiver)
};
