// A JACK client that plays linear timecode from libltc on its output port "out",
// until it is terminated or its server goes away.
//
//     orlix_ltc_player SERVER CLIENT FPS HH:MM:SS:FF
//
// FPS is 24, 25, 29.97 (drop-frame) or 30; the stream starts at the given time.

#include <jack/jack.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <pthread.h>
#include <unistd.h>
#include "LtcSignal.h"

namespace
{
    struct Player
    {
        jack_port_t* port = nullptr;
        std::unique_ptr<LtcSignal> signal;
    };

    int process (jack_nframes_t numFrames, void* arg)
    {
        auto& player = *static_cast<Player*> (arg);
        auto* out = static_cast<float*> (jack_port_get_buffer (player.port, numFrames));
        player.signal->render (out, (int) numFrames);
        return 0;
    }

    void serverGone (void*)
    {
        kill (getpid(), SIGTERM);
    }
}

int main (int argc, char** argv)
{
    LtcSignal::Time start;

    if (argc != 5 || std::sscanf (argv[4], "%d:%d:%d:%d", &start.hours, &start.minutes, &start.seconds, &start.frames) != 4)
    {
        std::fprintf (stderr, "usage: %s SERVER CLIENT FPS HH:MM:SS:FF\n", argv[0]);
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

    Player player;
    player.port = jack_port_register (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    player.signal = std::make_unique<LtcSignal> (jack_get_sample_rate (client), std::atof (argv[3]), start);

    jack_set_process_callback (client, process, &player);
    jack_on_shutdown (client, serverGone, nullptr);

    if (player.port == nullptr || jack_activate (client) != 0)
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
