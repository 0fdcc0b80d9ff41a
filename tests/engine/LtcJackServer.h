#pragma once

#include <juce_core/juce_core.h>
#include <memory>
#include <sys/types.h>
#include "LtcSignal.h"

//==============================================================================
/** A JACK server of a test's own: jackd with its dummy driver, under a server
    name that no other test uses, and optionally a client that plays LTC into it.

    Both processes are stopped by their process ids when this object goes, also
    when the test fails; they also stop when the test process dies.
*/
class LtcJackServer
{
public:
    /** Starts jackd and waits until it takes clients; isRunning() tells whether it came up. */
    explicit LtcJackServer (int sampleRate = 48000, int periodSize = 1024);

    /** Stops the player and then the server. */
    ~LtcJackServer();

    /** True once the server takes clients. */
    bool isRunning() const noexcept                 { return running; }

    /** The server name that clients pass to libjack, or set as JACK_DEFAULT_SERVER. */
    const juce::String& getName() const noexcept    { return name; }

    /** Starts a client of the given name that plays LTC from the given time on its
        output port "out", and waits until that port exists. The rate is 24, 25,
        29.97 (drop-frame) or 30.
    */
    bool startPlayer (const juce::String& clientName, double fps, LtcSignal::Time start);

    /** Stops the player and waits until it has gone; the server keeps running. */
    void stopPlayer();

private:
    //==============================================================================
    /** A child process, stopped by its pid (SIGTERM, then SIGKILL) when this goes. */
    class Process
    {
    public:
        explicit Process (const juce::StringArray& arguments);
        ~Process();

        bool isRunning();

    private:
        pid_t pid = -1;

        JUCE_DECLARE_NON_COPYABLE (Process)
    };

    bool waitForServer();
    bool waitForPort (const juce::String& portName);

    juce::String name;
    std::unique_ptr<Process> server, player;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE (LtcJackServer)
};
