// The start's reading of the state file, and the real program's start until its clock window
// is on the screen (needs a display), each with a small state file, with one of as many
// attributes as is read, and with one of 26,762 attributes on its root within the size limit.

#include <benchmark/benchmark.h>
#include <chrono>
#include <iostream>
#include <sstream>
#include "ProgramWindow.h"
#include "StateFiles.h"

namespace
{
    using Clock = std::chrono::steady_clock;

    /** A state file as the program writes it, with further attributes of names of their own
        on its root, so that the file has the given number of attributes. */
    juce::String stateWithAttributes (int count)
    {
        juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                           "<Config prefinputchannel=\"0\" prefmidi=\"\" preroll=\"10\" afterroll=\"10\"\r\n"
                           "        network=\"\" clock=\"0\" inputmode=\"0\"");

        for (int i = 7; i < count; ++i)
            text << " attribute" << i << "=\"0\"";

        return text + "/>\r\n";
    }

    struct Case
    {
        const char* name;
        juce::String state;
    };

    const Case cases[] {
        { "small", stateWithAttributes (7) },
        { "most_attributes_read", stateWithAttributes (StateFiles::maxAttributes) },
        { "26762_attributes", stateWithAttributes (26762) } };

    /** Puts the case's state file in place under a home folder of its own, and HOME there. */
    void prepare (const juce::File& home, const Case& test)
    {
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        home.getChildFile ("Documents/VYK/Orlix").createDirectory();
        home.getChildFile ("Documents/VYK/Orlix/Autosave.vykas").replaceWithText (test.state);
    }

    //==============================================================================
    void readState (benchmark::State& state, const Case& test, const juce::File& home)
    {
        prepare (home, test);
        const auto file = StateFiles::stateFile();

        // What the start says of a file that it does not read goes nowhere here.
        std::ostringstream said;
        auto* previous = std::cerr.rdbuf (said.rdbuf());
        bool read = false;

        for (auto _ : state)
        {
            read = StateFiles::loadDocument (file, "Config") != nullptr;
            said.str ({});
        }

        std::cerr.rdbuf (previous);
        state.counters["bytes"] = (double) test.state.getNumBytesAsUTF8();
        state.counters["read"] = read ? 1 : 0;
    }

    /** From starting the program to its clock window on the screen; the program is killed
        then, before any autosave could replace the file. */
    void startWindow (benchmark::State& state, const Case& test, const juce::File& home, const juce::String& program)
    {
        for (auto _ : state)
        {
            prepare (home, test);
            const auto start = Clock::now();
            ProgramWindow::RunningProgram running (program);

            while (running.findWindow ("Orlix").isEmpty())
            {
                if (! running.isRunning() || Clock::now() - start > std::chrono::seconds (30))
                {
                    state.SkipWithError ("no window");
                    return;
                }

                juce::Thread::sleep (1);
            }

            state.SetIterationTime (std::chrono::duration<double> (Clock::now() - start).count());
        }
    }
}

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    const auto base = juce::File::createTempFile ("-home");
    const juce::String program (ORLIX_PROGRAM_PATH);

    for (const auto& test : cases)
        benchmark::RegisterBenchmark ((juce::String ("BM_ReadState/") + test.name).toRawUTF8(),
                                      [&test, home = base.getChildFile (test.name)] (benchmark::State& s) { readState (s, test, home); })
            ->Unit (benchmark::kMicrosecond);

    for (const auto& test : cases)
        benchmark::RegisterBenchmark ((juce::String ("BM_WindowStart/") + test.name).toRawUTF8(),
                                      [&test, home = base.getChildFile (test.name), program] (benchmark::State& s)
                                      { startWindow (s, test, home, program); })
            ->Iterations (10)->UseManualTime()->Unit (benchmark::kMillisecond);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    base.deleteRecursively();
    return 0;
}
