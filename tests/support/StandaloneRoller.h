#pragma once

#include "Roller.h"

//==============================================================================
/** A Roller on a device manager of its own that opens no device, taken down as the
    clock window does: the LTC decoder leaves the manager before the Roller goes.
*/
struct StandaloneRoller
{
    StandaloneRoller()      = default;
    ~StandaloneRoller()     { deviceManager.removeAudioCallback (&roller.ltcReceiver); }

    juce::AudioDeviceManager deviceManager;
    Roller roller { deviceManager };
};
