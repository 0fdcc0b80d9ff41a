/*
 * Turns one audio input channel into linear timecode frames. decodeSamples measures the samples
 * between zero crossings of large enough half-waves, classifyInterval sorts each interval into
 * half or whole bit cells, and addBit shifts the bits into an 80-bit register until its last two
 * bytes hold the sync word. decodeFields then reads the time fields and learns the rate, and
 * publishFrame writes the atomics the message thread reads. Until audioDeviceAboutToStart has run,
 * the windows are zero and every interval counts as a '0'.
 */
#include "LtcReceiver.h"
#include <limits>

namespace
{
    // Samples are scaled by this before they are compared, so a half-wave counts
    // once it goes beyond 0.015 of full scale.
    constexpr float inputGain = 10.0f;
    constexpr double crossingThreshold = 0.15;

    // The 16 bits that end every frame, as they lie in bytes 8 and 9 of the register.
    constexpr juce::uint8 syncWordLow = 0xFC;
    constexpr juce::uint8 syncWordHigh = 0xBF;

    constexpr int maxCount = std::numeric_limits<int>::max();

    static_assert (std::atomic<int>::is_always_lock_free
                    && std::atomic<bool>::is_always_lock_free
                    && std::atomic<juce::uint32>::is_always_lock_free,
                   "the audio thread publishes without locks");
}

//==============================================================================
void LtcReceiver::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                    float* const* outputChannelData, int numOutputChannels,
                                                    int numSamples,
                                                    const juce::AudioIODeviceCallbackContext&)
{
    // Read once, so a change from the message thread in the middle of a callback cannot split one
    // block between two channels.
    const auto channel = inputChannel.load();

    // An index outside the device's active inputs decodes nothing and leaves the crossing counter
    // where it was.
    if (channel >= 0 && channel < numInputChannels && numSamples > 0)
    {
        if (auto* samples = inputChannelData[channel])
            decodeSamples (samples, numSamples);
        else
            countSilence (numSamples);
    }

    // The program sends no audio.
    for (int i = 0; i < numOutputChannels; ++i)
        if (auto* output = outputChannelData[i])
            juce::FloatVectorOperations::clear (output, numSamples);
}

void LtcReceiver::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // The windows are given in samples at 48 kHz and scaled to the device rate, then truncated. At
    // 44.1 kHz the ratio is 0.91875, giving halfMin 4, halfMax 14 and fullMin 15; at 96 kHz they
    // are 10, 32 and 34.
    const auto ratio = device->getCurrentSampleRate() / 48000.0;

    halfMin = (int) (5.0 * ratio);
    halfMax = (int) (16.0 * ratio);
    fullMin = (int) (17.0 * ratio);
}

void LtcReceiver::audioDeviceStopped() {}

//==============================================================================
void LtcReceiver::decodeSamples (const float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = samples[i] * inputGain;

        // Saturates instead of overflowing during hours of silence; any count
        // beyond the windows means the same.
        if (samplesSinceCrossing < maxCount)
            ++samplesSinceCrossing;

        // Zero samples only advance the counter. A crossing counts only when the half-wave that
        // just ended passed the threshold, so noise around zero does not split a bit cell; the
        // interval runs from the last counted crossing and includes this sample.
        if (x > 0.0f)
        {
            if (trough < -crossingThreshold)
            {
                classifyInterval (samplesSinceCrossing);
                samplesSinceCrossing = 0;
            }

            trough = 0.0;

            if (x > peak)
                peak = x;
        }
        else if (x < 0.0f)
        {
            if (peak > crossingThreshold)
            {
                classifyInterval (samplesSinceCrossing);
                samplesSinceCrossing = 0;
            }

            peak = 0.0;

            if (x < trough)
                trough = x;
        }
    }
}

void LtcReceiver::countSilence (int numSamples) noexcept
{
    // A channel without a buffer reads as zeros, which only advance the counter.
    samplesSinceCrossing = numSamples < maxCount - samplesSinceCrossing ? samplesSinceCrossing + numSamples
                                                                        : maxCount;
}

void LtcReceiver::classifyInterval (int intervalLength) noexcept
{
    // Both bounds are exclusive. At 48 kHz, 10 samples is a half bit and 20 is a '0', while 16 or
    // 17 samples match neither window and are dropped without touching halfBitPending.
    if (halfMin < intervalLength && intervalLength < halfMax)
    {
        // Two half-bit intervals make a '1'.
        if (halfBitPending)
        {
            halfBitPending = false;
            addBit (1);
        }
        else
        {
            halfBitPending = true;
        }
    }
    else if (intervalLength > fullMin)
    {
        addBit (0);
    }
}

//==============================================================================
void LtcReceiver::addBit (juce::uint8 bit) noexcept
{
    // Each byte's low bit is read before any byte is rewritten, so every byte receives its
    // neighbour's bit as it stood before this shift.
    for (size_t k = 1; k < shiftRegister.size(); ++k)
        carryBits[k] = shiftRegister[k] & 1;

    // With the next line, this moves all 80 bits one place towards byte 0: the oldest bit leaves
    // the bottom of byte 0 and the new bit enters the top of byte 9.
    for (size_t k = 0; k + 1 < shiftRegister.size(); ++k)
        shiftRegister[k] = (juce::uint8) ((shiftRegister[k] >> 1) | (carryBits[k + 1] << 7));

    shiftRegister[9] = (juce::uint8) ((shiftRegister[9] >> 1) | (bit << 7));

    if (shiftRegister[9] != syncWordHigh || shiftRegister[8] != syncWordLow)
        return;

    decodeFields();
    publishFrame();
}

void LtcReceiver::decodeFields() noexcept
{
    // Reads a two-digit BCD field, with the units in the low nibble of one byte and the tens in
    // the masked bits of the next; a units nibble of 7 and tens bits of 2 give 27.
    const auto bcd = [this] (size_t unitsByte, juce::uint8 tensMask)
    {
        return (juce::uint8) ((shiftRegister[unitsByte] & 0x0F) + 10 * (shiftRegister[unitsByte + 1] & tensMask));
    };

    decodedFrames = bcd (0, 0x03);

    // The highest frame number before a frame 0 tells the rate; drop-frame
    // timecode reaches 29 and counts as 30.
    if (decodedFrames == 0)
    {
        if (maxFrameNumber == 23 || maxFrameNumber == 24 || maxFrameNumber == 29)
            fps = maxFrameNumber + 1;

        maxFrameNumber = 0;
    }
    else if (decodedFrames > maxFrameNumber)
    {
        maxFrameNumber = decodedFrames;
    }

    decodedSeconds = bcd (2, 0x07);
    decodedMinutes = bcd (4, 0x07);
    decodedHours   = bcd (6, 0x03);
}

void LtcReceiver::publishFrame() noexcept
{
    const auto rate = fps.load();

    // Until a rate is known, frame keeps its old value, yet newFrame and lastUpdate are still set.
    // At 25 fps, 01:02:03 frame 12 gives 14 base frames (12 × 1.2, truncated) and a count of
    // 108000 + 3600 + 90 + 14 = 111704.
    if (rate == 24 || rate == 25 || rate == 30)
        frame = Timecode::toFrameCount (decodedHours, decodedMinutes, decodedSeconds,
                                        Timecode::toBaseFrames (decodedFrames, rate));

    newFrame = true;
    lastUpdate = juce::Time::getMillisecondCounter();

    // After clearing, the sync word just matched cannot match again until 16 fresh bits have
    // re-formed it.
    shiftRegister.fill (0);
}
