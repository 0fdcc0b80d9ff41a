/*
 * Wraps the Preferences pages in a top-level window that owns them through its `preferences`
 * member and shows them without owning them. The window is fixed at 600 by 400, and closing it
 * only hides it. `fixedSize` is handed the size right after `setSize`, and a screen change reaches
 * the base class before `fixedSize` reacts to it.
 */
#include "PreferencesWindow.h"
#include "Palette.h"

//==============================================================================
PreferencesWindow::PreferencesWindow (const juce::String& title, juce::Colour backgroundColour, int buttonsToShow,
                                      juce::AudioDeviceManager& deviceManager)
    : DocumentWindow (title, backgroundColour, buttonsToShow, true),
      preferences (std::make_unique<Preferences> (deviceManager))
{
    // The window shows the content but does not own it: the member deletes it, once.
    setContentNonOwned (preferences.get(), false);
    setSize (600, 400);
    // `keepAt` is passed the size that was just set, so it has to come after `setSize`.
    fixedSize.keepAt (getWidth(), getHeight());
}

//==============================================================================
void PreferencesWindow::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

void PreferencesWindow::resized()
{
    // There may be no content yet; when there is, it is stretched over the window's whole local
    // bounds.
    if (auto* content = getContentComponent())
        content->setBounds (getLocalBounds());
}

void PreferencesWindow::parentSizeChanged()
{
    DocumentWindow::parentSizeChanged();
    fixedSize.screenChanged();
}

void PreferencesWindow::closeButtonPressed()
{
    setVisible (false);
}
