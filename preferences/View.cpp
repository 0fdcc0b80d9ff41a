/*
 * Places the View page's caption and its two clock-mode buttons at fixed positions, joined into
 * one segmented pair that takes its look from `ButtonLook` and the page's own look-and-feel.
 */
#include "View.h"
#include "ButtonLook.h"

//==============================================================================
View::View()
{
    addAndMakeVisible (clockModeLabel);
    clockModeLabel.setJustificationType (juce::Justification::centredTop);
    clockModeLabel.setEditable (false, false, false);
    clockModeLabel.setText ("Clock Mode", juce::dontSendNotification);

    hhmmssmsButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    ButtonLook::apply (hhmmssmsButton, iosLookAndFeel);
    addAndMakeVisible (hhmmssmsButton);

    hhmmssButton.setConnectedEdges (juce::Button::ConnectedOnLeft);
    ButtonLook::apply (hhmmssButton, iosLookAndFeel);
    addAndMakeVisible (hhmmssButton);
}

//==============================================================================
void View::paint (juce::Graphics&) {}

void View::resized()
{
    clockModeLabel.setBounds (60, 26, 100, 16);
    hhmmssmsButton.setBounds (180, 20, 100, 30);
    // Starts at 281, one pixel past the first button's right edge at 180 + 100, so the joined
    // edges meet without overlapping.
    hhmmssButton.setBounds (281, 20, 100, 30);
}
