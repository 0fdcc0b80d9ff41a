#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

struct LTCEncoder;

//==============================================================================
/** Linear timecode audio made by libltc, an encoder that shares nothing with the
    program's decoder: consecutive frames from a start time, as float samples.

    The rate is 24, 25, 29.97 (drop-frame) or 30 frames per second.
*/
class LtcSignal
{
public:
    /** A time of day as the stream carries it. */
    struct Time
    {
        int hours = 0, minutes = 0, seconds = 0, frames = 0;
    };

    /** A stream that starts at the given time. The gain scales the full-scale
        signal; a negative gain inverts its polarity.
    */
    LtcSignal (double sampleRate, double fps, Time start, float gain = 1.0f);
    ~LtcSignal();

    /** Encodes the next frame, appends its samples and returns its time. */
    Time appendFrame (std::vector<float>& samples);

    /** Fills the buffer with the continuing stream, frame after frame. Allocates
        nothing, so a real-time audio callback can call it.
    */
    void render (float* destination, int numSamples) noexcept;

    /** The 80 bits of a frame as libltc lays them out, sync word included:
        bit n of the frame in bit n mod 8 of byte n / 8.
    */
    static std::array<std::uint8_t, 10> frameBytes (Time time, double fps);

private:
    //==============================================================================
    Time encodeNextFrame() noexcept;

    struct EncoderDeleter
    {
        void operator() (LTCEncoder* encoder) const noexcept;
    };

    std::unique_ptr<LTCEncoder, EncoderDeleter> encoder;
    float gain;
    std::vector<float> frameSamples;
    size_t frameSize = 0, readPosition = 0;
};
