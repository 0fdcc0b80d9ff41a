#include "MainComponent.h"
#include "BinaryData.h"

namespace
{
    constexpr int midiPollInterval = 250;   // the MIDI inputs are polled on every 251st tick
    constexpr int autosaveInterval = 1000;  // the state is saved on every 1001st tick

    juce::Image loadPicture (const char* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size);
    }
}

//==============================================================================
MainComponent::MainComponent()
    : settingsSelectedImage (loadPicture (BinaryData::settingsSelected_png, BinaryData::settingsSelected_pngSize)),
      settingsUnselectedImage (loadPicture (BinaryData::settingsUnselected_png, BinaryData::settingsUnselected_pngSize))
{
    juce::Desktop::setScreenSaverEnabled (false);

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
    deviceManager.removeAudioCallback (&roller->ltcReceiver);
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

            fpsLabel.setText (juce::String (roller->getFps()) + "FPS", juce::dontSendNotification);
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
        autosaveTick = 0;
    else
        ++autosaveTick;

    updateClock();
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

    const auto text = clockMode == ClockMode::hhmmssms
                        ? juce::String::formatted ("%02d:%02d:%02d.%02d", hours, minutes, seconds, hundredths)
                        : juce::String::formatted ("%02d:%02d:%02d", hours, minutes, seconds);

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
