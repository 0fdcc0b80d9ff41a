#pragma once

#include <juce_core/juce_core.h>
#include <memory>
#include <vector>
#include <sys/types.h>
#include "LtcSignal.h"

//==============================================================================
/** A JACK server of a test's own: jackd with its dummy driver, under a server
    name that no other test uses, and optionally clients that play LTC into it.

    All processes are stopped by their process ids when this object goes, also
    when the test fails; they also stop when the test process dies.
*/
class LtcJackServer
{
public:
    /** Starts jackd and waits until it takes clients; isRunning() tells whether it came up. */
    explicit LtcJackServer (int sampleRate = 48000, int periodSize = 1024);

    /** Stops the players and then the server. */
    ~LtcJackServer();

    /** Stops the players and then the server, which goes away under the clients of the
        test's own process. A server that had ended under its clients is started once more
        and stopped, which frees the entry it left in JACK's registry of servers. */
    void stop();

    /** Starts the server again under the same name and waits until it takes clients. */
    bool restart();

    /** Sends the server SIGTERM, as the end of a session does, and returns at once; the
        server ends under its clients, and stop() or restart() waits for it. */
    void terminateServer();

    /** True once the server takes clients. */
    bool isRunning() const noexcept                 { return running; }

    /** The server's process id while it runs, for a test that ends it from elsewhere; 0 when there is none. */
    pid_t getServerProcessId() const noexcept       { return server != nullptr ? server->getProcessId() : 0; }

    /** The server name that clients pass to libjack, or set as JACK_DEFAULT_SERVER. */
    const juce::String& getName() const noexcept    { return name; }

    /** Starts a client of the given name that plays LTC on its output ports "out",
        "out2" and so on, and waits until they exist; earlier players keep playing.
        The first port's stream starts at the given time, each further port's an hour
        later. The rate is 24, 25, 29.97 (drop-frame) or 30.
    */
    bool startPlayer (const juce::String& clientName, double fps, LtcSignal::Time start, int numPorts = 1);

    /** Stops the players and waits until they have gone; the server keeps running. */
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

        /** Ends it (SIGTERM, then SIGKILL) unless it has ended, and waits for that; true when
            it exited rather than being ended by a signal. */
        bool stop();

        pid_t getProcessId() const noexcept     { return pid > 0 ? pid : 0; }

        /** Sends the signal and returns at once; the destructor still waits for the end. */
        void signal (int signalNumber);

    private:
        pid_t pid = -1;
        int status = 0;

        JUCE_DECLARE_NON_COPYABLE (Process)
    };

    bool startServer();
    bool endServer();
    bool waitForServer();
    bool waitForPort (Process& player, const juce::String& portName);

    juce::String name;
    int sampleRate, periodSize;
    std::unique_ptr<Process> server;
    std::vector<std::unique_ptr<Process>> players;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE (LtcJackServer)
};
