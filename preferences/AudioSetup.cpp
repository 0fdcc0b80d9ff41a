#include "AudioSetup.h"
#include "Palette.h"

namespace
{
    const juce::Colour controlFace (0xff393939);
    constexpr int scrollBarThickness = 12;
}

//==============================================================================
AudioSetup::AudioSetup (juce::AudioDeviceManager& deviceManager)
{
    recolourDefaultLookAndFeel();

    // Input channels only: no outputs, no MIDI, channels one by one, nothing hidden.
    selector = std::make_unique<VykAudioDeviceSelectorComponent> (deviceManager, 0, 256, 0, 0,
                                                                  false, false, false, false);
    viewport.setViewedComponent (selector.get(), false);
    viewport.setScrollBarsShown (true, false, false, false);
    addAndMakeVisible (viewport);
    viewport.setScrollBarThickness (scrollBarThickness);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colours::silver);
}

void AudioSetup::recolourDefaultLookAndFeel()
{
    // With no parent and no look-and-feel of its own, the page sees JUCE's default one.
    auto& lookAndFeel = getLookAndFeel();

    lookAndFeel.setColour (juce::ComboBox::backgroundColourId, controlFace);
    lookAndFeel.setColour (juce::ComboBox::outlineColourId, controlFace);
    lookAndFeel.setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (33, 33, 33));
    lookAndFeel.setColour (juce::Slider::thumbColourId, Palette::lit);
    lookAndFeel.setColour (juce::ListBox::backgroundColourId, Palette::background);
    lookAndFeel.setColour (juce::ScrollBar::thumbColourId, juce::Colours::silver);
    lookAndFeel.setColour (juce::PopupMenu::textColourId, juce::Colours::white);
    lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, controlFace);
    lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::buttonFace);
    lookAndFeel.setColour (juce::TextButton::buttonOnColourId, controlFace);
    lookAndFeel.setColour (juce::TextButton::buttonColourId, controlFace);
}

//==============================================================================
void AudioSetup::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

void AudioSetup::resized()
{
    viewport.setBounds (getLocalBounds());

    // The selector then takes the height of its content; the viewport scrolls over it.
    selector->setBounds (0, 0, getWidth(), selector->getItemHeight());
}
