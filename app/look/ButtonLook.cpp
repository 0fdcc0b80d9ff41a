/*
 * Sets up the program's toggle buttons to look and click alike, and keeps one of a pair lit after
 * a click has already flipped the clicked button.
 */
#include "ButtonLook.h"
#include "Palette.h"

void ButtonLook::apply (juce::Button& button, IosLookAndFeel& lookAndFeel)
{
    button.setClickingTogglesState (true);
    button.setWantsKeyboardFocus (false);
    button.setLookAndFeel (&lookAndFeel);
    button.setColour (juce::TextButton::buttonColourId, Palette::buttonFace);
    button.setColour (juce::TextButton::buttonOnColourId, Palette::lit);
    button.setColour (juce::TextButton::textColourOnId, Palette::background);
}

bool ButtonLook::keepOneLit (juce::Button& clicked, juce::Button& other)
{
    // Unlit after the click means it was lit before, so it is lit again without a notification,
    // and no listener hears of a change that did not stay.
    if (! clicked.getToggleState())
    {
        clicked.setToggleState (true, juce::dontSendNotification);
        return false;
    }

    other.setToggleState (false, juce::dontSendNotification);
    return true;
}
