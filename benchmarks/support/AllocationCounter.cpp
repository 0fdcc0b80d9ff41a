#include "AllocationCounter.h"
#include <atomic>
#include <cerrno>
#include <cstddef>

// The glibc allocator under its own names: the functions below replace the public ones
// for the whole process, shared libraries included, and hand the work on to these. The
// blocks are glibc's own, so glibc's free and malloc_usable_size take them as they are.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void* __libc_valloc (std::size_t);
    void* __libc_pvalloc (std::size_t);
}

namespace
{
    // Both are zero before any constructor runs, so allocations made before main (and
    // by threads that the program did not start) are counted too. Initial-exec TLS
    // needs no allocation of its own.
    std::atomic<std::uint64_t> allocations { 0 };
    thread_local std::uint64_t threadAllocations __attribute__ ((tls_model ("initial-exec"))) = 0;

    void* counted (void* p) noexcept
    {
        if (p != nullptr)
        {
            allocations.fetch_add (1, std::memory_order_relaxed);
            ++threadAllocations;
        }

        return p;
    }
}

std::uint64_t allocationCount() noexcept         { return allocations.load(); }
std::uint64_t threadAllocationCount() noexcept   { return threadAllocations; }

extern "C"
{
    void* malloc (std::size_t size)                     { return counted (__libc_malloc (size)); }
    void* calloc (std::size_t n, std::size_t size)      { return counted (__libc_calloc (n, size)); }
    void* memalign (std::size_t align, std::size_t size)        { return counted (__libc_memalign (align, size)); }
    void* aligned_alloc (std::size_t align, std::size_t size)   { return counted (__libc_memalign (align, size)); }
    void* valloc (std::size_t size)                     { return counted (__libc_valloc (size)); }
    void* pvalloc (std::size_t size)                    { return counted (__libc_pvalloc (size)); }

    // Every realloc that hands back a block counts, as the block may have moved; a size
    // of 0 frees it.
    void* realloc (void* p, std::size_t size)
    {
        auto* q = __libc_realloc (p, size);
        return size == 0 ? q : counted (q);
    }

    int posix_memalign (void** result, std::size_t align, std::size_t size)
    {
        if (align % sizeof (void*) != 0 || (align & (align - 1)) != 0)
            return EINVAL;

        auto* p = counted (__libc_memalign (align, size));

        if (p == nullptr)
            return ENOMEM;

        *result = p;
        return 0;
    }
}
