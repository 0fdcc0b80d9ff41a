#include "MtcReceiver.h"

namespace
{
    constexpr int lastPiece = 7;    // hours bit 4 and the rate code

    /** The rate for each rate code of piece 7. Drop-frame (code 2) counts its frames
        unchanged on the 30 fps base and is reported as 29.
    */
    constexpr int ratesByCode[] = { 24, 25, 29, 30 };

    /** A quarter frame is exactly two bytes, 0xF1 and a data byte. Anything else
        is not one, and its piece number could lie outside 0 to 7.
    */
    bool isQuarterFrameMessage (const juce::MidiMessage& message) noexcept
    {
        return message.getRawDataSize() == 2
            && message.isQuarterFrame()
            && message.getRawData()[1] < 0x80;
    }
}

//==============================================================================
MtcReceiver::MtcReceiver()
{
    const auto devices = juce::MidiInput::getAvailableDevices();

    if (devices.size() >= 2)
        openDevice (devices.getReference (1));
}

MtcReceiver::~MtcReceiver()
{
    closeDevice();
}

//==============================================================================
void MtcReceiver::switchDevice (int index)
{
    closeDevice();

    const auto devices = juce::MidiInput::getAvailableDevices();

    if (juce::isPositiveAndBelow (index, devices.size()))
        openDevice (devices.getReference (index));
}

void MtcReceiver::openDevice (const juce::MidiDeviceInfo& device)
{
    deviceName = device.name;
    deviceIdentifier = device.identifier;

    // An empty identifier would register the receiver for every enabled input.
    if (deviceIdentifier.isEmpty())
        return;

    if (! midiDeviceManager.isMidiInputDeviceEnabled (deviceIdentifier))
        midiDeviceManager.setMidiInputDeviceEnabled (deviceIdentifier, true);

    midiDeviceManager.addMidiInputDeviceCallback (deviceIdentifier, this);
}

void MtcReceiver::closeDevice()
{
    if (deviceIdentifier.isNotEmpty())
    {
        midiDeviceManager.setMidiInputDeviceEnabled (deviceIdentifier, false);
        midiDeviceManager.removeMidiInputDeviceCallback (deviceIdentifier, this);
    }

    deviceName = {};
    deviceIdentifier = {};
}

//==============================================================================
void MtcReceiver::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    if (! isQuarterFrameMessage (message))
        return;

    const auto piece = message.getQuarterFrameSequenceNumber();

    if (piece == 0)
        std::fill (std::begin (pieceReceived), std::end (pieceReceived), false);

    pieces[piece] = message.getQuarterFrameValue();
    pieceReceived[piece] = true;

    if (piece == lastPiece
         && std::all_of (std::begin (pieceReceived), std::end (pieceReceived), [] (bool b) { return b; }))
    {
        std::fill (std::begin (pieceReceived), std::end (pieceReceived), false);
        publish();
    }
}

void MtcReceiver::publish()
{
    // The high nibbles are taken whole, without range checks.
    const auto frames  = pieces[1] * 16 + pieces[0];
    const auto seconds = pieces[3] * 16 + pieces[2];
    const auto minutes = pieces[5] * 16 + pieces[4];
    const auto hours   = (pieces[7] & 1) * 16 + pieces[6];
    const auto rate    = ratesByCode[(pieces[7] >> 1) & 3];

    fps = rate;
    frame = Timecode::toFrameCount (hours, minutes, seconds, Timecode::toBaseFrames (frames, rate));
    lastUpdate = juce::Time::getMillisecondCounter();
    newFrame = true;
}
