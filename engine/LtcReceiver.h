#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <array>
#include "Timecode.h"

//==============================================================================
/** Decodes linear timecode (80-bit frames in biphase-mark code) from one input
    channel of the audio device, detects the frame rate from the frame numbers
    and publishes every frame as a FrameCount.

    The decoding runs on the audio thread; the published members are atomics
    that the message thread reads.
*/
class LtcReceiver  : public juce::AudioIODeviceCallback
{
public:
    LtcReceiver() = default;
    ~LtcReceiver() override = default;

    //==============================================================================
    /** Decodes the chosen input channel and silences every output channel. */
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;

    /** Sets the bit-timing windows for the device's sample rate; all other state carries over. */
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;

    /** Keeps the decoder's state, so decoding resumes when a device starts again. */
    void audioDeviceStopped() override;

    //==============================================================================
    /** Shifts one bit (0 or 1) into the 80-bit register and decodes a frame when
        the register ends in the sync word.
    */
    void addBit (juce::uint8 bit) noexcept;

    /** The count of the last published frame. */
    int getFrame() const noexcept                   { return frame.load(); }

    /** The detected rate: 24, 25 or 30; 0 until one is known. */
    int getFps() const noexcept                     { return fps.load(); }

    /** Milliseconds since the last decoded frame. */
    juce::int64 getLastupdate() const noexcept      { return Timecode::millisecondsSince (lastUpdate.load()); }

private:
    //==============================================================================
    // Audio-thread state of the bit decoder.
    bool halfBitPending = false;
    int samplesSinceCrossing = 0;
    juce::uint8 decodedFrames = 0, decodedSeconds = 0, decodedMinutes = 0, decodedHours = 0;
    double peak = 0.0;
    double trough = 0.0;
    std::array<juce::uint8, 10> carryBits {};
    std::array<juce::uint8, 10> shiftRegister { 8, 0, 0, 0, 0, 0, 0, 0, 0, 1 };

    // A half-bit interval lies strictly between halfMin and halfMax samples;
    // an interval longer than fullMin is a '0' bit.
    int halfMin = 0;
    int halfMax = 0;
    int fullMin = 0;

public:
    //==============================================================================
    /** Index of the decoded channel among the active inputs; negative for none.
        Written by the message thread, read once per audio callback.
    */
    std::atomic<int> inputChannel { 0 };

    // Published by the audio thread in this order: fps, frame, newFrame, lastUpdate.
    std::atomic<FrameCount> frame { 0 };
    std::atomic<bool> newFrame { false };
    std::atomic<int> fps { 0 };
    std::atomic<juce::uint32> lastUpdate { 0 };

private:
    int maxFrameNumber = 0;

    //==============================================================================
    void decodeSamples (const float* samples, int numSamples) noexcept;
    void countSilence (int numSamples) noexcept;
    void classifyInterval (int intervalLength) noexcept;
    void decodeFields() noexcept;
    void publishFrame() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LtcReceiver)
};
