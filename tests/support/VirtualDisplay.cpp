/*
 * Starts Xvfb under timeout in a process group of its own, reads back the display number the
 * server picks over a pipe, and signals that whole group to freeze, thaw or end it. The
 * constructor sets group as soon as the spawn succeeds, so the destructor still ends and reaps the
 * process when no number arrived. running and displayName are set only once a number was read.
 * run() puts "env DISPLAY=:N" before a command and hands it to ProgramWindow::runTool.
 */
#include "VirtualDisplay.h"
#include "ProgramWindow.h"
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
    constexpr int startTimeoutMs = 10000;

    /** The line that Xvfb writes to its display descriptor once it takes clients: the
        display number. Empty when the server ends, or says nothing in time. */
    juce::String readDisplayNumber (int readEnd)
    {
        std::string text;

        // Reads one byte at a time, so nothing past the newline is taken. The 100 ms poll lets the
        // loop check the ten-second deadline again while Xvfb says nothing.
        for (const auto end = juce::Time::getMillisecondCounter() + startTimeoutMs; juce::Time::getMillisecondCounter() < end;)
        {
            pollfd waiting { readEnd, POLLIN, 0 };

            if (::poll (&waiting, 1, 100) <= 0)
                continue;

            char c = 0;

            // A read of 0 means every write end has closed, as when Xvfb ends before it takes
            // clients.
            if (::read (readEnd, &c, 1) != 1)
                return {};

            if (c == '\n')
                return text;

            text += c;
        }

        return {};
    }
}

VirtualDisplay::VirtualDisplay (int screenWidth, int screenHeight)
{
    int ends[2] = { -1, -1 };

    if (::pipe (ends) != 0)
        return;

    ::fcntl (ends[0], F_SETFD, FD_CLOEXEC);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    // With process group 0 the child leads a new group whose id is its pid, so signalling -group
    // reaches both timeout and Xvfb.
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup (&attributes, 0);

    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init (&quiet);
    // Standard output goes to /dev/null, and standard error is copied from it, so the server
    // prints nothing into the test's output.
    posix_spawn_file_actions_addopen (&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2 (&quiet, STDOUT_FILENO, STDERR_FILENO);

    // Xvfb picks the first free display number and writes it to the descriptor.
    std::vector<std::string> arguments { "timeout", "-s", "KILL", "300",
                                         "Xvfb", "-displayfd", std::to_string (ends[1]),
                                         "-screen", "0", std::to_string (screenWidth) + "x" + std::to_string (screenHeight) + "x24",
                                         "-nolisten", "tcp", "-noreset" };
    std::vector<char*> argv;

    for (auto& argument : arguments)
        argv.push_back (argument.data());

    argv.push_back (nullptr);

    pid_t pid = 0;
    // The write end's number is passed as an argument and stays open in the child, as only the
    // read end was marked close-on-exec.
    const auto started = posix_spawnp (&pid, "timeout", &quiet, &attributes, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy (&quiet);
    posix_spawnattr_destroy (&attributes);
    ::close (ends[1]);

    if (started)
    {
        group = pid;
        const auto number = readDisplayNumber (ends[0]);

        // containsOnly is true for an empty string, so isNotEmpty is needed too. A line of "12"
        // gives ":12".
        if (number.containsOnly ("0123456789") && number.isNotEmpty())
        {
            displayName = ":" + number;
            running = true;
        }
    }

    ::close (ends[0]);
}

VirtualDisplay::~VirtualDisplay()
{
    end (SIGTERM);
}

void VirtualDisplay::kill()
{
    end (SIGKILL);
}

void VirtualDisplay::freeze()
{
    // A group of 0 means no server or one already reaped, and kill(-0) would signal the test's own
    // process group.
    if (group > 0)
        ::kill (-group, SIGSTOP);
}

void VirtualDisplay::thaw()
{
    if (group > 0)
        ::kill (-group, SIGCONT);
}

void VirtualDisplay::end (int signalNumber)
{
    // Cleared before anything else, so isRunning() is false even when there was no group to
    // signal.
    running = false;

    if (group <= 0)
        return;

    // A frozen server acts on the signal only once it runs again.
    ::kill (-group, signalNumber);
    ::kill (-group, SIGCONT);

    // Within a few seconds, or by force.
    for (int i = 0; i < 250; ++i)
    {
        // group is timeout's pid, the group leader. 250 tries 20 ms apart allow about five seconds
        // before SIGKILL.
        if (::waitpid (group, nullptr, WNOHANG) == group)
        {
            group = 0;
            return;
        }

        juce::Thread::sleep (20);
    }

    ::kill (-group, SIGKILL);
    ::waitpid (group, nullptr, 0);
    group = 0;
}

juce::String VirtualDisplay::run (const juce::StringArray& command) const
{
    // env sets DISPLAY only for the tool, leaving this process's own environment as it is.
    juce::StringArray onThisDisplay { "env", environment() };
    onThisDisplay.addArray (command);
    return ProgramWindow::runTool (onThisDisplay);
}
