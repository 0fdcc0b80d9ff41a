#include "ArtTimecodeReceiver.h"

namespace
{
    // The rates of the packet's type field 0 to 3; other types name none.
    constexpr double ratesByType[] { 24.0, 25.0, 29.97, 30.0 };

    // Offsets in the packet.
    constexpr int framesOffset = 14;
    constexpr int typeOffset = 18;
}

ArtTimecodeReceiver::~ArtTimecodeReceiver()
{
    shutdownSocket();
}

//==============================================================================
void ArtTimecodeReceiver::receiveState (bool on)
{
    shutdownSocket();

    if (! on)
        return;

    socket = std::make_unique<juce::DatagramSocket> (false);
    socket->setEnablePortReuse (true);
    socket->bindToPort (port, ipReceive);
    socket->setEnablePortReuse (true);
}

bool ArtTimecodeReceiver::update()
{
    if (socket == nullptr || socket->getBoundPort() < 0)
        return false;

    // The sender is not examined, so the read that reports it (and allocates a
    // string for it on every call) is not needed.
    const auto numRead = socket->read (packet, packetSize, false);
    return acceptPacket (packet, numRead);
}

bool ArtTimecodeReceiver::acceptPacket (const void* data, int numBytes)
{
    if (numBytes < packetSize)
        return false;

    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (std::memcmp (bytes, expectedHeader, sizeof (expectedHeader)) != 0)
        return false;

    fps = rateOfType (bytes[typeOffset], fps);
    lastUpdate = juce::Time::getMillisecondCounter();
    publishCount (bytes + framesOffset);
    return true;
}

//==============================================================================
void ArtTimecodeReceiver::shutdownSocket()
{
    if (socket != nullptr)
        socket->shutdown();
}

double ArtTimecodeReceiver::rateOfType (int type, double previousRate) noexcept
{
    return juce::isPositiveAndBelow (type, (int) std::size (ratesByType)) ? ratesByType[type]
                                                                          : previousRate;
}

void ArtTimecodeReceiver::publishCount (const juce::uint8* timeFields) noexcept
{
    // Exact equality: fps only ever holds the values of the type table, or 0.0
    // before the first known type, when the count stays as it is.
    if (std::find (std::begin (ratesByType), std::end (ratesByType), fps) == std::end (ratesByType))
        return;

    const int frames  = timeFields[0];
    const int seconds = timeFields[1];
    const int minutes = timeFields[2];
    const int hours   = timeFields[3];

    // At 29.97 the frame number counts unchanged, as at 30.
    frame = Timecode::toFrameCount (hours, minutes, seconds, Timecode::toBaseFrames (frames, (int) fps));
}
