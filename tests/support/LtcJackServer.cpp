#include "LtcJackServer.h"
#include <jack/jack.h>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    // Generous, for a loaded machine; a healthy server answers within a second.
    constexpr int startTimeoutMs = 15000;
    constexpr int stopTimeoutMs = 5000;
    constexpr int pollIntervalMs = 20;

    // libjack reports every failed connection attempt while the server is coming up.
    void quiet (const char*) {}

    juce::String uniqueServerName()
    {
        static std::atomic<int> counter { 0 };
        return "orlix" + juce::String (getpid()) + "_" + juce::String (++counter);
    }

    juce::uint32 millisecondsSince (juce::uint32 start)
    {
        return juce::Time::getMillisecondCounter() - start;
    }

    template <typename Condition>
    bool pollUntil (Condition&& condition)
    {
        const auto start = juce::Time::getMillisecondCounter();

        while (millisecondsSince (start) < (juce::uint32) startTimeoutMs)
        {
            if (condition())
                return true;

            juce::Thread::sleep (pollIntervalMs);
        }

        return condition();
    }

    struct ClientCloser
    {
        void operator() (jack_client_t* client) const noexcept    { jack_client_close (client); }
    };

    using Client = std::unique_ptr<jack_client_t, ClientCloser>;

    Client openClient (const juce::String& serverName)
    {
        jack_status_t status {};
        return Client (jack_client_open ("orlix_probe", (jack_options_t) (JackNoStartServer | JackServerName),
                                         &status, serverName.toRawUTF8()));
    }
}

//==============================================================================
LtcJackServer::Process::Process (const juce::StringArray& arguments)
{
    // Everything the child needs is prepared here: between fork and exec only
    // async-signal-safe calls are allowed.
    std::vector<char*> argv;

    for (auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.toRawUTF8()));

    argv.push_back (nullptr);

    const auto parent = getpid();
    pid = fork();

    if (pid == 0)
    {
        // Dies with the test process, even when that is killed.
        prctl (PR_SET_PDEATHSIG, SIGTERM);

        if (getppid() != parent)
            _exit (1);

        const auto devNull = open ("/dev/null", O_WRONLY);
        dup2 (devNull, STDOUT_FILENO);
        execvp (argv[0], argv.data());
        _exit (127);
    }
}

LtcJackServer::Process::~Process()
{
    stop();
}

bool LtcJackServer::Process::stop()
{
    if (pid > 0)
    {
        kill (pid, SIGTERM);

        const auto start = juce::Time::getMillisecondCounter();

        while (waitpid (pid, &status, WNOHANG) == 0)
        {
            if (millisecondsSince (start) > (juce::uint32) stopTimeoutMs)
            {
                kill (pid, SIGKILL);
                waitpid (pid, &status, 0);
                break;
            }

            juce::Thread::sleep (pollIntervalMs);
        }

        pid = -1;
    }

    return WIFEXITED (status);
}

void LtcJackServer::Process::signal (int signalNumber)
{
    if (pid > 0)
        kill (pid, signalNumber);
}

bool LtcJackServer::Process::isRunning()
{
    // A child that has exited is reaped here, and its pid is never used again.
    if (pid > 0 && waitpid (pid, &status, WNOHANG) != 0)
        pid = -1;

    return pid > 0;
}

//==============================================================================
LtcJackServer::LtcJackServer (int rate, int period)
    : name (uniqueServerName()),
      sampleRate (rate),
      periodSize (period)
{
    jack_set_error_function (quiet);
    jack_set_info_function (quiet);

    running = startServer();
}

LtcJackServer::~LtcJackServer()
{
    stop();
}

void LtcJackServer::stop()
{
    // A jackd that ended under its clients (SIGPIPE on a socket of one that ended with it)
    // leaves its entry in JACK's machine-wide registry of servers, and once eight entries
    // are left no server starts. A server started under the same name takes the entry back,
    // and stopped with no clients, leaves none.
    if (! endServer() && startServer())
        endServer();
}

bool LtcJackServer::restart()
{
    endServer();
    running = startServer();
    return running;
}

bool LtcJackServer::endServer()
{
    // The players go first, for the reason above. The test's own clients learn of the end
    // from libjack.
    players.clear();
    const auto exited = server == nullptr || server->stop();
    server.reset();
    running = false;
    return exited;
}

void LtcJackServer::terminateServer()
{
    if (server != nullptr)
        server->signal (SIGTERM);

    running = false;
}

bool LtcJackServer::startServer()
{
    // No real-time scheduling: a test machine grants none.
    server = std::make_unique<Process> (juce::StringArray { "jackd", "--no-realtime", "--name", name,
                                                            "-d", "dummy",
                                                            "-r", juce::String (sampleRate),
                                                            "-p", juce::String (periodSize) });
    return waitForServer();
}

bool LtcJackServer::startPlayer (const juce::String& clientName, double fps, LtcSignal::Time start, int numPorts)
{
    if (! running)
        return false;

    const auto startTime = juce::String::formatted ("%02d:%02d:%02d:%02d", start.hours, start.minutes,
                                                    start.seconds, start.frames);

    players.push_back (std::make_unique<Process> (juce::StringArray { ORLIX_LTC_PLAYER, name, clientName,
                                                                      juce::String (fps), startTime,
                                                                      juce::String (numPorts) }));
    const auto lastPort = numPorts > 1 ? "out" + juce::String (numPorts) : juce::String ("out");
    return waitForPort (*players.back(), clientName + ":" + lastPort);
}

void LtcJackServer::stopPlayer()
{
    players.clear();
}

//==============================================================================
bool LtcJackServer::waitForServer()
{
    return pollUntil ([this]
    {
        // A server that exited never comes up.
        if (! server->isRunning())
            return true;

        return openClient (name) != nullptr;
    }) && server->isRunning();
}

bool LtcJackServer::waitForPort (Process& player, const juce::String& portName)
{
    auto probe = openClient (name);

    return probe != nullptr
        && pollUntil ([&] { return ! player.isRunning()
                                || jack_port_by_name (probe.get(), portName.toRawUTF8()) != nullptr; })
        && player.isRunning();
}
