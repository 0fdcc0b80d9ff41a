#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** Points HOME at a fresh temporary folder for as long as it lives, so the
    user's documents folder (and with it the program's data folder) lies there.
*/
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();

    const juce::File& getFolder() const noexcept    { return folder; }

    /** The program's data folder under this home, as the program finds it when the home has
        no ~/.config/user-dirs.dirs of its own. */
    juce::File getDataFolder() const;

private:
    juce::File folder;
    juce::String previousHome;
    bool hadHome = false;
};
