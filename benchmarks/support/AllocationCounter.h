#pragma once

#include <cstdint>

/** Every allocation in the process is counted: malloc, calloc, realloc, the aligned
    allocators and posix_memalign, and with them operator new, juce::HeapBlock,
    juce::Array and juce::MemoryBlock, which all end in one of them.
*/

/** Allocations made by all threads since the program started. */
std::uint64_t allocationCount() noexcept;

/** Allocations made by the calling thread since it started: a pass's own, whatever
    other threads do meanwhile. */
std::uint64_t threadAllocationCount() noexcept;
