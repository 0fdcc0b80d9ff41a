/*
 * Lets a test run a decoder without real hardware. It reports one input named "in", the given
 * sample rate, a 512-sample buffer and 32-bit depth, and it always counts as open and playing.
 * start, stop, open and close do nothing, so no callback is ever driven from here and the test
 * feeds the decoder's buffers itself.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

//==============================================================================
/** An audio device that reports nothing but a sample rate: enough for a decoder's
    audioDeviceAboutToStart when a test or benchmark feeds it buffers directly.
*/
class LtcTestDevice  : public juce::AudioIODevice
{
public:
    explicit LtcTestDevice (double rate)  : juce::AudioIODevice ("Test", "Test"), sampleRate (rate) {}

    juce::StringArray getOutputChannelNames() override          { return {}; }
    // Agrees with getActiveInputChannels: bit 0 set, one active input.
    juce::StringArray getInputChannelNames() override           { return { "in" }; }
    juce::Array<double> getAvailableSampleRates() override      { return { sampleRate }; }
    // The buffer size 512 is repeated in getDefaultBufferSize and getCurrentBufferSizeSamples, so
    // all three must change together.
    juce::Array<int> getAvailableBufferSizes() override         { return { 512 }; }
    int getDefaultBufferSize() override                         { return 512; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override  { return {}; }
    void close() override                                       {}
    bool isOpen() override                                      { return true; }
    // Keeps no callback, so the device never calls the decoder.
    void start (juce::AudioIODeviceCallback*) override          {}
    void stop() override                                        {}
    bool isPlaying() override                                   { return true; }
    juce::String getLastError() override                        { return {}; }
    int getCurrentBufferSizeSamples() override                  { return 512; }
    double getCurrentSampleRate() override                      { return sampleRate; }
    int getCurrentBitDepth() override                           { return 32; }
    juce::BigInteger getActiveOutputChannels() const override   { return {}; }
    juce::BigInteger getActiveInputChannels() const override    { return 1; }
    int getOutputLatencyInSamples() override                    { return 0; }
    int getInputLatencyInSamples() override                     { return 0; }

private:
    double sampleRate;
};
