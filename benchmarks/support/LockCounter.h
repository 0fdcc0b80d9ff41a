#pragma once

#include <cstdint>

/** Every lock taken or tried in the process is counted: pthread mutexes (and with them
    std::mutex and juce::CriticalSection), read-write locks and spin locks, and
    juce::SpinLock::enter where it is called from outside JUCE's core module. A try that
    fails counts as well: it still touches the lock. juce::SpinLock's inline tryEnter, and
    enter within juce_core itself, cannot be seen from outside.
*/

/** Locks taken or tried by all threads since the program started. */
std::uint64_t lockCount() noexcept;

/** Locks taken or tried by the calling thread since it started. */
std::uint64_t threadLockCount() noexcept;
