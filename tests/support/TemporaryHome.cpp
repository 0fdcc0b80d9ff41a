#include "TemporaryHome.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace
{
    /** A new folder of its own: mkdtemp makes it atomically, so tests started in the same
        millisecond in other processes never share one (JUCE's temporary names can). */
    juce::File makeUniqueFolder()
    {
        auto path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile ("orlix-home-XXXXXX").getFullPathName().toStdString();
        return juce::File (juce::String (::mkdtemp (path.data())));
    }
}

TemporaryHome::TemporaryHome()
    : folder (makeUniqueFolder())
{
    if (const auto* home = std::getenv ("HOME"))
    {
        hadHome = true;
        previousHome = home;
    }

    setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
}

TemporaryHome::~TemporaryHome()
{
    if (hadHome)
        setenv ("HOME", previousHome.toRawUTF8(), 1);
    else
        unsetenv ("HOME");

    // Not juce::File::deleteRecursively: JUCE takes a socket for a folder and cannot remove
    // it, and tests put sockets, FIFOs and links in the files' places.
    std::error_code error;
    std::filesystem::remove_all (folder.getFullPathName().toStdString(), error);

    if (error || folder.exists())
        ADD_FAILURE() << "the temporary home " << folder.getFullPathName() << " is left behind: " << error.message();
}

juce::File TemporaryHome::getDataFolder() const
{
    // Where the program puts it in a home without ~/.config/user-dirs.dirs, found without
    // reading that file, as a test may put a FIFO there.
    return folder.getChildFile ("Documents/VYK/Orlix");
}
