/*
 * Test doubles for JUCE's audio device layer. TestDeviceType lists devices from TestDeviceSpec
 * values and builds a TestDevice from the specs named for each side. TestDeviceManager registers
 * only the types a test hands it. A TestDevice takes its rates, buffer sizes, control panel, open
 * error and close hook from its input-side spec, and only its output channel names from the output
 * side. A test opens the device through the manager, and pump then drives the started callback on
 * the calling thread.
 */
#include "TestDeviceType.h"

namespace
{
    // Shared by all TestDevice objects, so serials start at 1 and rise with each device
    // constructed.
    int lastSerial = 0;
}

//==============================================================================
TestDevice::TestDevice (const juce::String& deviceTypeName, const TestDeviceSpec& in, const TestDeviceSpec& out)
    : juce::AudioIODevice (out.name.isNotEmpty() ? out.name : in.name, deviceTypeName),
      inputSide (in),
      outputSide (out),
      serial (++lastSerial)
{
}

TestDevice::~TestDevice()
{
    // close() stops first, so a running callback gets audioDeviceStopped before the device is
    // destroyed.
    close();
}

juce::String TestDevice::open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int size)
{
    // Reopening an open device stops its callback and runs whileClosing before the new settings
    // apply.
    close();

    // Refusals are checked in this order: open error, then rate, then buffer size. On any refusal
    // the device stays closed, and numOpens and lastOpenedRate keep their old values.
    if (inputSide.openError.isNotEmpty())
        return inputSide.openError;

    if (inputSide.refusedRates.contains (rate))
        return "The device refuses " + juce::String (rate) + " Hz";

    if (inputSide.refusedBufferSizes.contains (size))
        return "The device refuses buffers of " + juce::String (size) + " samples";

    activeInputs = inputs;
    // Clears every requested bit past the device's channel count: with 2 inputs, a mask of 0b1111
    // gives setRange (2, 4, false), leaving 0b0011. With no bit set, getHighestBit is -1 and jmax
    // turns the length into 0.
    activeInputs.setRange (inputSide.inputs.size(), juce::jmax (0, activeInputs.getHighestBit() + 1), false);
    activeOutputs = outputs;
    activeOutputs.setRange (outputSide.outputs.size(), juce::jmax (0, activeOutputs.getHighestBit() + 1), false);

    sampleRate = rate;
    bufferSize = size;
    opened = true;
    ++numOpens;
    lastOpenedRate = rate;
    return {};
}

void TestDevice::close()
{
    stop();

    // whileClosing runs only when the device was open, after stop() has detached the callback.
    if (opened && inputSide.whileClosing != nullptr)
        inputSide.whileClosing();

    opened = false;
}

void TestDevice::start (juce::AudioIODeviceCallback* newCallback)
{
    // Starting a closed device, or with the callback already attached, does nothing. Otherwise the
    // old callback is stopped before the new one is told it is about to start.
    if (! opened || newCallback == callback)
        return;

    stop();

    if (newCallback != nullptr)
        newCallback->audioDeviceAboutToStart (this);

    callback = newCallback;
}

void TestDevice::stop()
{
    // The callback is cleared before audioDeviceStopped runs, so a second stop() finds nothing to
    // stop.
    if (auto* old = std::exchange (callback, nullptr))
        old->audioDeviceStopped();
}

void TestDevice::pump (float value, int numSamples)
{
    if (callback == nullptr)
        return;

    // Each buffer has at least one channel so its pointer arrays exist, while the callback is
    // still given the real active counts, which may be 0.
    juce::AudioBuffer<float> ins (juce::jmax (1, activeInputs.countNumberOfSetBits()), numSamples);
    juce::AudioBuffer<float> outs (juce::jmax (1, activeOutputs.countNumberOfSetBits()), numSamples);

    for (int c = 0; c < ins.getNumChannels(); ++c)
        for (int i = 0; i < numSamples; ++i)
            ins.setSample (c, i, value * (float) (i + 1) / (float) numSamples);

    callback->audioDeviceIOCallbackWithContext (ins.getArrayOfReadPointers(), activeInputs.countNumberOfSetBits(),
                                                outs.getArrayOfWritePointers(), activeOutputs.countNumberOfSetBits(),
                                                numSamples, {});
}

//==============================================================================
TestDeviceType::TestDeviceType (const juce::String& deviceTypeName, std::vector<TestDeviceSpec> specs, bool separateInputsAndOutputs)
    : juce::AudioIODeviceType (deviceTypeName),
      devices (std::move (specs)),
      separate (separateInputsAndOutputs)
{
}

juce::StringArray TestDeviceType::getDeviceNames (bool wantInputNames) const
{
    juce::StringArray names;

    for (auto& device : devices)
        if (! separate || ! (wantInputNames ? device.inputs : device.outputs).isEmpty())
            names.add (device.name);

    return names;
}

int TestDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    auto* testDevice = dynamic_cast<TestDevice*> (device);

    if (testDevice == nullptr)
        return -1;

    // A device of a type without separate sides is one device, whichever side opened it.
    const auto& name = ! separate ? testDevice->getName()
                                  : (asInput ? testDevice->inputSide : testDevice->outputSide).name;
    // Gives -1 when the name is not listed on that side.
    return getDeviceNames (asInput).indexOf (name);
}

const TestDeviceSpec* TestDeviceType::find (const juce::String& name) const
{
    for (auto& device : devices)
        if (device.name == name)
            return &device;

    return nullptr;
}

juce::AudioIODevice* TestDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    auto* in = find (inputDeviceName);
    auto* out = find (outputDeviceName);

    // When only one name is found, the other side gets a default TestDeviceSpec with an empty name
    // and no channels.
    if (in == nullptr && out == nullptr)
        return nullptr;

    if (! separate)
        in = out = (in != nullptr ? in : out);

    return new TestDevice (getTypeName(), in != nullptr ? *in : TestDeviceSpec(), out != nullptr ? *out : TestDeviceSpec());
}

//==============================================================================
TestDeviceManager::TestDeviceManager (std::vector<std::unique_ptr<juce::AudioIODeviceType>> types)
{
    for (auto& type : types)
        addAudioDeviceType (std::move (type));

    // Asks for 256 inputs and 0 outputs, with no saved state, and lets the manager pick a default
    // device.
    initialise (256, 0, nullptr, true);
}

juce::String TestDeviceManager::openInput (const juce::String& deviceName)
{
    auto setup = getAudioDeviceSetup();
    setup.inputDeviceName = deviceName;
    // An empty output name opens the input side alone.
    setup.outputDeviceName = {};
    setup.useDefaultInputChannels = true;
    return setAudioDeviceSetup (setup, true);
}

juce::String TestDeviceManager::openInputAndOutput (const juce::String& deviceName, const juce::BigInteger& outputChannels)
{
    auto setup = getAudioDeviceSetup();
    setup.inputDeviceName = setup.outputDeviceName = deviceName;
    // Outputs open with exactly the given mask rather than the device's defaults.
    setup.useDefaultOutputChannels = false;
    setup.outputChannels = outputChannels;
    return setAudioDeviceSetup (setup, true);
}

TestDevice* TestDeviceManager::currentTestDevice()
{
    return dynamic_cast<TestDevice*> (getCurrentAudioDevice());
}

std::unique_ptr<TestDeviceManager> makeTestManager (std::vector<TestDeviceSpec> devices, bool separateInputsAndOutputs)
{
    std::vector<std::unique_ptr<juce::AudioIODeviceType>> types;
    types.push_back (std::make_unique<TestDeviceType> ("Test", std::move (devices), separateInputsAndOutputs));
    return std::make_unique<TestDeviceManager> (std::move (types));
}

std::unique_ptr<TestDeviceManager> makeTestManagerOfTypes (std::vector<std::pair<juce::String, std::vector<TestDeviceSpec>>> namedTypes)
{
    std::vector<std::unique_ptr<juce::AudioIODeviceType>> types;

    for (auto& [name, devices] : namedTypes)
        types.push_back (std::make_unique<TestDeviceType> (name, std::move (devices)));

    return std::make_unique<TestDeviceManager> (std::move (types));
}

TestDeviceSpec withControlPanel (TestDeviceSpec spec, std::function<bool()> controlPanel)
{
    spec.controlPanel = std::move (controlPanel);
    return spec;
}

TestDeviceSpec deviceWithInputs (const juce::String& name, int numInputs, int numOutputs)
{
    TestDeviceSpec spec;
    spec.name = name;

    for (int i = 1; i <= numInputs; ++i)
        spec.inputs.add ("Input " + juce::String (i));

    for (int i = 1; i <= numOutputs; ++i)
        spec.outputs.add ("Output " + juce::String (i));

    return spec;
}
