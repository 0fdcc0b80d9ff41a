/*
 * Turns libltc's encoder output into float audio and the raw bits of single frames. The
 * constructor creates the encoder, loads the start time and sizes one frame buffer, which is the
 * only storage the stream uses. encodeNextFrame reads the encoder's current time, encodes that
 * frame, converts it into frameSamples and then advances the time. render copies from frameSamples
 * and encodes only when a frame is used up. appendFrame hands over a whole frame and marks it as
 * read. frameBytes works without any stream.
 */
#include "LtcSignal.h"
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <ltc.h>

namespace
{
    // Only exact 24 and 25 are told apart; 29.97 and 30 both fall through to 525/60.
    LTC_TV_STANDARD standardFor (double fps)
    {
        if (fps == 24.0)  return LTC_TV_FILM_24;
        if (fps == 25.0)  return LTC_TV_625_50;
        return LTC_TV_525_60;
    }

    SMPTETimecode toSmpte (LtcSignal::Time time)
    {
        SMPTETimecode smpte {};
        std::strcpy (smpte.timezone, "+0000");
        smpte.hours = (unsigned char) time.hours;
        smpte.mins  = (unsigned char) time.minutes;
        smpte.secs  = (unsigned char) time.seconds;
        smpte.frame = (unsigned char) time.frames;
        return smpte;
    }
}

//==============================================================================
LtcSignal::LtcSignal (double sampleRate, double fps, Time start, float g)
    : encoder (ltc_encoder_create (sampleRate, fps, standardFor (fps), 0)),
      gain (g)
{
    if (encoder == nullptr)
        throw std::runtime_error ("libltc cannot encode at this rate");

    // Full scale; the gain sets the level.
    ltc_encoder_set_volume (encoder.get(), 0.0);

    auto smpte = toSmpte (start);
    ltc_encoder_set_timecode (encoder.get(), &smpte);

    // Sized once to the encoder's largest frame, so encodeNextFrame never has to grow it.
    frameSamples.resize (ltc_encoder_get_buffersize (encoder.get()));
}

LtcSignal::~LtcSignal() = default;

void LtcSignal::EncoderDeleter::operator() (LTCEncoder* e) const noexcept
{
    ltc_encoder_free (e);
}

//==============================================================================
LtcSignal::Time LtcSignal::appendFrame (std::vector<float>& samples)
{
    const auto time = encodeNextFrame();
    samples.insert (samples.end(), frameSamples.begin(), frameSamples.begin() + (std::ptrdiff_t) frameSize);
    // Marks the appended frame as read, so a later render starts with the next frame instead of
    // repeating this one.
    readPosition = frameSize;
    return time;
}

void LtcSignal::render (float* destination, int numSamples) noexcept
{
    while (numSamples > 0)
    {
        if (readPosition == frameSize)
            encodeNextFrame();

        // With 100 samples left in the frame and 512 asked for, 100 are copied now and the loop
        // encodes the next frame for the other 412.
        const auto n = std::min ((size_t) numSamples, frameSize - readPosition);
        std::copy_n (frameSamples.begin() + (std::ptrdiff_t) readPosition, n, destination);
        readPosition += n;
        destination += n;
        numSamples -= (int) n;
    }
}

LtcSignal::Time LtcSignal::encodeNextFrame() noexcept
{
    SMPTETimecode smpte {};
    ltc_encoder_get_timecode (encoder.get(), &smpte);
    ltc_encoder_encode_frame (encoder.get());

    ltcsnd_sample_t* encoded = nullptr;
    const auto size = ltc_encoder_get_bufferptr (encoder.get(), &encoded, 1);
    // A negative count from libltc counts as an empty frame.
    frameSize = (size_t) std::max (0, size);

    // libltc writes unsigned 8-bit samples around 128.
    for (size_t i = 0; i < frameSize; ++i)
        frameSamples[i] = gain * ((float) encoded[i] - 128.0f) / 127.0f;

    readPosition = 0;
    ltc_encoder_inc_timecode (encoder.get());

    // Gives the time read before the increment, which is the time of the frame just encoded.
    return { smpte.hours, smpte.mins, smpte.secs, smpte.frame };
}

std::array<std::uint8_t, 10> LtcSignal::frameBytes (Time time, double fps)
{
    LTCFrame frame;
    ltc_frame_reset (&frame);

    auto smpte = toSmpte (time);
    ltc_time_to_frame (&frame, &smpte, standardFor (fps), 0);

    std::array<std::uint8_t, 10> bytes;
    std::memcpy (bytes.data(), &frame, bytes.size());
    return bytes;
}
