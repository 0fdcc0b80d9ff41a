#include "TemporaryHome.h"
#include <cstdlib>

TemporaryHome::TemporaryHome()
    : folder (juce::File::createTempFile ("home"))
{
    folder.createDirectory();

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
