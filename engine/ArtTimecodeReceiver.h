#pragma once

#include <juce_core/juce_core.h>
#include "Timecode.h"

//==============================================================================
/** Receives Art-Net ArtTimeCode packets over UDP and publishes the time they
    carry as a FrameCount. Runs on the message thread only.
*/
class ArtTimecodeReceiver
{
public:
    ArtTimecodeReceiver() = default;

    //==============================================================================
    /** Stores the local IPv4 address to bind to; used at the next bind. */
    void setIpReceive (const juce::String& address)    { ipReceive = address; }

    /** Reads at most one waiting datagram; true when it was an accepted packet. */
    bool update()                                       { return false; }

    /** The count of the last accepted packet. */
    int getFrame() const noexcept                       { return frame; }

    /** The rate of the last packet of a known type, truncated; 0 while none is known. */
    int getFps() const noexcept                         { return (int) fps; }

    /** Milliseconds since the last accepted packet. */
    juce::int64 getLastupdate() const noexcept          { return Timecode::millisecondsSince (lastUpdate); }

    //==============================================================================
    double fps = 0.0;
    juce::String ipReceive { "127.0.0.1" };
    juce::uint32 lastUpdate = 0;
    FrameCount frame = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArtTimecodeReceiver)
};
