#include "StateFileWriter.h"
#include "StateFiles.h"
#include <algorithm>
#include <iostream>
#include <sys/stat.h>

StateFileWriter::StateFileWriter()
    : juce::Thread ("State file writer")
{
    startThread();
}

StateFileWriter::~StateFileWriter()
{
    signalThreadShouldExit();
    notify();

    // Waits however long the last writes take: stopping the thread amid one could lose them.
    stopThread (-1);
}

void StateFileWriter::write (Target target, juce::MemoryBlock bytes)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        auto same = std::find_if (waiting.begin(), waiting.end(), [target] (const auto& r) { return r.target == target; });

        if (same != waiting.end())
            same->bytes = std::move (bytes);
        else
            waiting.push_back ({ target, std::move (bytes) });

        ++requested;
    }

    notify();
}

void StateFileWriter::waitUntilWritten()
{
    std::unique_lock<std::mutex> guard (lock);
    const auto wanted = requested;
    carriedOut.wait (guard, [this, wanted] { return done >= wanted; });
}

bool StateFileWriter::lastWriteFailed (Target target)
{
    const std::lock_guard<std::mutex> guard (lock);
    return std::find (failing.begin(), failing.end(), target) != failing.end();
}

//==============================================================================
void StateFileWriter::run()
{
    // A notification that comes while a write runs is kept, so no request waits for the next.
    while (! threadShouldExit())
    {
        wait (-1);
        carryOutWaitingRequests();
    }

    carryOutWaitingRequests();
}

void StateFileWriter::carryOutWaitingRequests()
{
    std::vector<Request> taken;
    juce::uint64 takenUpTo = 0;

    {
        const std::lock_guard<std::mutex> guard (lock);
        taken.swap (waiting);
        takenUpTo = requested;
    }

    for (const auto& request : taken)
    {
        const auto file = request.target();

        // A file that holds the bytes already is as good as written.
        report (request.target, file, holds (file, request.bytes) ? juce::Result::ok() : replace (file, request.bytes));
    }

    {
        const std::lock_guard<std::mutex> guard (lock);
        done = takenUpTo;
    }

    carriedOut.notify_all();
}

void StateFileWriter::report (Target target, const juce::File& file, const juce::Result& result)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto known = std::find (failing.begin(), failing.end(), target);

        if (result.wasOk())
        {
            if (known != failing.end())
                failing.erase (known);

            return;
        }

        // Once, not at every autosave: the saves go on trying, as the cause may go away.
        if (known != failing.end())
            return;

        failing.push_back (target);
    }

    std::cerr << "Orlix: " << file.getFullPathName() << " cannot be written (" << result.getErrorMessage()
              << "); nothing is saved there until it can be" << std::endl;
}

bool StateFileWriter::holds (const juce::File& file, const juce::MemoryBlock& bytes)
{
    // Never waits on a FIFO or reads on through a device in the file's place.
    return StateFiles::readRegularFile (file, bytes.getSize()) == bytes;
}

juce::Result StateFileWriter::replace (const juce::File& file, const juce::MemoryBlock& bytes)
{
    // A folder cannot be replaced by a file: said at once, without the rename's retries.
    struct stat info {};

    if (::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode))
        return juce::Result::fail ("a folder is in its place");

    // As juce::XmlElement::writeTo writes a file. A failure is left for the next save to mend.
    juce::TemporaryFile temporary (file);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
            return out.getStatus();

        if (! out.write (bytes.getData(), bytes.getSize()))
            return out.getStatus().failed() ? out.getStatus() : juce::Result::fail ("it cannot be written whole");

        out.flush();    // syncs on POSIX, before the rename makes the file the target

        if (out.getStatus().failed())
            return out.getStatus();
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("it cannot be replaced");

    return juce::Result::ok();
}
