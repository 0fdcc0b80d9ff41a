#include "MainComponent.h"
#include "BinaryData.h"
#include <sys/stat.h>

namespace
{
    constexpr int midiPollInterval = 250;   // the MIDI inputs are polled on every 251st tick
    constexpr int autosaveInterval = 1000;  // the state is saved on every 1001st tick

    juce::Image loadPicture (const char* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size);
    }

    /** A path in the program's data folder, formed anew each time from the documents folder. */
    juce::String dataPath (const char* relativePath)
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName() + relativePath;
    }

    juce::File stateFile()          { return dataPath ("/VYK/Orlix/Autosave.vykas"); }
    juce::File deviceSetupFile()    { return dataPath ("/VYK/Orlix/audioConfig.vykc"); }

    /** True when the text ends by closing its root element. JUCE's parser hands back what it
        read of a document cut off inside the root, without an error. */
    bool closesRoot (const juce::String& text, const juce::XmlElement& root)
    {
        const auto end = text.trimEnd().dropLastCharacters (1).trimEnd();

        if (! text.trimEnd().endsWithChar ('>'))
            return false;

        return end.endsWith ("</" + root.getTagName())
                || (end.endsWithChar ('/') && root.getNumChildElements() == 0 && root.getAllSubText().isEmpty());
    }

    /** The root element of a file that holds one whole, well-formed document; none otherwise. */
    std::unique_ptr<juce::XmlElement> parseWholeDocument (const juce::File& file)
    {
        const auto text = file.loadFileAsString();
        juce::XmlDocument document (text);
        auto root = document.getDocumentElement();

        if (root == nullptr || document.getLastParseError().isNotEmpty() || ! closesRoot (text, *root))
            return {};

        return root;
    }

    /** Writes a document as a whole: a reader never sees half of it, and a failed write
        leaves the earlier file in place. */
    void writeDocument (const juce::XmlElement& document, const juce::File& file)
    {
        document.writeTo (file, {});
    }
}

//==============================================================================
MainComponent::MainComponent()
    : settingsSelectedImage (loadPicture (BinaryData::settingsSelected_png, BinaryData::settingsSelected_pngSize)),
      settingsUnselectedImage (loadPicture (BinaryData::settingsUnselected_png, BinaryData::settingsUnselected_pngSize))
{
    initializeFolders();
    juce::Desktop::setScreenSaverEnabled (false);
    openState();

    // Hidden until the settings button opens it.
    addAndMakeVisible (settingsComponent);
    settingsComponent.setVisible (false);

    clockLabel.setText ("00:00:00:00", juce::dontSendNotification);
    clockLabel.setColour (juce::Label::textColourId, juce::Colours::lightblue);
    clockLabel.setJustificationType (juce::Justification::centred);
    clockLabel.setFont (juce::Font (50.0f, juce::Font::bold));
    addAndMakeVisible (clockLabel);

    fpsLabel.setJustificationType (juce::Justification::centred);
    fpsLabel.setColour (juce::Label::textColourId, juce::Colour (100, 100, 100));
    addAndMakeVisible (fpsLabel);

    smpteButton.setButtonText ("SMPTE");
    smpteButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    midiButton.setButtonText ("MIDI");
    midiButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    artNetButton.setButtonText ("Art-Net");
    artNetButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);

    for (auto* button : { &smpteButton, &midiButton, &artNetButton })
    {
        useButtonLook (*button);
        addAndMakeVisible (button);
    }

    settingsButton = std::make_unique<juce::DrawableButton> ("settings", juce::DrawableButton::ImageOnButtonBackground);
    settingsButton->setConnectedEdges (juce::Button::ConnectedOnLeft);
    useButtonLook (*settingsButton);
    addAndMakeVisible (*settingsButton);

    roller = std::make_unique<Roller> (deviceManager);
    roller->artReceiver.ipReceive = loadedIpReceive;
    roller->preRoll = loadedPreRoll;
    roller->postRoll = loadedPostRoll;

    timeBase = juce::Time::getMillisecondCounter();
    startTimerHz (1000);

    setSize (350, 322);

    clockLabel.toBack();
    fpsLabel.toBack();
}

MainComponent::~MainComponent()
{
    // From here on the audio thread no longer calls the decoder.
    deviceManager.removeAudioCallback (&roller->ltcReceiver);

    // Only a setup that was restored or chosen is written; an earlier file stays otherwise.
    if (auto setup = deviceManager.createStateXml())
        writeDocument (*setup, deviceSetupFile());

    deviceManager.closeAudioDevice();
    saveState();
}

//==============================================================================
void MainComponent::initializeFolders()
{
    // A fresh Linux home may have no documents folder yet; without it nothing could be saved.
    juce::File (dataPath ("")).createDirectory();

    // Either may exist already; a folder that cannot be made only makes the saves fail quietly.
    ::mkdir (dataPath ("/VYK").toRawUTF8(), 0700);
    ::mkdir (dataPath ("/VYK/Orlix").toRawUTF8(), 0700);

    juce::RuntimePermissions::request (juce::RuntimePermissions::recordAudio, [this] (bool granted)
    {
        const auto savedSetup = parseWholeDocument (deviceSetupFile());
        deviceManager.initialise (granted ? 256 : 0, 0, savedSetup.get(), true, {}, nullptr);
    });
}

void MainComponent::openState()
{
    const auto state = parseWholeDocument (stateFile());

    if (state == nullptr || ! state->hasTagName ("Config"))
        return;

    loadedIpReceive  = state->getStringAttribute ("network");
    prefMidi         = state->getStringAttribute ("prefmidi");
    inputMode        = state->getIntAttribute ("inputmode");
    prefInputChannel = state->getIntAttribute ("prefinputchannel");
    loadedPreRoll    = state->getIntAttribute ("preroll");
    loadedPostRoll   = state->getIntAttribute ("afterroll");
    clockMode        = state->getIntAttribute ("clock");
}

void MainComponent::saveState()
{
    juce::XmlElement state ("Config");
    state.setAttribute ("prefinputchannel", prefInputChannel);
    state.setAttribute ("prefmidi", prefMidi);
    state.setAttribute ("preroll", roller->preRoll);
    state.setAttribute ("afterroll", roller->postRoll);
    state.setAttribute ("network", roller->artReceiver.ipReceive);
    state.setAttribute ("clock", clockMode);
    state.setAttribute ("inputmode", inputMode);

    writeDocument (state, stateFile());
}

void MainComponent::useButtonLook (juce::Button& button)
{
    button.setLookAndFeel (&iosLookAndFeel);
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (70, 70, 70));
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::lightgreen);
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (40, 40, 40));
}

//==============================================================================
void MainComponent::timerCallback()
{
    if (midiTick++ >= midiPollInterval)
        midiTick = 0;

    if (displayState == DisplayState::freeRunning)
    {
        if (roller->locked)
        {
            if (roller->lockEvent)
            {
                roller->lockEvent = false;
                displayCount = roller->lastFrame;
            }

            showFrameRate (roller->getFps());
        }
        else
        {
            clockLabel.setColour (juce::Label::textColourId, juce::Colours::lightblue);
            displayState = DisplayState::frozen;
            fpsLabel.setText ({}, juce::dontSendNotification);
        }

        roller->update (displayCount);
        stepDisplay (juce::Time::getMillisecondCounter());
    }
    else
    {
        if (roller->locked)
        {
            // lockEvent stays set, so the next tick moves the display to lastFrame once more.
            displayCount = roller->lastFrame;
            clockLabel.setColour (juce::Label::textColourId, juce::Colours::lightgreen);
            displayState = DisplayState::freeRunning;
            timeBase = juce::Time::getMillisecondCounter();
        }

        roller->update (-1);
    }

    if (autosaveTick == autosaveInterval)
    {
        autosaveTick = 0;
        saveState();
    }
    else
        ++autosaveTick;

    updateClock();
}

void MainComponent::showFrameRate (int fps)
{
    char text[16];
    std::snprintf (text, sizeof (text), "%dFPS", fps);

    if (fpsLabel.getText() != text)
        fpsLabel.setText (text, juce::dontSendNotification);
}

void MainComponent::stepDisplay (juce::uint32 now)
{
    // Signed: right after a step the time base may lie a few ms ahead of the counter.
    const auto elapsed = (juce::int32) (juce::uint32) (now - timeBase);

    if (elapsed <= 30)
        return;

    timeBase += stepPhase == 2 ? 34u : 33u;
    stepPhase = (juce::uint8) ((stepPhase + 1) % 3);
    ++displayCount;
}

void MainComponent::updateClock()
{
    const auto count = displayCount;

    if (count != 0 && count == lastRenderedCount)
        return;

    lastRenderedCount = count;

    int hours = 0, minutes = 0, seconds = 0, hundredths = 0;

    if ((juce::uint32) count < (juce::uint32) Timecode::countsPerDay)
    {
        hours = count / Timecode::countsPerHour;
        minutes = (count / Timecode::countsPerMinute) % 60;
        seconds = (count / Timecode::countsPerSecond) % 60;
        hundredths = (count % Timecode::countsPerSecond) * 100 / Timecode::countsPerSecond;
    }

    // Formatted on the stack and compared first: the tick allocates nothing while
    // the text stays, as it does at a standing count of 0.
    char text[32];

    if (clockMode == ClockMode::hhmmssms)
        std::snprintf (text, sizeof (text), "%02d:%02d:%02d.%02d", hours, minutes, seconds, hundredths);
    else
        std::snprintf (text, sizeof (text), "%02d:%02d:%02d", hours, minutes, seconds);

    if (clockLabel.getText() != text)
        clockLabel.setText (text, juce::dontSendNotification);
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    const auto logo = juce::ImageCache::getFromMemory (BinaryData::VYKlogo_png, BinaryData::VYKlogo_pngSize);
    g.drawImageAt (logo, getWidth() - 70, getHeight() - 70);
}

void MainComponent::resized()
{
    const auto centreX = getWidth() * 0.5;
    const auto centreY = getHeight() * 0.5;

    smpteButton.setBounds ((int) (centreX - 100), 25, 50, 35);
    midiButton.setBounds ((int) (centreX - 49), 25, 48, 35);
    artNetButton.setBounds ((int) centreX, 25, 50, 35);
    settingsButton->setBounds ((int) (centreX + 51), 25, 49, 35);
    clockLabel.setBounds ((int) (centreX - 150), (int) (centreY - 25), 300, 50);
    settingsComponent.setBounds ((int) (centreX - 100), 60, 200, 70);
    fpsLabel.setBounds ((int) (centreX - 50), 180, 100, 20);
}
