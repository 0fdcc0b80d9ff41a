#include "ArtTimecodeReceiver.h"
#include <sys/socket.h>

namespace
{
    // The rates of the packet's type field 0 to 3, and the frame numbers each allows;
    // other types name none.
    constexpr double ratesByType[] { 24.0, 25.0, 29.97, 30.0 };
    constexpr int framesPerSecondByType[] { 24, 25, 30, 30 };

    // Older protocol versions carry no ArtTimeCode.
    constexpr int oldestProtocolVersion = 14;

    // Offsets in the packet.
    constexpr int versionOffset = 10;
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
    listening = socket->bindToPort (port, ipReceive);
    socket->setEnablePortReuse (true);
}

bool ArtTimecodeReceiver::update()
{
    if (! listening)
        return false;

    // One system call per datagram, and one when nothing waits: juce::DatagramSocket::read
    // would first ask for the socket's blocking state. The sender is not examined. Each
    // accepted packet replaces the one before, so the newest counts, also when datagrams
    // that are not timecode follow it.
    const auto handle = socket->getRawSocketHandle();
    bool accepted = false;

    for (int i = 0; i < maxDatagramsPerUpdate; ++i)
    {
        const auto numRead = ::recv (handle, packet, packetSize, MSG_DONTWAIT);

        if (numRead < 0)
            break;

        accepted = acceptPacket (packet, (int) numRead) || accepted;
    }

    return accepted;
}

bool ArtTimecodeReceiver::acceptPacket (const void* data, int numBytes)
{
    if (numBytes < packetSize)
        return false;

    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (std::memcmp (bytes, expectedHeader, sizeof (expectedHeader)) != 0 || ! carriesTimecode (bytes))
        return false;

    fps = ratesByType[bytes[typeOffset]];
    lastUpdate = juce::Time::getMillisecondCounter();
    publishCount (bytes + framesOffset);
    return true;
}

//==============================================================================
void ArtTimecodeReceiver::shutdownSocket()
{
    listening = false;

    if (socket != nullptr)
        socket->shutdown();
}

bool ArtTimecodeReceiver::carriesTimecode (const juce::uint8* bytes) noexcept
{
    // Other datagrams that share the header (junk, other types, times out of range)
    // would otherwise keep a source that has stopped looking alive.
    const auto version = (bytes[versionOffset] << 8) | bytes[versionOffset + 1];
    const int type = bytes[typeOffset];

    if (version < oldestProtocolVersion || ! juce::isPositiveAndBelow (type, (int) std::size (ratesByType)))
        return false;

    const auto* time = bytes + framesOffset;
    return time[0] < framesPerSecondByType[type] && time[1] < 60 && time[2] < 60 && time[3] < 24;
}

void ArtTimecodeReceiver::publishCount (const juce::uint8* timeFields) noexcept
{
    const int frames  = timeFields[0];
    const int seconds = timeFields[1];
    const int minutes = timeFields[2];
    const int hours   = timeFields[3];

    // At 29.97 the frame number counts unchanged, as at 30.
    frame = Timecode::toFrameCount (hours, minutes, seconds, Timecode::toBaseFrames (frames, (int) fps));
}
