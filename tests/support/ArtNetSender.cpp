#include "ArtNetPackets.h"
#include <iostream>

// Not a test: plays running 25 fps ArtTimeCode from 10:00:00:00 to 127.0.0.1 in real
// time for the number of seconds given (default 10), for screenshots of a locked clock.
int main (int argc, char** argv)
{
    const auto seconds = argc > 1 ? juce::String (argv[1]).getIntValue() : 10;
    juce::DatagramSocket socket;
    const auto start = juce::Time::getMillisecondCounter();

    for (int frame = 0; frame < seconds * 25; ++frame)
    {
        const auto datagram = RunningEbuStream::packet (frame).datagram();

        if (socket.write ("127.0.0.1", 6454, datagram.data(), (int) datagram.size()) < 0)
        {
            std::cerr << "orlix_artnet_sender: cannot send" << std::endl;
            return 1;
        }

        const auto due = start + (juce::uint32) ((frame + 1) * 40);
        const auto untilDue = (juce::int32) (due - juce::Time::getMillisecondCounter());

        if (untilDue > 0)
            juce::Thread::sleep (untilDue);
    }

    return 0;
}
