#include "LtcReceiver.h"

void LtcReceiver::audioDeviceIOCallbackWithContext (const float* const*, int,
                                                    float* const* outputChannelData, int numOutputChannels,
                                                    int numSamples,
                                                    const juce::AudioIODeviceCallbackContext&)
{
    // The program sends no audio.
    for (int channel = 0; channel < numOutputChannels; ++channel)
        if (auto* output = outputChannelData[channel])
            juce::FloatVectorOperations::clear (output, numSamples);
}

void LtcReceiver::audioDeviceAboutToStart (juce::AudioIODevice*) {}

void LtcReceiver::audioDeviceStopped() {}
