/*
 * Builds the settings strip's children, gives each the strip's own look-and-feel, and fills the
 * MIDI list from the current MIDI inputs and the IP list from the local addresses. All three input
 * lists are created hidden and given the same lower row, so the clock window shows one of them at
 * a time. The paint step draws a panel in the standing colour, split by faint lines that match the
 * layout.
 */
#include "SettingsComponent.h"
#include <juce_audio_devices/juce_audio_devices.h>
#include "Palette.h"

namespace
{
    constexpr int rowHeight = 35;
    constexpr int captionWidth = 70;
    constexpr int fieldX = 60;         // a field covers the right end of its caption
    constexpr int fieldY = 8;
    constexpr int fieldWidth = 50;
    constexpr int fieldHeight = 19;
}

//==============================================================================
SettingsComponent::SettingsComponent()
{
    // Text is drawn in the background colour so that it reads against the standing-coloured panel
    // that paint fills.
    iosLookAndFeel.setColour (juce::ComboBox::textColourId, Palette::background);
    iosLookAndFeel.setColour (juce::Label::textColourId, Palette::background);

    setUpCaption (preRollCaption, "Pre roll");
    setUpCaption (postRollCaption, "Post roll");
    setUpField (preRollValue);
    setUpField (postRollValue);

    midiCombo.clear (juce::sendNotificationAsync);

    const auto midiInputs = juce::MidiInput::getAvailableDevices();

    // Ids start at 1 because a ComboBox treats id 0 as nothing selected.
    for (int i = 0; i < midiInputs.size(); ++i)
        midiCombo.addItem (midiInputs[i].name, i + 1);

    setUpInputList (midiCombo);
    setUpInputList (channelCombo);

    // Posted now, delivered once the message loop runs and the clock window has set the handler.
    channelCombo.setSelectedId (1, juce::sendNotificationAsync);

    juce::Array<juce::IPAddress> addresses;
    juce::IPAddress::findAllAddresses (addresses, false);

    ipCombo.setLookAndFeel (&iosLookAndFeel);
    addAndMakeVisible (ipCombo);
    // Hidden until the clock window picks which list the current source shows.
    ipCombo.setVisible (false);

    for (int i = 0; i < addresses.size(); ++i)
        ipCombo.addItem (addresses.getReference (i).toString(), i + 1);

    ipCombo.setSelectedId (1, juce::sendNotificationAsync);
}

void SettingsComponent::setUpCaption (juce::Label& caption, const juce::String& text)
{
    caption.setText (text, juce::dontSendNotification);
    addAndMakeVisible (caption);
    caption.setLookAndFeel (&iosLookAndFeel);
}

void SettingsComponent::setUpField (juce::Label& field)
{
    field.setText ({}, juce::dontSendNotification);
    // Editing starts on a single click, and losing focus keeps the edit rather than discarding it.
    field.setEditable (true, false, false);
    addAndMakeVisible (field);
    field.setLookAndFeel (&iosLookAndFeel);

    // A new text editor is made each time editing starts, so its justification and look are set
    // again at every show.
    field.onEditorShow = [this, &field]
    {
        if (auto* editor = field.getCurrentTextEditor())
        {
            editor->setJustification (juce::Justification::centredLeft);
            editor->setLookAndFeel (&iosLookAndFeel);
        }
    };
}

void SettingsComponent::setUpInputList (juce::ComboBox& list)
{
    list.setLookAndFeel (&iosLookAndFeel);
    list.setTextWhenNothingSelected ("Select input");
    list.setTextWhenNoChoicesAvailable ("No inputs available");
    addAndMakeVisible (list);
    list.setVisible (false);
}

//==============================================================================
void SettingsComponent::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto corner = (float) iosLookAndFeel.cornerRadius;

    // Square on top, where the strip meets the button row; the bottom pixel row stays clear.
    juce::Path panel;
    panel.addRoundedRectangle (0.0f, 0.0f, (float) width, (float) (height - 1), corner, corner,
                               false, false, true, true);

    g.setColour (Palette::standing);
    g.fillPath (panel);

    g.setColour (Palette::background);
    g.setOpacity (0.3f);
    // With a strip 70 high, the line sits at y = 35, which is rowHeight, between the field row and
    // the list row. The vertical line runs only through the upper half, splitting pre-roll from
    // post-roll.
    g.drawHorizontalLine ((int) (height * 0.5), 0.0f, (float) width);
    g.drawVerticalLine ((int) (width * 0.5 - 1), 0.0f, (float) (height * 0.5));
}

void SettingsComponent::resized()
{
    const auto width = getWidth();
    const auto halfWidth = (int) (width * 0.5);
    // The second row spans y = 35 to 70. All three lists share it.
    const auto listArea = juce::Rectangle<int> (0, rowHeight, width, rowHeight);

    midiCombo.setBounds (listArea);
    channelCombo.setBounds (listArea);
    ipCombo.setBounds (listArea);
    preRollCaption.setBounds (0, 0, captionWidth, rowHeight);
    postRollCaption.setBounds (halfWidth, 0, captionWidth, rowHeight);
    preRollValue.setBounds (fieldX, fieldY, fieldWidth, fieldHeight);
    // With width 350 this places the field at x = 235. That mirrors the pre-roll field at 60 in
    // the right half, which starts at 175.
    postRollValue.setBounds ((int) (width * 0.5 + fieldX), fieldY, fieldWidth, fieldHeight);
}
