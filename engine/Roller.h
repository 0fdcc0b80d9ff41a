#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include "ArtTimecodeReceiver.h"
#include "LtcReceiver.h"
#include "MtcReceiver.h"

//==============================================================================
/** The chaser: watches the selected receiver, locks after a pre-roll of steady
    forward timecode, re-locks when the source drifts away from the display and
    gives the lock up after a post-roll of silence, or of frames that do not
    advance (a held or reversed source). Message thread only.
*/
class Roller
{
public:
    /** Registers the LTC decoder with the device manager. The owner removes it
        again before it destroys the Roller.
    */
    explicit Roller (juce::AudioDeviceManager& deviceManager);
    ~Roller() = default;

    /** One step of the chase, once per timer tick. referenceFrame is the display's
        count while it free-runs and -1 while it is frozen.
    */
    void update (int referenceFrame);

    /** The rate of the selected source as last taken from its receiver. */
    int getFps() const noexcept     { return fps; }

    /** The pre-roll target in counts: preRoll tenths of a second in steps of 33 ms. */
    static juce::int64 preRollTarget (int preRollTenths) noexcept;

    //==============================================================================
    FrameCount lastFrame = 0;
    int preRoll = 10;
    int postRoll = 10;
    int driftCount = 0;
    bool lockEvent = false;
    int accumulated = 0;
    bool preRolling = false;
    bool locked = false;

    // Destroyed in reverse: ltcReceiver, mtcReceiver, artReceiver.
    ArtTimecodeReceiver artReceiver;
    MtcReceiver mtcReceiver;
    LtcReceiver ltcReceiver;

    int inputMode = InputMode::none;
    int fps = 24;

private:
    bool takeNewFrame();
    void countDrift (int referenceFrame) noexcept;
    void noteAdvance (FrameCount count) noexcept;
    bool hasStoodForThePostRoll() const noexcept;
    juce::int64 postRollMilliseconds() const noexcept   { return (juce::int64) postRoll * 100; }
    void chase (FrameCount count);
    FrameCount selectedFrame() const noexcept;
    juce::int64 selectedLastupdate() const noexcept;

    // The count of the last new frame, and the counter reading when a new frame last
    // lay ahead of the one before it.
    FrameCount previousCount = 0;
    juce::uint32 lastAdvance = juce::Time::getMillisecondCounter();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Roller)
};
