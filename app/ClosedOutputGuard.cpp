#include "ClosedOutputGuard.h"
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    void ignore (int) {}
}

ClosedOutputGuard::ClosedOutputGuard()
{
   #if JUCE_LINUX || JUCE_BSD
    for (const auto stream : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO })
    {
        if (::fcntl (stream, F_GETFD) == -1)
        {
            // The lowest free number, which is the closed stream's, as the lower ones are open.
            [[maybe_unused]] const auto opened = ::open ("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        }
    }

    // A handler rather than SIG_IGN, which programs started from here would inherit.
    struct sigaction action {};
    action.sa_handler = ignore;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction (SIGPIPE, &action, nullptr);
   #endif
}
