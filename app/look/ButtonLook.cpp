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
