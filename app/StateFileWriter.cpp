#include "StateFileWriter.h"
#include <algorithm>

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

        if (! holds (file, request.bytes))
            replace (file, request.bytes);
    }

    {
        const std::lock_guard<std::mutex> guard (lock);
        done = takenUpTo;
    }

    carriedOut.notify_all();
}

bool StateFileWriter::holds (const juce::File& file, const juce::MemoryBlock& bytes)
{
    if (! file.existsAsFile() || file.getSize() != (juce::int64) bytes.getSize())
        return false;

    juce::FileInputStream in (file);
    juce::MemoryBlock content;

    return in.openedOk()
            && in.readIntoMemoryBlock (content, (ssize_t) bytes.getSize() + 1) == bytes.getSize()
            && content == bytes;
}

void StateFileWriter::replace (const juce::File& file, const juce::MemoryBlock& bytes)
{
    // As juce::XmlElement::writeTo writes a file. A failure is left for the next save to mend.
    juce::TemporaryFile temporary (file);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk() || ! out.write (bytes.getData(), bytes.getSize()))
            return;

        out.flush();    // syncs on POSIX, before the rename makes the file the target

        if (out.getStatus().failed())
            return;
    }

    temporary.overwriteTargetFileWithTemporary();
}
