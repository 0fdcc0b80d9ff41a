#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <functional>
#include <optional>
#include <vector>

//==============================================================================
/** One device of a TestDeviceType: what it offers and how it behaves. */
struct TestDeviceSpec
{
    juce::String name;
    juce::StringArray inputs, outputs;
    juce::Array<double> sampleRates { 44100.0, 48000.0 };
    juce::Array<int> bufferSizes { 256, 512 };
    int defaultBufferSize = 512;

    /** The rate the device reports; by default the one it was opened at. */
    std::optional<double> reportedRate;

    /** When set, the device has a control panel that runs this and returns its result. */
    std::function<bool()> controlPanel;

    /** Not empty: opening fails with this text. */
    juce::String openError;

    /** Rates and sizes that the device refuses to open at. */
    juce::Array<double> refusedRates;
    juce::Array<int> refusedBufferSizes;

    /** When set, runs inside close() once the device has stopped, as the wait of a device
        whose close takes long (a JACK server that has stopped answering). */
    std::function<void()> whileClosing;
};

//==============================================================================
/** A device of the tests' own: it opens and closes as its spec says, and plays
    what a test pumps into its inputs, on the calling thread.
*/
class TestDevice  : public juce::AudioIODevice
{
public:
    TestDevice (const juce::String& deviceTypeName, const TestDeviceSpec& inputSide, const TestDeviceSpec& outputSide);
    ~TestDevice() override;

    /** Hands one buffer to the callback: on every active input a ramp from 0 up to the
        value, so that the manager's meter, which holds the peak, ends the buffer on it. */
    void pump (float value, int numSamples = 256);

    juce::StringArray getOutputChannelNames() override      { return outputSide.outputs; }
    juce::StringArray getInputChannelNames() override       { return inputSide.inputs; }
    juce::Array<double> getAvailableSampleRates() override  { return inputSide.sampleRates; }
    juce::Array<int> getAvailableBufferSizes() override     { return inputSide.bufferSizes; }
    int getDefaultBufferSize() override                     { return inputSide.defaultBufferSize; }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int bufferSize) override;
    void close() override;
    bool isOpen() override                                  { return opened; }
    void start (juce::AudioIODeviceCallback*) override;
    void stop() override;
    bool isPlaying() override                               { return callback != nullptr; }
    juce::String getLastError() override                    { return {}; }

    int getCurrentBufferSizeSamples() override              { return bufferSize; }
    double getCurrentSampleRate() override                  { return inputSide.reportedRate.value_or (sampleRate); }
    int getCurrentBitDepth() override                       { return 32; }
    juce::BigInteger getActiveOutputChannels() const override   { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override    { return activeInputs; }
    int getOutputLatencyInSamples() override                { return 0; }
    int getInputLatencyInSamples() override                 { return 0; }

    bool hasControlPanel() const override                   { return inputSide.controlPanel != nullptr; }
    bool showControlPanel() override                        { return inputSide.controlPanel(); }

    /** What the device offers and does; a test may change it while the device lives. */
    TestDeviceSpec inputSide, outputSide;

    /** Tells this device from one created later at the same address. */
    const int serial;

    /** How often and with what the device was opened. */
    int numOpens = 0;
    double lastOpenedRate = 0.0;

private:
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::BigInteger activeInputs, activeOutputs;
    double sampleRate = 0.0;
    int bufferSize = 0;
    bool opened = false;
};

//==============================================================================
/** A device type of the tests' own, for what JACK cannot show: devices with control
    panels, odd rates, failures, and shared or separate inputs and outputs.
*/
class TestDeviceType  : public juce::AudioIODeviceType
{
public:
    TestDeviceType (const juce::String& deviceTypeName, std::vector<TestDeviceSpec>, bool separateInputsAndOutputs = true);

    void scanForDevices() override                          { ++numScans; }
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool) const override         { return 0; }
    int getIndexOfDevice (juce::AudioIODevice*, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override       { return separate; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

    /** The devices that this type lists; a test may change them. */
    std::vector<TestDeviceSpec> devices;
    int numScans = 0;

private:
    const TestDeviceSpec* find (const juce::String& name) const;

    bool separate;
};

//==============================================================================
/** A device manager that offers only the device types a test gives it (none at all
    when it gives none), with up to 256 inputs and no outputs, as the program asks.
*/
class TestDeviceManager  : public juce::AudioDeviceManager
{
public:
    explicit TestDeviceManager (std::vector<std::unique_ptr<juce::AudioIODeviceType>> = {});

    /** Opens the named input device of the current type, with its default channels. */
    juce::String openInput (const juce::String& deviceName);

    /** Opens the named device on both sides: its default inputs and the given outputs. */
    juce::String openInputAndOutput (const juce::String& deviceName, const juce::BigInteger& outputChannels);

    /** The device that is open now, when it is a TestDevice. */
    TestDevice* currentTestDevice();

    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>&) override {}
};

/** A manager with one test type "Test" of the given devices. */
std::unique_ptr<TestDeviceManager> makeTestManager (std::vector<TestDeviceSpec>, bool separateInputsAndOutputs = true);

/** A manager with test types of the given names, each with its devices, in this order. */
std::unique_ptr<TestDeviceManager> makeTestManagerOfTypes (std::vector<std::pair<juce::String, std::vector<TestDeviceSpec>>>);

/** The device with a control panel that runs the function and returns its result. */
TestDeviceSpec withControlPanel (TestDeviceSpec, std::function<bool()> = [] { return false; });

/** A device with the given number of inputs named "Input 1", "Input 2" and so on, and of
    outputs named "Output 1" and so on. */
TestDeviceSpec deviceWithInputs (const juce::String& name, int numInputs, int numOutputs = 0);
