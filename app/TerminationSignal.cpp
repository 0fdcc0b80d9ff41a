#include "TerminationSignal.h"
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    // The one pipe that the handler writes to; -1 while there is none.
    std::atomic<int> wakeEnd { -1 };
    static_assert (std::atomic<int>::is_always_lock_free, "read inside a signal handler");
}

TerminationSignal::TerminationSignal()
{
   #if JUCE_LINUX || JUCE_BSD
    // Non-blocking, so that the handler never waits on a full pipe; a byte already in it
    // means the same.
    if (::pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    juce::LinuxEventLoop::registerFdCallback (pipeEnds[0], quitOnMessageThread);
    wakeEnd = pipeEnds[1];

    struct sigaction action {};
    action.sa_handler = handle;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    for (int i = 0; i < numSignals; ++i)
    {
        // Started under nohup, the program is to outlive its terminal, and so it does.
        struct sigaction current {};

        if (signals[i] == SIGHUP && ::sigaction (SIGHUP, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;

        installed[i] = ::sigaction (signals[i], &action, &previous[i]) == 0;
    }
   #endif
}

TerminationSignal::~TerminationSignal()
{
   #if JUCE_LINUX || JUCE_BSD
    for (int i = 0; i < numSignals; ++i)
        if (installed[i])
            ::sigaction (signals[i], &previous[i], nullptr);

    if (pipeEnds[0] < 0)
        return;

    wakeEnd = -1;
    juce::LinuxEventLoop::unregisterFdCallback (pipeEnds[0]);
    ::close (pipeEnds[0]);
    ::close (pipeEnds[1]);
   #endif
}

void TerminationSignal::handle (int)
{
    // Only async-signal-safe calls here, and errno as the interrupted code left it.
    const auto savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (wakeEnd.load(), &byte, 1);
    errno = savedErrno;
}

void TerminationSignal::quitOnMessageThread (int readEnd)
{
    char bytes[16];

    // Emptied, or the loop would call this again and again.
    while (::read (readEnd, bytes, sizeof (bytes)) > 0)
    {}

    // The way a click on the window's close button takes.
    if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit();
}
