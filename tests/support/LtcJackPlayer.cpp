// A JACK client that plays linear timecode from libltc on its output ports, until it
// is terminated or its server goes away.
//
//     orlix_ltc_player SERVER CLIENT FPS HH:MM:SS:FF [PORTS]
//
// FPS is 24, 25, 29.97 (drop-frame) or 30. PORTS (1 to 16, default 1) output ports
// are named "out", "out2", "out3" and so on; port n plays a stream that starts n - 1
// hours after the given time, so every port carries a timecode of its own.

#include <jack/jack.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <pthread.h>
#include <string>
#include <vector>
#include <unistd.h>
#include "LtcSignal.h"

namespace
{
    constexpr int maxPorts = 16;

    struct Output
    {
        jack_port_t* port = nullptr;
        std::unique_ptr<LtcSignal> signal;
    };

    int process (jack_nframes_t numFrames, void* arg)
    {
        for (auto& output : *static_cast<std::vector<Output>*> (arg))
            output.signal->render (static_cast<float*> (jack_port_get_buffer (output.port, numFrames)), (int) numFrames);

        return 0;
    }

    std::string portName (int index)
    {
        return index == 0 ? "out" : "out" + std::to_string (index + 1);
    }

    void serverGone (void*)
    {
        kill (getpid(), SIGTERM);
    }
}

int main (int argc, char** argv)
{
    LtcSignal::Time start;
    const int numPorts = argc == 6 ? std::atoi (argv[5]) : 1;

    if (argc < 5 || argc > 6 || numPorts < 1 || numPorts > maxPorts
        || std::sscanf (argv[4], "%d:%d:%d:%d", &start.hours, &start.minutes, &start.seconds, &start.frames) != 4)
    {
        std::fprintf (stderr, "usage: %s SERVER CLIENT FPS HH:MM:SS:FF [PORTS]\n", argv[0]);
        return 2;
    }

    // Block the stop signals before JACK starts its threads, so that only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset (&stopSignals);
    sigaddset (&stopSignals, SIGTERM);
    sigaddset (&stopSignals, SIGINT);
    sigaddset (&stopSignals, SIGHUP);
    pthread_sigmask (SIG_BLOCK, &stopSignals, nullptr);

    jack_status_t status {};
    auto* client = jack_client_open (argv[2], (jack_options_t) (JackNoStartServer | JackServerName | JackUseExactName),
                                     &status, argv[1]);

    if (client == nullptr)
    {
        std::fprintf (stderr, "cannot open JACK client %s on server %s (status 0x%x)\n", argv[2], argv[1], (unsigned) status);
        return 1;
    }

    std::vector<Output> outputs ((size_t) numPorts);
    bool registered = true;

    for (int i = 0; i < numPorts; ++i)
    {
        auto portStart = start;
        portStart.hours = (start.hours + i) % 24;

        outputs[(size_t) i].port = jack_port_register (client, portName (i).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        outputs[(size_t) i].signal = std::make_unique<LtcSignal> (jack_get_sample_rate (client), std::atof (argv[3]), portStart);
        registered = registered && outputs[(size_t) i].port != nullptr;
    }

    jack_set_process_callback (client, process, &outputs);
    jack_on_shutdown (client, serverGone, nullptr);

    if (! registered || jack_activate (client) != 0)
    {
        std::fprintf (stderr, "cannot start JACK client %s\n", argv[2]);
        jack_client_close (client);
        return 1;
    }

    int received = 0;
    sigwait (&stopSignals, &received);

    jack_deactivate (client);
    jack_client_close (client);
    return 0;
}
