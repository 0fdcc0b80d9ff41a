#include "Roller.h"

namespace
{
    constexpr int driftTolerance = 2;   // counts the source may lie from the display
    constexpr int driftCallsToRelock = 4;
    constexpr int largestAdvance = 4;   // counts between two frames of a steady source
}

Roller::Roller (juce::AudioDeviceManager& deviceManager)
{
    artReceiver.setIpReceive ("127.0.0.1");
    deviceManager.addAudioCallback (&ltcReceiver);
}

juce::int64 Roller::preRollTarget (int preRollTenths) noexcept
{
    // In 64 bits: a pre-roll loaded from a state file can be any int.
    return (juce::int64) preRollTenths * 100 / 33;
}

//==============================================================================
void Roller::update (int referenceFrame)
{
    if (locked)
    {
        const auto distance = (juce::int64) selectedFrame() - referenceFrame;
        driftCount = std::abs (distance) <= driftTolerance ? 0 : driftCount + 1;
    }

    if (takeNewFrame())
    {
        if (! (locked && driftCount < driftCallsToRelock))
            chase (selectedFrame());

        return;
    }

    if (locked && selectedLastupdate() > (juce::int64) postRoll * 100)
        locked = false;
}

bool Roller::takeNewFrame()
{
    switch (inputMode)
    {
        case InputMode::artNet:
            fps = artReceiver.getFps();
            return artReceiver.update();

        case InputMode::mtc:
            if (! mtcReceiver.newFrame.load())
                return false;

            fps = mtcReceiver.getFps();
            mtcReceiver.newFrame = false;
            return true;

        case InputMode::ltc:
            if (! ltcReceiver.newFrame.load())
                return false;

            fps = ltcReceiver.getFps();
            ltcReceiver.newFrame = false;
            return true;

        default:
            return false;
    }
}

void Roller::chase (FrameCount count)
{
    if (! preRolling)
    {
        preRolling = true;
        accumulated = 0;
        lastFrame = count;
        return;
    }

    const auto advance = (juce::int64) count - lastFrame;

    if (advance > largestAdvance || advance <= 0)
    {
        // A jump, a standstill or a step backwards: the next frame starts anew.
        preRolling = false;
        return;
    }

    accumulated += (int) advance;
    lastFrame = count;

    if (accumulated >= preRollTarget (preRoll))
    {
        preRolling = false;
        locked = true;
        lockEvent = true;
    }
}

//==============================================================================
FrameCount Roller::selectedFrame() const noexcept
{
    switch (inputMode)
    {
        case InputMode::ltc:    return ltcReceiver.getFrame();
        case InputMode::mtc:    return mtcReceiver.getFrame();
        case InputMode::artNet: return artReceiver.getFrame();
        default:                return 0;
    }
}

juce::int64 Roller::selectedLastupdate() const noexcept
{
    switch (inputMode)
    {
        case InputMode::ltc:    return ltcReceiver.getLastupdate();
        case InputMode::mtc:    return mtcReceiver.getLastupdate();
        case InputMode::artNet: return artReceiver.getLastupdate();
        default:                return 0;
    }
}
