/*
 * Lays out the preferences window: two tabs stacked in a 100-pixel column on the left, and the
 * Audio and View pages sharing the area to their right. Both pages are children from the start,
 * but only the lit tab's page is visible. buttonClicked swaps which page shows, and only when
 * ButtonLook::keepOneLit returns true.
 */
#include "Preferences.h"
#include "ButtonLook.h"

namespace
{
    constexpr int tabWidth = 100;
}

//==============================================================================
Preferences::Preferences (juce::AudioDeviceManager& deviceManager)
{
    audioSetup = std::make_unique<AudioSetup> (deviceManager);
    addAndMakeVisible (*audioSetup);
    // Added hidden, since the Audio tab is lit first.
    addChildComponent (view);

    setUpTab (audioButton, true);
    setUpTab (viewButton, false);

    setSize (600, 400);
}

void Preferences::setUpTab (juce::TextButton& tab, bool lit)
{
    tab.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    ButtonLook::apply (tab, iosLookAndFeel);
    tab.setToggleState (lit, juce::dontSendNotification);
    addAndMakeVisible (tab);
    tab.addListener (this);
}

//==============================================================================
void Preferences::paint (juce::Graphics&) {}

void Preferences::resized()
{
    const auto pageArea = getLocalBounds().withTrimmedLeft (tabWidth);
    audioSetup->setBounds (pageArea);
    view.setBounds (pageArea);

    audioButton.setBounds (0, 0, tabWidth, 29);
    // The tabs are 29 pixels tall on a 30-pixel pitch, which leaves a one-pixel gap between them.
    viewButton.setBounds (0, 30, tabWidth, 29);
}

void Preferences::buttonClicked (juce::Button* button)
{
    auto* other = button == &audioButton ? &viewButton
                : button == &viewButton  ? &audioButton
                                         : nullptr;

    if (other == nullptr || ! ButtonLook::keepOneLit (*button, *other))
        return;

    audioSetup->setVisible (button == &audioButton);
    view.setVisible (button == &viewButton);
}
