/*  Preloaded into the program by a test (LD_PRELOAD): makes libjack's pthread_cancel of its
    notification thread land while that thread runs one of the program's callbacks with
    cancellation off, as it may at the end of a session.

    Once the file named by JACK_CANCEL_IN_CALLBACK_SERVER_FILE exists, holding a JACK server's
    process id, the next jack_deactivate is followed by the server's end (SIGTERM). libjack's
    thread then reports it to the error callback, and to the shutdown callback after that; the
    first time it turns cancellation off in the one that JACK_CANCEL_IN_CALLBACK_HOLD_IN names
    ("error" or "shutdown"), it is held there until a pthread_cancel naming it has been sent.
    jack_deactivate returns once it is held, so the jack_client_close that follows cancels it
    inside the region. Each step is written to standard error: the test sees where the cancel
    landed.

    JUCE opens libjack with dlopen ("libjack.so.0") and finds its functions with dlsym on that
    handle, which never sees a preloaded definition: that dlopen gets this library's handle
    instead, whose search finds the functions here first and all others in libjack, a
    dependency of this library. (Not an interposed dlsym: one that forwards dlsym (RTLD_NEXT)
    would search from here, not from its caller, and AddressSanitizer finds its functions so.)
*/
#include <jack/jack.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

namespace
{
    // Long beside what each step takes; short beside the test's wait for the program's end.
    constexpr auto holdTimeout = std::chrono::seconds (4);

    template <typename Function>
    Function nextDefinitionOf (const char* name)
    {
        return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
    }

    void report (const std::string& what)
    {
        const auto line = "JackCancelInCallback: " + what + "\n";
        [[maybe_unused]] const auto written = write (STDERR_FILENO, line.data(), line.size());
    }

    /** The server's process id once the test has armed this library, else 0. */
    pid_t serverToEnd()
    {
        const auto* path = std::getenv ("JACK_CANCEL_IN_CALLBACK_SERVER_FILE");

        if (path == nullptr)
            return 0;

        std::ifstream file (path);
        pid_t pid = 0;
        return file >> pid ? pid : 0;
    }

    std::string pathOfThisLibrary()
    {
        Dl_info info {};
        dladdr (reinterpret_cast<void*> (&pathOfThisLibrary), &info);
        return info.dli_fname != nullptr ? info.dli_fname : "";
    }

    //==============================================================================
    /** The program's callback that this thread runs now, if any. */
    thread_local const char* runningCallback = nullptr;

    struct RunningCallback
    {
        explicit RunningCallback (const char* name)     { runningCallback = name; }
        ~RunningCallback()                              { runningCallback = nullptr; }
    };

    /** The one thread held with cancellation off, and the cancel that frees it. */
    class HeldThread
    {
    public:
        void arm()      { armed = true; }

        /** Called on a thread that has just turned cancellation off. */
        void enteredRegion()
        {
            const auto* wanted = std::getenv ("JACK_CANCEL_IN_CALLBACK_HOLD_IN");

            if (! armed || gettid() == getpid() || runningCallback == nullptr
                 || std::strcmp (runningCallback, wanted != nullptr ? wanted : "error") != 0)
                return;

            std::unique_lock<std::mutex> lock (mutex);

            if (held)
                return;

            held = true;
            thread = pthread_self();
            report (std::string ("a thread of libjack is held with cancellation off in the ") + runningCallback + " callback");
            changed.notify_all();

            if (changed.wait_for (lock, holdTimeout, [this] { return cancelSent; }))
                report ("the held thread goes on with a cancel pending");
            else
                report ("no cancel came to the held thread");
        }

        bool waitUntilHeld()
        {
            std::unique_lock<std::mutex> lock (mutex);
            return changed.wait_for (lock, holdTimeout, [this] { return held; });
        }

        /** Called once a cancel has been sent to the thread. */
        void cancelled (pthread_t target)
        {
            const std::lock_guard<std::mutex> lock (mutex);

            if (held && ! cancelSent && pthread_equal (target, thread))
            {
                cancelSent = true;
                report ("a cancel was sent to the thread held with cancellation off");
                changed.notify_all();
            }
        }

    private:
        std::atomic<bool> armed { false };
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false, cancelSent = false;
        pthread_t thread {};
    };

    HeldThread heldThread;

    //==============================================================================
    // The program's callbacks, each called through one here that marks the thread as in it.
    using ErrorCallback = void (*) (const char*);

    std::atomic<ErrorCallback> programErrorCallback { nullptr };
    std::atomic<JackInfoShutdownCallback> programShutdownCallback { nullptr };

    void errorCallback (const char* message)
    {
        const RunningCallback running ("error");

        if (auto* callback = programErrorCallback.load())
            callback (message);
    }

    void shutdownCallback (jack_status_t code, const char* reason, void* argument)
    {
        const RunningCallback running ("shutdown");

        if (auto* callback = programShutdownCallback.load())
            callback (code, reason, argument);
    }
}

//==============================================================================
extern "C" void* dlopen (const char* file, int mode)
{
    static const auto realDlopen = nextDefinitionOf<void* (*) (const char*, int)> ("dlopen");

    if (file != nullptr && std::strcmp (file, "libjack.so.0") == 0)
        return realDlopen (pathOfThisLibrary().c_str(), mode);

    return realDlopen (file, mode);
}

extern "C" void jack_set_error_function (void (*callback) (const char*))
{
    static const auto realSetErrorFunction = nextDefinitionOf<void (*) (ErrorCallback)> ("jack_set_error_function");

    programErrorCallback = callback;
    realSetErrorFunction (errorCallback);
}

extern "C" void jack_on_info_shutdown (jack_client_t* client, JackInfoShutdownCallback callback, void* argument)
{
    static const auto realOnInfoShutdown = nextDefinitionOf<void (*) (jack_client_t*, JackInfoShutdownCallback, void*)> ("jack_on_info_shutdown");

    programShutdownCallback = callback;
    realOnInfoShutdown (client, shutdownCallback, argument);
}

extern "C" int jack_deactivate (jack_client_t* client)
{
    static const auto realDeactivate = nextDefinitionOf<int (*) (jack_client_t*)> ("jack_deactivate");
    static std::atomic<bool> serverEnded { false };

    const auto result = realDeactivate (client);
    const auto server = serverEnded ? 0 : serverToEnd();

    if (server > 0)
    {
        serverEnded = true;
        heldThread.arm();
        ::kill (server, SIGTERM);
        report ("the server was sent SIGTERM after jack_deactivate");

        if (! heldThread.waitUntilHeld())
            report ("no thread of libjack turned cancellation off in the callback");
    }

    return result;
}

extern "C" int pthread_setcancelstate (int state, int* previous)
{
    static const auto realSetCancelState = nextDefinitionOf<int (*) (int, int*)> ("pthread_setcancelstate");

    const auto result = realSetCancelState (state, previous);

    if (state == PTHREAD_CANCEL_DISABLE)
        heldThread.enteredRegion();

    return result;
}

extern "C" int pthread_cancel (pthread_t thread)
{
    static const auto realCancel = nextDefinitionOf<int (*) (pthread_t)> ("pthread_cancel");

    const auto result = realCancel (thread);
    heldThread.cancelled (thread);
    return result;
}
