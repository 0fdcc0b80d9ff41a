#pragma once

#include "ArtNetPackets.h"

//==============================================================================
/** Datagrams that share the Art-Net port with the timecode on a show network, none of
    which the receiver may take for timecode.
*/
namespace OtherArtNetTraffic
{
    /** An ArtPoll: the ID, OpCode 0x2000, protocol version 14, flags and priority. */
    inline std::vector<juce::uint8> poll()
    {
        return { 'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x20, 0, 14, 0x02, 0x10 };
    }

    /** An ArtDmx of one full universe: the ID, OpCode 0x5000, protocol version 14,
        sequence, physical port, universe, a length of 512 and the 512 channels.
    */
    inline std::vector<juce::uint8> dmx (juce::uint8 sequence = 1)
    {
        std::vector<juce::uint8> d { 'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x50, 0, 14,
                                     sequence, 0, 0, 0, 0x02, 0x00 };
        d.resize (18 + 512, 0x7f);
        return d;
    }

    /** An ArtTimeCode with its hours out of range. */
    inline std::vector<juce::uint8> timecodeOutOfRange()
    {
        return TimecodePacket { 24, 0, 0, 0, 3 }.datagram();
    }

    /** 0 to 600 random bytes. */
    inline std::vector<juce::uint8> randomBytes (juce::Random& random)
    {
        std::vector<juce::uint8> d ((size_t) random.nextInt (601));

        for (auto& b : d)
            b = (juce::uint8) random.nextInt (256);

        return d;
    }
}
