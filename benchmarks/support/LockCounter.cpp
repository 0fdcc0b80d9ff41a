#include "LockCounter.h"
#include <atomic>
#include <dlfcn.h>
#include <pthread.h>

namespace
{
    std::atomic<std::uint64_t> locks { 0 };
    thread_local std::uint64_t threadLocks __attribute__ ((tls_model ("initial-exec"))) = 0;

    void countLock() noexcept
    {
        locks.fetch_add (1, std::memory_order_relaxed);
        ++threadLocks;
    }

    /** The C library's own function of that name, looked up at its first call. A plain
        atomic rather than a function-local static: its guard could itself take a lock. */
    template <typename Function>
    Function next (std::atomic<Function>& cache, const char* name) noexcept
    {
        auto f = cache.load (std::memory_order_acquire);

        if (f == nullptr)
        {
            f = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
            cache.store (f, std::memory_order_release);
        }

        return f;
    }

    template <typename Lock>
    int forward (std::atomic<int (*) (Lock*)>& cache, const char* name, Lock* lock) noexcept
    {
        countLock();
        return next (cache, name) (lock);
    }

    std::atomic<int (*) (pthread_mutex_t*)> mutexLock, mutexTryLock;
    std::atomic<int (*) (pthread_rwlock_t*)> readLock, readTryLock, writeLock, writeTryLock;
    std::atomic<int (*) (pthread_spinlock_t*)> spinLock, spinTryLock;
}

std::uint64_t lockCount() noexcept          { return locks.load(); }
std::uint64_t threadLockCount() noexcept    { return threadLocks; }

extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* m)         { return forward (mutexLock, "pthread_mutex_lock", m); }
    int pthread_mutex_trylock (pthread_mutex_t* m)      { return forward (mutexTryLock, "pthread_mutex_trylock", m); }
    int pthread_rwlock_rdlock (pthread_rwlock_t* l)     { return forward (readLock, "pthread_rwlock_rdlock", l); }
    int pthread_rwlock_tryrdlock (pthread_rwlock_t* l)  { return forward (readTryLock, "pthread_rwlock_tryrdlock", l); }
    int pthread_rwlock_wrlock (pthread_rwlock_t* l)     { return forward (writeLock, "pthread_rwlock_wrlock", l); }
    int pthread_rwlock_trywrlock (pthread_rwlock_t* l)  { return forward (writeTryLock, "pthread_rwlock_trywrlock", l); }
    int pthread_spin_lock (pthread_spinlock_t* l)       { return forward (spinLock, "pthread_spin_lock", l); }
    int pthread_spin_trylock (pthread_spinlock_t* l)    { return forward (spinTryLock, "pthread_spin_trylock", l); }

    // juce::SpinLock spins on an atomic of its own; the link wraps its out-of-line enter
    // (see benchmarks/CMakeLists.txt), which every call from another module goes through.
    void __real__ZNK4juce8SpinLock5enterEv (const void* spinLockObject) noexcept;

    void __wrap__ZNK4juce8SpinLock5enterEv (const void* spinLockObject) noexcept
    {
        countLock();
        __real__ZNK4juce8SpinLock5enterEv (spinLockObject);
    }
}
