#include "TemporaryHome.h"
#include <cstdlib>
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

    folder.deleteRecursively();
}

juce::File TemporaryHome::getDataFolder() const
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("VYK/Orlix");
}
