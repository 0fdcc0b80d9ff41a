#include "MainComponent.h"
#include "BinaryData.h"
#include "ButtonLook.h"
#include "NativeTitleBar.h"
#include "PaintNow.h"
#include "Palette.h"
#include "ScreenPlace.h"
#include "StateFiles.h"
#include <charconv>
#include <optional>

namespace
{
    constexpr int ticksBetweenMidiPolls = 250;  // ticks that pass between two polls of the MIDI inputs
    constexpr int ticksBetweenAutosaves = 1000; // ticks that pass between two saves of the state

    // A time base this far behind catches up one count per tick (6 counts in about 7 ms, less
    // than a frame of the screen); one further behind takes every step due at once.
    constexpr juce::int32 catchUpLimitMs = 200;

    juce::Image loadPicture (const char* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size);
    }

    /** Texts are formatted on the stack and compared first, so a tick allocates nothing
        while a label's text stays, as it does at a standing count of 0. */
    void showText (juce::Label& label, const char* text)
    {
        if (label.getText() != text)
            label.setText (text, juce::dontSendNotification);
    }

    /** A tenths value as the fields show it: seconds with one decimal, a full stop as point. */
    juce::String tenthsAsSeconds (int tenths)
    {
        return juce::String ((double) tenths / 10.0, 1);
    }

    /** The number that the text begins with, after white space, whatever the user's locale:
        an optional sign, digits with an optional fraction and exponent. The rest is ignored. */
    std::optional<double> parseLeadingNumber (const juce::String& text)
    {
        const auto utf8 = text.toStdString();
        auto* start = utf8.c_str();
        auto* end = start + utf8.size();

        while (start < end && std::isspace ((unsigned char) *start))
            ++start;

        const bool negative = start < end && *start == '-';

        if (start < end && (*start == '+' || *start == '-'))
            ++start;

        if (start < end && (*start == '+' || *start == '-'))
            return {};

        double value = 0.0;
        const auto [rest, error] = std::from_chars (start, end, value, std::chars_format::general);

        if (error != std::errc() || rest == start)
            return {};

        return negative ? -value : value;
    }
}

//==============================================================================
MainComponent::MainComponent()
    : settingsSelectedImage (loadPicture (BinaryData::settingsSelected_png, BinaryData::settingsSelected_pngSize)),
      settingsUnselectedImage (loadPicture (BinaryData::settingsUnselected_png, BinaryData::settingsUnselected_pngSize))
{
    initializeFolders();
    juce::Desktop::setScreenSaverEnabled (false);
    setUpPreferences();
    openState();
    showLoadedClockMode();

    // Hidden until the settings button opens it.
    addAndMakeVisible (settingsComponent);
    settingsComponent.setVisible (false);

    setUpLabels();
    setUpSourceButtons();
    setUpRollFields();
    setUpSettingsButton();

    settingsComponent.ipCombo.onChange = [this] { ipReceiveChanged(); };
    settingsComponent.midiCombo.onChange = [this] { applyMidiChoice(); };
    selectSavedMidiInput();

    roller = std::make_unique<Roller> (deviceManager);

    // Replaces the Roller's own default, even with an empty address; bound only for Art-Net.
    roller->artReceiver.ipReceive = loadedIpReceive;
    selectSavedAddress();
    applySavedSource();

    roller->preRoll = loadedPreRoll;
    roller->postRoll = loadedPostRoll;
    showRollValues();

    if (deviceManager.getCurrentAudioDevice() != nullptr)
        fillChannelList();

    setUpMenuAndCommand();
    deviceManager.addChangeListener (this);

    timeBase = juce::Time::getMillisecondCounter();
    lastTick = timeBase;
    startTimerHz (1000);

    setSize (clockWidth, clockHeight);

    clockLabel.toBack();
    fpsLabel.toBack();
}

MainComponent::~MainComponent()
{
    // From here on the audio thread no longer calls the decoder.
    deviceManager.removeAudioCallback (&roller->ltcReceiver);
    deviceManager.removeChangeListener (this);

   #if JUCE_MAC
    juce::MenuBarModel::setMacMainMenu (nullptr);
   #endif
    // The menu would otherwise unregister from the command manager after that has gone.
    setApplicationCommandManagerToWatch (nullptr);

    // The key mappings belong to the command manager, which goes after this body.
    commandManager.setFirstCommandTarget (nullptr);
    preferencesWindow->removeKeyListener (commandManager.getKeyMappings());
    removeKeyListener (commandManager.getKeyMappings());

    // Both files are on disk before the device closes: should closing it go wrong (its JACK
    // server ending meanwhile, at a logout), nothing is lost.
    saveNow();
    deviceManager.closeAudioDevice();

    // Its Audio page unregisters from the device manager as it goes.
    preferencesWindow = nullptr;

    // Allowed again while JUCE's window system still exists: left off, the desktop's own
    // teardown would build the window system anew during static destruction, and leak it.
    juce::Desktop::setScreenSaverEnabled (true);
}

//==============================================================================
void MainComponent::initializeFolders()
{
    StateFiles::createDataFolders();
    StateFiles::removeLeftoverTemporaryFiles();

    juce::RuntimePermissions::request (juce::RuntimePermissions::recordAudio, [this] (bool granted)
    {
        const auto savedSetup = StateFiles::loadDocument (StateFiles::deviceSetupFile(), "DEVICESETUP");
        deviceManager.initialise (granted ? 256 : 0, 0, savedSetup.get(), true, {}, nullptr);
    });
}

void MainComponent::openState()
{
    const auto state = StateFiles::loadDocument (StateFiles::stateFile(), "Config");

    if (state == nullptr)
        return;

    loadedIpReceive  = state->getStringAttribute ("network");
    prefMidi         = state->getStringAttribute ("prefmidi");
    inputMode        = state->getIntAttribute ("inputmode");
    prefInputChannel = state->getIntAttribute ("prefinputchannel");
    loadedPreRoll    = state->getIntAttribute ("preroll");
    loadedPostRoll   = state->getIntAttribute ("afterroll");
    clockMode        = state->getIntAttribute ("clock");
}

void MainComponent::autosave()
{
    saveState();
    saveDeviceSetup (false);
}

void MainComponent::saveNow()
{
    saveDeviceSetup (true);
    saveState();
    stateWriter.waitUntilWritten();
}

void MainComponent::saveDeviceSetup (bool evenWhenUnchanged)
{
    // Only a setup that was restored or chosen is written; an earlier file stays otherwise.
    const auto setup = deviceManager.createStateXml();

    if (setup == nullptr)
        return;

    auto bytes = StateFiles::documentBytes (*setup);

    // A setup counts as written once it is on disk: after a failed write (a full disk, say)
    // the next autosave tries again, as it does with the state.
    if (! evenWhenUnchanged && bytes == lastDeviceSetup && ! stateWriter.lastWriteFailed (StateFiles::deviceSetupFile))
        return;

    lastDeviceSetup = bytes;
    stateWriter.write (StateFiles::deviceSetupFile, std::move (bytes));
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

    stateWriter.write (StateFiles::stateFile, StateFiles::documentBytes (state));
}

void MainComponent::setUpPreferences()
{
    preferencesWindow = std::make_unique<PreferencesWindow> ("Preferences", Palette::background,
                                                             juce::DocumentWindow::closeButton, deviceManager);

    switchToNativeTitleBar (*preferencesWindow);

    auto& view = preferencesWindow->preferences->view;
    view.hhmmssmsButton.addListener (this);
    view.hhmmssButton.addListener (this);

    if (auto& selector = preferencesWindow->preferences->audioSetup->selector)
        selector->onDeviceAboutToChange = [this] { standForTheDeviceChange(); };
}

void MainComponent::showLoadedClockMode()
{
    auto& view = preferencesWindow->preferences->view;
    view.hhmmssmsButton.setToggleState (clockMode == ClockMode::hhmmssms, juce::dontSendNotification);
    view.hhmmssButton.setToggleState (clockMode != ClockMode::hhmmssms, juce::dontSendNotification);
}

void MainComponent::setUpMenuAndCommand()
{
    // Elsewhere the window that holds this component shows the menu in a bar of its own.
   #if JUCE_MAC
    juce::MenuBarModel::setMacMainMenu (this, nullptr, {});
   #endif
    setApplicationCommandManagerToWatch (&commandManager);
    commandManager.registerAllCommandsForTarget (this);
    addKeyListener (commandManager.getKeyMappings());

    // Shown, the preferences window has the focus and covers the clock: it hears the key
    // too, and the command finds this component from there, where no parent leads to it.
    preferencesWindow->addKeyListener (commandManager.getKeyMappings());
    commandManager.setFirstCommandTarget (this);
}

void MainComponent::setUpLabels()
{
    clockLabel.setText ("00:00:00:00", juce::dontSendNotification);
    clockLabel.setColour (juce::Label::textColourId, Palette::standing);
    clockLabel.setJustificationType (juce::Justification::centred);
    clockLabel.setFont (juce::Font (50.0f, juce::Font::bold));
    addAndMakeVisible (clockLabel);

    fpsLabel.setJustificationType (juce::Justification::centred);
    fpsLabel.setColour (juce::Label::textColourId, juce::Colour (100, 100, 100));
    addAndMakeVisible (fpsLabel);
}

void MainComponent::setUpSourceButtons()
{
    smpteButton.setButtonText ("SMPTE");
    smpteButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    midiButton.setButtonText ("MIDI");
    midiButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    artNetButton.setButtonText ("Art-Net");
    artNetButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);

    for (auto* button : sourceButtons())
    {
        ButtonLook::apply (*button, iosLookAndFeel);
        addAndMakeVisible (button);
        button->addListener (this);
    }
}

void MainComponent::setUpRollFields()
{
    for (auto* field : { &settingsComponent.postRollValue, &settingsComponent.preRollValue })
    {
        field->addListener (this);
        field->setKeyboardType (juce::TextInputTarget::numericKeyboard);
    }
}

void MainComponent::setUpSettingsButton()
{
    settingsButton = std::make_unique<juce::DrawableButton> ("settings", juce::DrawableButton::ImageOnButtonBackground);
    juce::DrawableImage unselected, selected;
    unselected.setImage (settingsUnselectedImage);
    selected.setImage (settingsSelectedImage);
    settingsButton->setImages (&unselected, &unselected, &unselected, nullptr,
                               &selected, &selected, &selected, nullptr);
    settingsButton->setButtonText ({});
    settingsButton->setConnectedEdges (juce::Button::ConnectedOnLeft);
    ButtonLook::apply (*settingsButton, iosLookAndFeel);
    addAndMakeVisible (*settingsButton);
    settingsButton->addListener (this);
}

//==============================================================================
void MainComponent::timerCallback()
{
    const auto tickTime = juce::Time::getMillisecondCounter();

    if (stoodStillSince (tickTime))
        forgetTheLock();

    lastTick = tickTime;

    if (midiTick++ >= ticksBetweenMidiPolls)
    {
        midiTick = 0;

        if (midiRefreshPending)
            refreshMidi();
        else
            checkForMidiRefresh();
    }

    if (displayState == DisplayState::freeRunning)
    {
        if (roller->locked)
        {
            if (roller->lockEvent)
            {
                // The lock position is the source's time now: the steps go on from here.
                roller->lockEvent = false;
                displayCount = roller->lastFrame;
                timeBase = juce::Time::getMillisecondCounter();
            }

            showFrameRate (roller->getFps());
        }
        else
        {
            showFrozen();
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
            clockLabel.setColour (juce::Label::textColourId, Palette::lit);
            displayState = DisplayState::freeRunning;
            timeBase = juce::Time::getMillisecondCounter();
        }

        roller->update (-1);
    }

    if (autosaveTick == ticksBetweenAutosaves)
    {
        autosaveTick = 0;
        autosave();
    }
    else
        ++autosaveTick;

    updateClock();
}

bool MainComponent::stoodStillSince (juce::uint32 now) const
{
    // As long as the post-roll, the source may have fallen silent or jumped unseen meanwhile.
    const auto limit = juce::jmax ((juce::int64) catchUpLimitMs, (juce::int64) roller->postRoll * 100);
    return (juce::int64) (juce::int32) (juce::uint32) (now - lastTick) > limit;
}

void MainComponent::forgetTheLock()
{
    // Datagrams queued meanwhile are read in batches whose counts jump, so the next lock
    // comes from frames read anew, after a full pre-roll.
    roller->locked = false;
    roller->preRolling = false;
    roller->lockEvent = false;

    if (displayState == DisplayState::freeRunning)
    {
        showFrozen();
        fpsLabel.setText ({}, juce::dontSendNotification);
    }
}

void MainComponent::showFrozen()
{
    clockLabel.setColour (juce::Label::textColourId, Palette::standing);
    displayState = DisplayState::frozen;
}

void MainComponent::standForTheDeviceChange()
{
    if (roller == nullptr || displayState != DisplayState::freeRunning)
        return;

    forgetTheLock();
    paintNow (*this);
}

void MainComponent::showFrameRate (int fps)
{
    char text[16];
    std::snprintf (text, sizeof (text), "%dFPS", fps);
    showText (fpsLabel, text);
}

void MainComponent::stepDisplay (juce::uint32 now)
{
    // Signed: right after a step the time base may lie a few ms ahead of the counter.
    const auto elapsed = [this, now] { return (juce::int32) (juce::uint32) (now - timeBase); };

    if (elapsed() <= 30)
        return;

    const auto farBehind = elapsed() > catchUpLimitMs;

    do
    {
        timeBase += stepPhase == 2 ? 34u : 33u;
        stepPhase = (juce::uint8) ((stepPhase + 1) % 3);
        ++displayCount;
    }
    while (farBehind && elapsed() > 30);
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

    char text[32];

    if (clockMode == ClockMode::hhmmssms)
        std::snprintf (text, sizeof (text), "%02d:%02d:%02d.%02d", hours, minutes, seconds, hundredths);
    else
        std::snprintf (text, sizeof (text), "%02d:%02d:%02d", hours, minutes, seconds);

    showText (clockLabel, text);
}

//==============================================================================
void MainComponent::selectSavedMidiInput()
{
    auto& list = settingsComponent.midiCombo;
    bool found = false;

    // Every equal entry in turn, so that the last of them ends selected.
    for (int i = 0; i < list.getNumItems(); ++i)
    {
        if (list.getItemText (i) == prefMidi)
        {
            list.setSelectedItemIndex (i, juce::sendNotificationAsync);
            found = true;
        }
    }

    if (! found)
        list.setSelectedItemIndex (0, juce::sendNotificationAsync);
}

void MainComponent::selectSavedAddress()
{
    auto& list = settingsComponent.ipCombo;

    // Otherwise the list keeps the first address that it selected itself.
    for (int i = 0; i < list.getNumItems(); ++i)
    {
        if (list.getItemText (i) == roller->artReceiver.ipReceive)
        {
            list.setSelectedItemIndex (i, juce::sendNotificationAsync);
            return;
        }
    }
}

void MainComponent::applySavedSource()
{
    auto* button = sourceButton (inputMode);

    if (button == nullptr)
        return;

    button->setToggleState (true, juce::dontSendNotification);
    roller->inputMode = inputMode;
    showListOf (inputMode);

    if (inputMode == InputMode::artNet)
        roller->artReceiver.receiveState (true);
}

std::array<juce::TextButton*, 3> MainComponent::sourceButtons() noexcept
{
    return { &smpteButton, &midiButton, &artNetButton };
}

juce::TextButton* MainComponent::sourceButton (int source)
{
    const auto buttons = sourceButtons();
    return juce::isPositiveAndBelow (source, (int) buttons.size()) ? buttons[(size_t) source] : nullptr;
}

//==============================================================================
juce::StringArray MainComponent::getMenuBarNames()
{
    return { "Options" };
}

juce::PopupMenu MainComponent::getMenuForIndex (int, const juce::String& menuName)
{
    juce::PopupMenu menu;

    if (menuName == "Options")
        menu.addCommandItem (&commandManager, showPreferences);

    return menu;
}

void MainComponent::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.add (showPreferences);
}

void MainComponent::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& info)
{
    if (commandID != showPreferences)
        return;

    info.setInfo ("Preferences", "Preferences", "Menu", 0);
    info.addDefaultKeypress ('p', juce::ModifierKeys::commandModifier);
}

bool MainComponent::perform (const juce::ApplicationCommandTarget::InvocationInfo& info)
{
    if (info.commandID != showPreferences)
        return false;

    togglePreferences();
    return true;
}

void MainComponent::togglePreferences()
{
    if (preferencesWindow->isVisible())
    {
        preferencesWindow->setVisible (false);
        return;
    }

    // Placed anew at every showing, on wherever the clock window is now.
    const auto origin = getScreenPosition();
    ScreenPlace::centreWithinWorkArea (*preferencesWindow, { (int) (origin.x + getWidth() * 0.5), (int) (origin.y + getHeight() * 0.5) });
    preferencesWindow->setVisible (true);
}

/** The clock-mode pair: exactly one is lit, and it names the clock mode. False for any other button. */
bool MainComponent::chooseClockMode (juce::Button* button)
{
    auto& view = preferencesWindow->preferences->view;
    auto* other = button == &view.hhmmssmsButton ? &view.hhmmssButton
                : button == &view.hhmmssButton   ? &view.hhmmssmsButton
                                                 : nullptr;

    if (other == nullptr)
        return false;

    if (ButtonLook::keepOneLit (*button, *other))
        clockMode = button == &view.hhmmssmsButton ? ClockMode::hhmmssms : ClockMode::hhmmss;

    return true;
}

//==============================================================================
void MainComponent::buttonClicked (juce::Button* button)
{
    if (chooseClockMode (button))
        return;

    if (button == settingsButton.get())
    {
        showSettings (button->getToggleState());
        return;
    }

    const auto buttons = sourceButtons();

    for (int source = 0; source < (int) buttons.size(); ++source)
    {
        if (button == buttons[(size_t) source])
        {
            if (button->getToggleState())
                switchSourceOn (source);
            else
                switchSourceOff (source);
        }
    }
}

void MainComponent::switchSourceOn (int source)
{
    inputMode = source;

    for (auto* other : sourceButtons())
        if (other != sourceButton (source))
            other->setToggleState (false, juce::dontSendNotification);

    showListOf (source);
    roller->inputMode = source;

    if (source == InputMode::mtc)
        roller->mtcReceiver.switchDevice (settingsComponent.midiCombo.getSelectedItemIndex());

    roller->artReceiver.receiveState (source == InputMode::artNet);
}

void MainComponent::switchSourceOff (int source)
{
    inputMode = InputMode::none;
    roller->inputMode = InputMode::none;
    roller->preRolling = false;
    roller->locked = false;
    showFrozen();

    if (source == InputMode::artNet)
        roller->artReceiver.receiveState (false);
}

void MainComponent::showListOf (int source)
{
    settingsComponent.midiCombo.setVisible (source == InputMode::mtc);
    settingsComponent.ipCombo.setVisible (source == InputMode::artNet);
    settingsComponent.channelCombo.setVisible (source == InputMode::ltc);
}

void MainComponent::showSettings (bool shown)
{
    // While the strip hangs below the row, the row's two lower outer corners are square.
    settingsComponent.setVisible (shown);
    smpteButton.setConnectedEdges (juce::Button::ConnectedOnRight | (shown ? juce::Button::ConnectedOnBottom : 0));
    settingsButton->setConnectedEdges (juce::Button::ConnectedOnLeft | (shown ? juce::Button::ConnectedOnBottom : 0));

    const auto onColour = shown ? Palette::standing : Palette::lit;

    for (auto* button : sourceButtons())
        button->setColour (juce::TextButton::buttonOnColourId, onColour);
}

//==============================================================================
void MainComponent::labelTextChanged (juce::Label* label)
{
    auto& fields = settingsComponent;
    int* target = label == &fields.preRollValue  ? &roller->preRoll
                : label == &fields.postRollValue ? &roller->postRoll
                                                 : nullptr;

    if (target == nullptr)
        return;

    const auto seconds = parseLeadingNumber (label->getText (false));

    if (seconds.has_value() && *seconds > 0.099 && *seconds <= 10.0)
        *target = (int) (*seconds * 10.0);

    showRollValues();
}

void MainComponent::showRollValues()
{
    settingsComponent.preRollValue.setText (tenthsAsSeconds (roller->preRoll), juce::dontSendNotification);
    settingsComponent.postRollValue.setText (tenthsAsSeconds (roller->postRoll), juce::dontSendNotification);
}

//==============================================================================
void MainComponent::ipReceiveChanged()
{
    roller->artReceiver.setIpReceive (settingsComponent.ipCombo.getText());

    if (inputMode == InputMode::artNet)
        roller->artReceiver.receiveState (true);
}

void MainComponent::applyMidiChoice()
{
    auto& list = settingsComponent.midiCombo;

    if (inputMode == InputMode::mtc)
        roller->mtcReceiver.switchDevice (list.getSelectedItemIndex());

    prefMidi = list.getText();
}

void MainComponent::applyChannelChoice()
{
    prefInputChannel = settingsComponent.channelCombo.getSelectedItemIndex();
    roller->ltcReceiver.inputChannel = prefInputChannel;
}

void MainComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    settingsComponent.channelCombo.clear (juce::sendNotificationAsync);

    if (deviceManager.getCurrentAudioDevice() != nullptr)
        fillChannelList();
}

void MainComponent::fillChannelList()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    auto& list = settingsComponent.channelCombo;
    const auto names = device->getInputChannelNames();
    const auto active = device->getActiveInputChannels();

    // The item's index is the channel's index among the inputs that the callback receives.
    for (int i = 0; i < names.size(); ++i)
        if (active[i])
            list.addItem (names[i], i + 1);

    auto& decoderChannel = roller->ltcReceiver.inputChannel;

    // A negative channel, saved while the list was empty, would leave the decoder deaf for good.
    const auto channel = juce::jmax (0, prefInputChannel);

    if (channel < list.getNumItems())
        decoderChannel = channel;

    list.setSelectedItemIndex (decoderChannel.load(), juce::sendNotificationAsync);
    list.onChange = [this] { applyChannelChoice(); };
}

//==============================================================================
void MainComponent::checkForMidiRefresh()
{
    const auto inputs = listMidiInputs();
    const auto& list = settingsComponent.midiCombo;

    if (inputs.size() != list.getNumItems())
    {
        midiRefreshPending = true;
        return;
    }

    for (int i = 0; i < inputs.size(); ++i)
    {
        if (inputs.getReference (i).name != list.getItemText (i))
        {
            midiRefreshPending = true;
            return;
        }
    }
}

void MainComponent::refreshMidi()
{
    auto& list = settingsComponent.midiCombo;
    const auto previous = list.getText();
    midiRefreshPending = false;
    list.clear (juce::sendNotificationAsync);

    const auto inputs = listMidiInputs();
    int found = -1;

    for (int i = 0; i < inputs.size(); ++i)
    {
        list.addItem (inputs.getReference (i).name, i + 1);

        if (inputs.getReference (i).name == previous)
            found = i;
    }

    if (list.getNumItems() > 0 && found >= 0)
        list.setSelectedItemIndex (found, juce::sendNotificationAsync);
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    const auto logo = juce::ImageCache::getFromMemory (BinaryData::VYKlogo_png, BinaryData::VYKlogo_pngSize);
    const auto clock = getClockArea();
    g.drawImageAt (logo, clock.getRight() - 70, clock.getBottom() - 70);
}

// A window manager that insists on another size (a tiling one) gets the clock at its own size
// in the middle.
juce::Rectangle<int> MainComponent::getClockArea() const
{
    return getLocalBounds().withSizeKeepingCentre (clockWidth, clockHeight);
}

void MainComponent::resized()
{
    const auto clock = getClockArea();
    const auto centreX = clock.getCentreX();
    const auto centreY = clock.getCentreY();
    const auto top = clock.getY();

    smpteButton.setBounds (centreX - 100, top + 25, 50, 35);
    midiButton.setBounds (centreX - 49, top + 25, 48, 35);
    artNetButton.setBounds (centreX, top + 25, 50, 35);
    settingsButton->setBounds (centreX + 51, top + 25, 49, 35);
    clockLabel.setBounds (centreX - 150, centreY - 25, 300, 50);
    settingsComponent.setBounds (centreX - 100, top + 60, 200, 70);
    fpsLabel.setBounds (centreX - 50, top + 180, 100, 20);
}
