/*
 * Builds the Audio preferences page. It first recolours the process-wide default look-and-feel,
 * then places the device selector in a viewport that scrolls vertically. resized keeps the
 * selector as wide as the page and as tall as its content, so only vertical scrolling is ever
 * needed.
 */
#include "AudioSetup.h"
#include "Palette.h"

namespace
{
    const juce::Colour controlFace (0xff393939);
    constexpr int scrollBarThickness = 12;
}

//==============================================================================
AudioSetup::AudioSetup (juce::AudioDeviceManager& deviceManagerToUse)
{
    // Runs before the selector exists, so the selector's controls are created under the recoloured
    // scheme.
    recolourDefaultLookAndFeel();

    // Input channels only: no outputs, no MIDI, channels one by one, nothing hidden.
    selector = std::make_unique<VykAudioDeviceSelectorComponent> (deviceManagerToUse, 0, 256, 0, 0,
                                                                  false, false, false, false);
    // With false, the viewport does not delete the selector; the unique_ptr owns it.
    viewport.setViewedComponent (selector.get(), false);
    // A vertical scroll bar appears when the content is taller than the page; a horizontal one
    // never does.
    viewport.setScrollBarsShown (true, false, false, false);
    addAndMakeVisible (viewport);
    viewport.setScrollBarThickness (scrollBarThickness);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colours::silver);
}

void AudioSetup::recolourDefaultLookAndFeel()
{
    // With no parent and no look-and-feel of its own, the page sees JUCE's default one.
    auto& defaultLookAndFeel = getLookAndFeel();

    // Face and outline take the same colour, so the combo boxes show no separate border.
    defaultLookAndFeel.setColour (juce::ComboBox::backgroundColourId, controlFace);
    defaultLookAndFeel.setColour (juce::ComboBox::outlineColourId, controlFace);
    defaultLookAndFeel.setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (33, 33, 33));
    defaultLookAndFeel.setColour (juce::Slider::thumbColourId, Palette::lit);
    defaultLookAndFeel.setColour (juce::ListBox::backgroundColourId, Palette::background);
    defaultLookAndFeel.setColour (juce::ScrollBar::thumbColourId, juce::Colours::silver);
    defaultLookAndFeel.setColour (juce::PopupMenu::textColourId, juce::Colours::white);
    defaultLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, controlFace);
    defaultLookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::buttonFace);
    defaultLookAndFeel.setColour (juce::TextButton::buttonOnColourId, controlFace);
    defaultLookAndFeel.setColour (juce::TextButton::buttonColourId, controlFace);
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
