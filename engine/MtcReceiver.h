#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include "Timecode.h"

//==============================================================================
/** Assembles MIDI Time Code quarter frames from one MIDI input into complete
    times and publishes each as a FrameCount with the rate carried in the stream.

    Messages arrive on the MIDI input thread; the published values are atomics
    that the message thread reads. Everything else runs on the message thread.
*/
class MtcReceiver  : private juce::MidiInputCallback
{
public:
    /** Opens the second MIDI input when there are two or more; otherwise none
        until the first switchDevice.
    */
    MtcReceiver();

    /** Closes the input first, so that no message reaches a receiver being destroyed. */
    ~MtcReceiver() override;

    //==============================================================================
    /** Closes the input in use and opens the one at this index of the current
        MIDI input list; an index outside the list leaves none open.
    */
    void switchDevice (int index);

    /** The identifier of the MIDI input in use; empty when none is. */
    const juce::String& getDeviceIdentifier() const noexcept    { return deviceIdentifier; }

    //==============================================================================
    /** Takes one message as the MIDI input thread delivers it. Anything but a
        quarter-frame message is ignored.
    */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    //==============================================================================
    /** The count of the last completed time. */
    int getFrame() const noexcept                   { return frame.load(); }

    /** The rate named by the stream's rate code: 24, 25, 29 (drop-frame) or 30. */
    int getFps() const noexcept                     { return fps.load(); }

    /** Milliseconds since the last completed time. */
    juce::int64 getLastupdate() const noexcept      { return Timecode::millisecondsSince (lastUpdate.load()); }

    //==============================================================================
    // Members in the order they are built, so the device manager is the last to go.
    // The published values are public for the Roller; the MIDI thread writes them in
    // this order: fps, frame, lastUpdate, newFrame.
private:
    juce::AudioDeviceManager midiDeviceManager;

public:
    std::atomic<int> fps { 30 };
    std::atomic<bool> newFrame { false };

private:
    juce::String deviceName;
    juce::String deviceIdentifier;

public:
    std::atomic<juce::uint32> lastUpdate { 0 };
    std::atomic<FrameCount> frame { 0 };

private:
    // Touched only by the MIDI thread.
    int pieces[8] = {};
    bool pieceReceived[8] = {};

    //==============================================================================
    void openDevice (const juce::MidiDeviceInfo& device);
    void closeDevice();
    void publish();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MtcReceiver)
};
