#pragma once

#include <juce_core/juce_core.h>
#include "Timecode.h"

//==============================================================================
/** Receives Art-Net ArtTimeCode packets over UDP on port 6454 at one local IPv4
    address and publishes the time they carry as a FrameCount, with the rate named
    by the packet's type. Runs on the message thread only.
*/
class ArtTimecodeReceiver
{
public:
    ArtTimecodeReceiver() = default;
    ~ArtTimecodeReceiver();

    //==============================================================================
    /** Opens a fresh socket bound to ipReceive on port 6454 (true), or shuts the
        socket down (false). A failed bind is not reported: the receiver stays silent.
    */
    void receiveState (bool on);

    /** Stores the local IPv4 address to bind to; used at the next receiveState (true). */
    void setIpReceive (const juce::String& address)    { ipReceive = address; }

    /** Reads the datagrams waiting, up to maxDatagramsPerUpdate, without blocking, and
        publishes the newest accepted packet among them; true when one was accepted.
    */
    bool update();

    /** Takes one datagram of numBytes bytes, of which only the first packetSize are
        read; true when it is an ArtTimeCode packet of protocol version 14 or later,
        of a known type and with every time field in range, whose time is then
        published. A rejected datagram changes nothing.
    */
    bool acceptPacket (const void* data, int numBytes);

    /** The count of the last accepted packet. */
    int getFrame() const noexcept                       { return frame; }

    /** The rate of the last accepted packet, truncated; 0 before the first. */
    int getFps() const noexcept                         { return (int) fps; }

    /** Milliseconds since the last accepted packet. */
    juce::int64 getLastupdate() const noexcept          { return Timecode::millisecondsSince (lastUpdate); }

    //==============================================================================
    static constexpr int port = 6454;
    static constexpr int packetSize = 19;

    /** Other Art-Net traffic and stray datagrams share the port: a tick reads past them to
        the newest timecode, but so many at most that a flood cannot hold the main loop.
    */
    static constexpr int maxDatagramsPerUpdate = 128;

    double fps = 0.0;
    juce::String ipReceive { "127.0.0.1" };
    juce::uint32 lastUpdate = 0;
    FrameCount frame = 0;

private:
    //==============================================================================
    void shutdownSocket();
    static bool carriesTimecode (const juce::uint8* bytes) noexcept;
    void publishCount (const juce::uint8* timeFields) noexcept;

    std::unique_ptr<juce::DatagramSocket> socket;
    bool listening = false;     // the bind's result, kept so a tick asks the socket nothing
    juce::uint8 packet[packetSize] {};

    // "Art-Net", a NUL, then the OpCode 0x9700 low byte first.
    static constexpr juce::uint8 expectedHeader[10] { 'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x97 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArtTimecodeReceiver)
};
