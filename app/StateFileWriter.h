#pragma once

#include <juce_core/juce_core.h>
#include <condition_variable>
#include <mutex>
#include <vector>

//==============================================================================
/** Writes the program's files on a thread of its own, so that a save costs the message
    thread no file work: a request hands the document's bytes over and returns at once.

    A file that already holds exactly the requested bytes is left alone; any other is
    replaced as a whole through a temporary file, so a reader (another instance too) never
    sees half a document and a write that fails leaves the earlier file in place. A write
    that fails is said on standard error, once: not again for that file until one to it
    has succeeded. The path is formed on the writer's thread as well, as forming it reads
    a file on Linux.

    The destructor carries out every request made before it and then stops the thread, so
    the owner's last save is on disk before the owner has gone.
*/
class StateFileWriter  : private juce::Thread
{
public:
    /** Where a document goes; called on the writer's thread at each write. */
    using Target = juce::File (*)();

    StateFileWriter();
    ~StateFileWriter() override;

    /** Hands over what the target file is to hold. A request for the same target that is
        still waiting is replaced: only the latest bytes are written. Takes the lock that
        guards the waiting requests for as long as a move of the bytes; no file work. */
    void write (Target target, juce::MemoryBlock bytes);

    /** Returns once every request made so far has been carried out. */
    void waitUntilWritten();

    /** Whether the last write to the target failed, so that what it was to hold is not on
        disk: such a target is handed its bytes again, unchanged or not. */
    bool lastWriteFailed (Target);

private:
    struct Request
    {
        Target target;
        juce::MemoryBlock bytes;
    };

    void run() override;
    void carryOutWaitingRequests();
    void report (Target, const juce::File&, const juce::Result&);

    static bool holds (const juce::File& file, const juce::MemoryBlock& bytes);
    static juce::Result replace (const juce::File& file, const juce::MemoryBlock& bytes);

    // Held only to hand requests over and to count them, never during file work.
    std::mutex lock;
    std::condition_variable carriedOut;
    std::vector<Request> waiting;
    juce::uint64 requested = 0, done = 0;

    // The targets whose last write failed and was said so; changed on the writer's thread,
    // under the lock.
    std::vector<Target> failing;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateFileWriter)
};
