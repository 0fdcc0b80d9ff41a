/*
 * Gives tests read and write access to MainComponent's private members through static functions.
 * Each takes the component and returns a reference to one member, so a test can set the state the
 * component's handlers and timer read, then check what they left. Beyond saveState,
 * listMidiInputsWith and stepDisplay, which call into the component or replace its MIDI listing,
 * every function only hands back a reference.
 */
#pragma once

#include "MainComponent.h"

/** Reaches MainComponent's private state, as its own handlers and timer see it. */
struct MainComponentTestAccess
{
    static FrameCount& displayCount (MainComponent& c)  { return c.displayCount; }
    static int& clockMode (MainComponent& c)            { return c.clockMode; }
    static int& lastRenderedCount (MainComponent& c)    { return c.lastRenderedCount; }
    static int& displayState (MainComponent& c)         { return c.displayState; }
    static juce::uint32& timeBase (MainComponent& c)    { return c.timeBase; }
    static juce::uint8& stepPhase (MainComponent& c)    { return c.stepPhase; }
    /* Dereferences the component's roller pointer, so the roller must exist for as long as the
       returned reference is used. */
    static Roller& roller (MainComponent& c)            { return *c.roller; }
    static juce::Label& clockLabel (MainComponent& c)   { return c.clockLabel; }
    static juce::Label& fpsLabel (MainComponent& c)     { return c.fpsLabel; }
    static int& inputMode (MainComponent& c)            { return c.inputMode; }
    static int& prefInputChannel (MainComponent& c)     { return c.prefInputChannel; }
    static juce::String& prefMidi (MainComponent& c)    { return c.prefMidi; }
    static juce::String& loadedIpReceive (MainComponent& c) { return c.loadedIpReceive; }
    static int& loadedPreRoll (MainComponent& c)        { return c.loadedPreRoll; }
    static int& loadedPostRoll (MainComponent& c)       { return c.loadedPostRoll; }
    static juce::AudioDeviceManager& deviceManager (MainComponent& c) { return c.deviceManager; }
    static StateFileWriter& stateWriter (MainComponent& c)      { return c.stateWriter; }

    /** Saves as the main loop does, and waits until the file is written. */
    static void saveState (MainComponent& c)            { c.saveState(); c.stateWriter.waitUntilWritten(); }
    static juce::TextButton& smpteButton (MainComponent& c)     { return c.smpteButton; }
    static juce::TextButton& midiButton (MainComponent& c)      { return c.midiButton; }
    static juce::TextButton& artNetButton (MainComponent& c)    { return c.artNetButton; }
    static juce::DrawableButton& settingsButton (MainComponent& c) { return *c.settingsButton; }
    static SettingsComponent& settings (MainComponent& c)       { return c.settingsComponent; }
    static bool& midiRefreshPending (MainComponent& c)          { return c.midiRefreshPending; }
    /* Replaces the function the component calls to list MIDI inputs, so a test can supply its own
       device list in place of the system's. */
    static void listMidiInputsWith (MainComponent& c, juce::Array<juce::MidiDeviceInfo> (*list)())  { c.listMidiInputs = list; }
    /* Runs one display step with the given millisecond counter in place of the current time, so a
       test can place each tick exactly. */
    static void stepDisplay (MainComponent& c, juce::uint32 now)   { c.stepDisplay (now); }
    static PreferencesWindow& preferencesWindow (MainComponent& c) { return *c.preferencesWindow; }
    /* Follows preferencesWindow and its preferences pointer, so both must be set before the View
       page can be reached. */
    static View& view (MainComponent& c)                        { return c.preferencesWindow->preferences->view; }
};

using Access = MainComponentTestAccess;
