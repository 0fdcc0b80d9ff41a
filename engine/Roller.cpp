#include "Roller.h"
#include <limits>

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
        countDrift (referenceFrame);

    if (takeNewFrame())
    {
        const auto count = selectedFrame();
        noteAdvance (count);

        // A held or reversed source keeps sending, so only its frames show that
        // it no longer runs: the lock ends as it does after silence.
        if (locked && hasStoodForThePostRoll())
            locked = false;
        else if (! (locked && driftCount < driftCallsToRelock))
            chase (count);

        return;
    }

    if (locked && selectedLastupdate() > postRollMilliseconds())
        locked = false;
}

void Roller::countDrift (int referenceFrame) noexcept
{
    const auto distance = (juce::int64) selectedFrame() - referenceFrame;

    if (std::abs (distance) <= driftTolerance)
        driftCount = 0;
    else if (driftCount < std::numeric_limits<int>::max())  // a drift of weeks must not overflow
        ++driftCount;
}

void Roller::noteAdvance (FrameCount count) noexcept
{
    if (count > previousCount)
        lastAdvance = juce::Time::getMillisecondCounter();

    previousCount = count;
}

bool Roller::hasStoodForThePostRoll() const noexcept
{
    return Timecode::millisecondsSince (lastAdvance) > postRollMilliseconds();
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
