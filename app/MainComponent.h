#pragma once

#include <array>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "IosLookAndFeel.h"
#include "PreferencesWindow.h"
#include "Roller.h"
#include "SettingsComponent.h"
#include "StateFileWriter.h"

/** Format of the clock text, held as a plain int (it is saved as one). */
namespace ClockMode
{
    enum
    {
        hhmmssms = 0,
        hhmmss   = 1
    };
}

/** Whether the clock stands or runs; every value but freeRunning counts as frozen. */
namespace DisplayState
{
    enum
    {
        frozen      = 1,
        freeRunning = 2
    };
}

//==============================================================================
/** The clock window's content: the clock, its frame rate, the source buttons and
    the main loop, a 1 ms timer that drives the chaser and lets the display run
    on its own at 30 counts a second while the source is locked.
*/
class MainComponent  : public juce::Component,
                       public juce::Button::Listener,
                       public juce::Timer,
                       public juce::Label::Listener,
                       public juce::ApplicationCommandTarget,
                       private juce::MenuBarModel,
                       public juce::ChangeListener
{
public:
    /** The program's one command. */
    enum CommandIDs
    {
        showPreferences = 1
    };

    MainComponent();
    ~MainComponent() override;

    //==============================================================================
    /** The "Options" menu, for a window that shows it in a menu bar of its own. */
    juce::MenuBarModel* getMenuBarModel() noexcept              { return this; }

    /** The command's key, Command+P (Ctrl+P on Linux), for a window to listen with. */
    juce::KeyListener* getKeyMappings() const noexcept          { return commandManager.getKeyMappings(); }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Applies an edited pre-roll or post-roll field. */
    void labelTextChanged (juce::Label*) override;

    /** One pass of the main loop. */
    void timerCallback() override;

    //==============================================================================
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int, int) override {}
    void menuBarActivated (bool) override {}

    //==============================================================================
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;

    /** Shows the preferences window centred on the clock, or hides it when it is visible. */
    bool perform (const juce::ApplicationCommandTarget::InvocationInfo&) override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override     { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>&) override;

    //==============================================================================
    /** Rebuilds the LTC channel list when the audio device changes. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** The View page's clock-mode buttons, the source buttons and the settings button. */
    void buttonClicked (juce::Button*) override;

    /** Writes the display's count into the clock label when it changed. */
    void updateClock();

    /** Hands the state and the device setup over to be written, and returns once both are
        on disk. Makes no call to the window system, so it may run when the display is lost.
    */
    void saveNow();

private:
    friend struct MainComponentTestAccess;

    static constexpr int clockWidth = 350, clockHeight = 322;

    /** Where the clock is drawn: the whole component at the clock's own size, else its middle. */
    juce::Rectangle<int> getClockArea() const;

    /** The display's free-running step, 30 counts a second: one count per call, or the
        counts due at once when the time base has fallen far behind. */
    void stepDisplay (juce::uint32 now);

    /** Whether the loop stood still since the last tick for longer than the chaser can
        vouch for the source: the post-roll, or the catch-up limit when that is longer. */
    bool stoodStillSince (juce::uint32 now) const;

    /** Drops the lock and any pre-roll, and stops the display: the source is read anew. */
    void forgetTheLock();

    /** Creates the data folders and opens the audio device from the saved setup. */
    void initializeFolders();

    /** Loads the saved state, when there is one, into the members it belongs to. */
    void openState();

    /** Hands the live values over to be written to the state file. */
    void saveState();

    /** The state, and the device setup when it changed since it was last handed over. */
    void autosave();

    /** Hands the device manager's setup over to be written, when it has one. */
    void saveDeviceSetup (bool evenWhenUnchanged);

    /** Stops the display: the clock stands, drawn in the standing colour. */
    void showFrozen();

    /** Stands the clock, drawn so at once, as the Audio page is about to close or change the
        audio device: a close can keep the message thread waiting for many seconds (a JACK
        server that has stopped answering), and the window must not show a time as live
        meanwhile. */
    void standForTheDeviceChange();

    /** Shows the source's rate under the clock, followed by "FPS". */
    void showFrameRate (int fps);

    void setUpPreferences();
    void showLoadedClockMode();
    void setUpMenuAndCommand();
    void setUpLabels();
    void setUpSourceButtons();
    void setUpRollFields();
    void setUpSettingsButton();

    //==============================================================================
    /** Hands the address chosen in the IP list to the Art-Net receiver. */
    void ipReceiveChanged();

    /** Rebuilds the MIDI list from the current inputs, keeping the selection by name. */
    void refreshMidi();

    /** Notes whether the MIDI inputs differ from the MIDI list; the next poll rebuilds it. */
    void checkForMidiRefresh();

    void togglePreferences();
    bool chooseClockMode (juce::Button*);

    /** The source buttons, indexed by the input mode that each selects. */
    std::array<juce::TextButton*, 3> sourceButtons() noexcept;

    /** The source's button, or nullptr for a mode that has none. */
    juce::TextButton* sourceButton (int source);
    void selectSavedMidiInput();
    void selectSavedAddress();
    void applySavedSource();
    void switchSourceOn (int source);
    void switchSourceOff (int source);
    void showListOf (int source);
    void showSettings (bool shown);
    void fillChannelList();
    void applyChannelChoice();
    void applyMidiChoice();
    void showRollValues();

    //==============================================================================
    // The destructor takes the preferences window down first, explicitly, while the device
    // manager that its Audio page unregisters from still exists; the device manager then
    // outlives every later member that refers to it, the look-and-feel the buttons that
    // use it, and the command manager the menu that watches it. The writer goes last: it
    // finishes the saves that the destructor hands it before it stops.
    StateFileWriter stateWriter;                            // writes the state files off the message thread
    std::unique_ptr<PreferencesWindow> preferencesWindow;   // kept for the program's life, shown and hidden
    bool midiRefreshPending = false;                        // the MIDI inputs differ from the MIDI list
    int midiTick = 0;                                       // ticks since the last poll of the MIDI inputs
    juce::String loadedIpReceive;                           // the Art-Net bind address from the state file
    juce::AudioDeviceManager deviceManager;                 // the one device manager: LTC input, device setup
    IosLookAndFeel iosLookAndFeel;                          // the look of the four buttons
    juce::ApplicationCommandManager commandManager;         // the command, its key and the menu's link to it
    int displayState = DisplayState::frozen;                // whether the clock stands or runs
    int inputMode = InputMode::ltc;                         // the selected source
    juce::Label clockLabel;                                 // the clock
    int prefInputChannel = 0;                               // the chosen index in the LTC channel list
    juce::TextButton smpteButton, midiButton, artNetButton; // the source buttons: LTC, MTC, Art-Net
    int autosaveTick = 0;                                   // ticks since the last autosave
    juce::MemoryBlock lastDeviceSetup;                      // the device setup last handed to the writer
    juce::Image settingsSelectedImage, settingsUnselectedImage; // the settings button while on, while off
    std::unique_ptr<juce::DrawableButton> settingsButton;   // shows and hides the settings strip
    SettingsComponent settingsComponent;                    // the strip: the input lists and the roll fields
    std::unique_ptr<Roller> roller;                         // the chaser and its three receivers
    int loadedPreRoll = 10;                                 // pre-roll from the state file, in tenths of a second
    int loadedPostRoll = 10;                                // post-roll from the state file, in tenths of a second
    FrameCount displayCount = 0;                            // the count that the clock shows
    int lastRenderedCount = 0;                              // the count last written into the clock label
    juce::uint32 timeBase = 0;                              // reference time of the next free-running step
    juce::uint32 lastTick = 0;                              // when the last tick ran
    juce::uint8 stepPhase = 0;                              // place 0, 1 or 2 in the cadence of 33, 33 and 34 ms
    juce::String prefMidi;                                  // the name of the chosen MIDI input
    int clockMode = ClockMode::hhmmssms;                    // the clock text's format
    juce::Label fpsLabel;                                   // the source's frame rate, under the clock

    // The MIDI inputs as the poll sees them: the system's, unless a test lists its own.
    juce::Array<juce::MidiDeviceInfo> (*listMidiInputs)() = juce::MidiInput::getAvailableDevices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
