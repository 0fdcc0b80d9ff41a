#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "Pixels.h"
#include "ProgramWindow.h"
#include "TemporaryHome.h"

using namespace ProgramWindow;

namespace
{
    const juce::String programPath { ORLIX_PROGRAM_PATH };

    // SettingsComponent::resized puts the pre-roll field at (60, 8) in the strip.
    const auto preRollArea = inWindow ({ 135, 68, 50, 19 });

    bool stripIsOpen (const juce::Image& image)
    {
        return countPixels (image, stripArea, juce::Colours::lightblue) > stripArea.getWidth() * stripArea.getHeight() / 2;
    }

    std::unique_ptr<juce::XmlElement> readState (const TemporaryHome& home)
    {
        return juce::parseXML (home.getDataFolder().getChildFile ("Autosave.vykas"));
    }

    /** Waits up to five seconds for an autosave that holds the pre-roll, waking the program
        on the way so that no key it has been sent waits for the next event. */
    bool waitForSavedPreRoll (const TemporaryHome& home, RunningProgram& program, int tenths)
    {
        return waitFor ([&]
        {
            const auto state = readState (home);
            program.wakeAll();
            return state != nullptr && state->getIntAttribute ("preroll", -1) == tenths;
        });
    }
}

//==============================================================================
TEST (ApplicationWindow, OpensAsAFixedClockWindowTitledOrlixInLightBlue)
{
    TemporaryHome home;
    RunningProgram program (programPath);
    const auto window = program.waitForWindow();
    ASSERT_TRUE (window.isNotEmpty()) << "no window titled Orlix appeared";

    EXPECT_EQ (runTool ({ "xdotool", "getwindowname", window }), "Orlix");

    // The clock keeps its 350 x 322; the menu bar above it adds its own height.
    const auto size = geometry (window);
    EXPECT_EQ (size.getWidth(), 350);
    EXPECT_EQ (size.getHeight(), 322 + menuBarHeight);

    // Give the first ticks time to write the clock, then look at the window.
    juce::Thread::sleep (500);
    const auto image = screenshot (window);

    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 350);

    EXPECT_GT (countPixels (image, clockArea, juce::Colours::lightblue), 500);
    EXPECT_EQ (countPixels (image, clockArea, juce::Colours::lightgreen), 0);
    EXPECT_EQ (image.getPixelAt (5, menuBarHeight + 5).withAlpha (1.0f), juce::Colour (40, 40, 40));
}

// Looked at as often as X can answer from the moment the program starts: the window is
// never seen anywhere but in its place, at its size (not first in the corner, small).
TEST (ApplicationWindow, IsFirstSeenInItsPlaceAtItsSize)
{
    TemporaryHome home;
    RunningProgram program (programPath);
    juce::Array<juce::Rectangle<int>> sightings;

    for (const auto end = juce::Time::getMillisecondCounter() + 10000;
         sightings.size() < 20 && program.isRunning() && juce::Time::getMillisecondCounter() < end;)
    {
        const auto window = program.findWindow ("Orlix");

        if (window.isNotEmpty())
            sightings.add (geometry (window));
    }

    ASSERT_EQ (sightings.size(), 20) << "no window titled Orlix appeared";

    for (const auto& place : sightings)
        EXPECT_EQ (place, sightings.getLast()) << "first seen at " << sightings.getFirst().toString();

    EXPECT_EQ (sightings.getLast().getWidth(), 350);
    EXPECT_EQ (sightings.getLast().getHeight(), 322 + menuBarHeight);
}

TEST (ApplicationWindow, ExitsWithAMessageWhenThereIsNoDisplay)
{
    TemporaryHome home;
    juce::ChildProcess process;

    // The output is read to its end: timeout(1) ends a program that would not leave.
    ASSERT_TRUE (process.start (juce::StringArray { "timeout", "-s", "KILL", "10", "env", "-u", "DISPLAY", programPath }));

    const auto output = process.readAllProcessOutput();
    ASSERT_TRUE (process.waitForProcessToFinish (10000));
    EXPECT_EQ (process.getExitCode(), 1u);
    EXPECT_TRUE (output.contains ("no display")) << output;
}

TEST (ApplicationWindow, TwoInstancesRunSideBySideAndTheStateFileIsAlwaysWhole)
{
    TemporaryHome home;
    RunningProgram first (programPath), second (programPath);
    ASSERT_TRUE (first.waitForWindow().isNotEmpty());
    ASSERT_TRUE (second.waitForWindow().isNotEmpty());

    const auto stateFile = home.getDataFolder().getChildFile ("Autosave.vykas");
    int readings = 0;

    // Both rewrite the file about once a second; every reading must be a whole document.
    for (const auto end = juce::Time::getMillisecondCounter() + 3000; juce::Time::getMillisecondCounter() < end;)
    {
        if (stateFile.existsAsFile())
        {
            const auto text = stateFile.loadFileAsString();
            const auto state = juce::parseXML (text);
            ASSERT_TRUE (state != nullptr) << text;
            EXPECT_EQ (state->getNumAttributes(), 7) << text;
            EXPECT_TRUE (text.endsWith ("/>\r\n")) << text;
            ++readings;
        }

        juce::Thread::sleep (1);
    }

    EXPECT_GT (readings, 100);
    EXPECT_TRUE (first.isRunning());
    EXPECT_TRUE (second.isRunning());
}

// The user picks Art-Net and a pre-roll of 2.5 s with mouse and keyboard, closes the window,
// and finds both again when the program starts the next time.
TEST (ApplicationWindow, ASourceAndPreRollChosenByTheUserAreThereAfterARestart)
{
    TemporaryHome home;
    WindowManager windowManager;
    ASSERT_TRUE (windowManager.isConnected());
    juce::Image fieldBefore, fieldAfter;

    {
        RunningProgram program (programPath);
        const auto window = program.waitForWindow();
        ASSERT_TRUE (window.isNotEmpty()) << "no window titled Orlix appeared";

        // A fresh start: no state file, so SMPTE is the source.
        auto image = waitForScreen (window, [] (const juce::Image& i) { return isLit (i, smpteArea); });
        ASSERT_TRUE (isLit (image, smpteArea));
        EXPECT_EQ (countPixels (image, artNetArea, juce::Colours::lightgreen), 0);

        click (window, artNetArea.getCentre());
        image = waitForScreen (window, [] (const juce::Image& i) { return isLit (i, artNetArea); });
        ASSERT_TRUE (isLit (image, artNetArea)) << "the Art-Net button did not light up";
        EXPECT_EQ (countPixels (image, smpteArea, juce::Colours::lightgreen), 0);

        click (window, settingsArea.getCentre());
        image = waitForScreen (window, stripIsOpen);
        ASSERT_TRUE (stripIsOpen (image)) << "the settings strip did not open";
        fieldBefore = image;

        click (window, preRollArea.getCentre());
        typeText (window, "2.5");
        typeKeys (window, "Return");

        // The autosave shows that the program took the entry; the field has been redrawn by then.
        ASSERT_TRUE (waitForSavedPreRoll (home, program, 25)) << "the typed pre-roll never reached the state file";
        fieldAfter = screenshot (window);
        ASSERT_TRUE (fieldAfter.isValid());
        ASSERT_FALSE (sameArea (fieldBefore, fieldAfter, preRollArea)) << "the pre-roll field looks as before";

        // Whatever is in the file now must come from the save made on the way out.
        ASSERT_TRUE (home.getDataFolder().getChildFile ("Autosave.vykas").deleteFile());
        ASSERT_TRUE (windowManager.close (window));
        ASSERT_TRUE (program.waitForExit (5000)) << "the program was still running after its window was closed";
        EXPECT_TRUE (program.exitedWithZero()) << describeStatus (program.status);
    }

    const auto state = readState (home);
    ASSERT_TRUE (state != nullptr) << "no state file written on the way out";
    EXPECT_EQ (state->getStringAttribute ("inputmode"), "2");
    EXPECT_EQ (state->getStringAttribute ("preroll"), "25");

    RunningProgram program (programPath);
    const auto window = program.waitForWindow();
    ASSERT_TRUE (window.isNotEmpty()) << "no window titled Orlix appeared after the restart";

    auto image = waitForScreen (window, [] (const juce::Image& i) { return isLit (i, artNetArea); });
    EXPECT_TRUE (isLit (image, artNetArea)) << "Art-Net is not the source after the restart";
    EXPECT_EQ (countPixels (image, smpteArea, juce::Colours::lightgreen), 0);

    // The field should look as it did when the user had just entered 2.5 (the same program
    // draws the same text with the same font), which is not how the default 1.0 looked.
    click (window, settingsArea.getCentre());
    image = waitForScreen (window, [&] (const juce::Image& i) { return stripIsOpen (i) && sameArea (i, fieldAfter, preRollArea); });
    ASSERT_TRUE (stripIsOpen (image)) << "the settings strip did not open after the restart";
    EXPECT_TRUE (sameArea (image, fieldAfter, preRollArea)) << "the pre-roll field does not show 2.5";

    ASSERT_TRUE (windowManager.close (window));
    ASSERT_TRUE (program.waitForExit (5000)) << "the program was still running after its window was closed";
    EXPECT_TRUE (program.exitedWithZero()) << describeStatus (program.status);
}

// Under a real window manager, as on a desktop. JUCE's peer wrote the windows' size limits and
// replaced them with their size alone at its next move, and again at the first paint after a
// pause (it lets its picture of the window go after three seconds): the manager resized both.
TEST (ApplicationWindow, UnderAWindowManagerNeitherWindowCanBeResizedOrMaximised)
{
    TemporaryHome home;
    Openbox openbox;
    ASSERT_TRUE (openbox.isRunning());
    WindowManager hints;

    RunningProgram program (programPath);
    const auto clock = program.waitForWindow();
    ASSERT_TRUE (clock.isNotEmpty()) << "no window titled Orlix appeared";

    typeKeys (clock, "ctrl+p");
    const auto preferences = program.waitForWindow ("Preferences");
    ASSERT_TRUE (preferences.isNotEmpty()) << "Ctrl+P showed no window titled Preferences";

    // Each window with its size, the size asked of the manager, a place to move it to, apart
    // from the other, and a point where the pointer makes it repaint (a button under it).
    struct Case { const char* name; juce::String window; juce::Point<int> size, asked, place, repaintAt; };

    const Case cases[] { { "clock", clock, { 350, 322 + menuBarHeight }, { 600, 600 }, { 10, 10 }, smpteArea.getCentre() },
                         { "preferences", preferences, { 600, 400 }, { 900, 700 }, { 400, 340 }, { 50, 45 } } };

    for (const auto* when : { "at once", "after a pause" })
    {
        const auto later = juce::String (when) == "after a pause";

        if (later)
        {
            juce::Thread::sleep (3500);

            for (const auto& c : cases)
            {
                pointAt (c.window, c.repaintAt);
                juce::Thread::sleep (300);
            }
        }

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + ", " + when);

            const auto limits = sizeLimitsOf (c.window);
            ASSERT_TRUE (limits.has_value()) << "no size limits for the window manager";
            EXPECT_EQ (limits->smallest, c.size);
            EXPECT_EQ (limits->largest, c.size);

            // The manager's own verdict, which it writes on each window it manages.
            const auto actions = allowedActionsOf (c.window);
            ASSERT_TRUE (actions.contains ("MOVE")) << actions.joinIntoString (" ");

            for (const auto* action : { "RESIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT" })
                EXPECT_FALSE (actions.contains (action)) << action << " among " << actions.joinIntoString (" ");

            EXPECT_FALSE (hints.letsTheUserMaximise (c.window));

            // The manager answers the requests in turn: once the move asked after the new size
            // shows, it has answered the size too.
            const auto before = geometry (c.window);
            resize (c.window, c.asked.x, c.asked.y);
            move (c.window, c.place + (later ? juce::Point<int> (20, 20) : juce::Point<int>()));
            ASSERT_TRUE (waitFor ([&] { return geometry (c.window).getPosition() != before.getPosition(); }))
                << "the window did not move from " << before.toString();

            const auto after = geometry (c.window);
            EXPECT_EQ (after.getWidth(), c.size.x) << after.toString();
            EXPECT_EQ (after.getHeight(), c.size.y) << after.toString();
        }
    }
}

//==============================================================================
namespace
{
    const juce::Point<int> clockSize { 350, 322 + menuBarHeight };

    juce::Point<int> sizeOf (const juce::String& window)
    {
        const auto bounds = geometry (window);
        return { bounds.getWidth(), bounds.getHeight() };
    }

    /** The window with its frame is centred on the screen, give or take its title bar (JUCE
        centres the window's own area), and lies wholly on it. */
    void expectCentredOnTheScreen (const juce::String& window)
    {
        const auto frame = frameOf (window);
        const auto screen = workArea();
        EXPECT_TRUE (screen.contains (frame)) << frame.toString() << " on " << screen.toString();
        EXPECT_LE (std::abs (frame.getCentreX() - screen.getCentreX()), 2) << frame.toString();
        EXPECT_LE (std::abs (frame.getCentreY() - screen.getCentreY()), 25) << frame.toString();
    }

    /** The size that the window has once whatever was asked of its manager has been answered. */
    juce::Point<int> settledSizeOf (const juce::String& window)
    {
        juce::Thread::sleep (800);
        return sizeOf (window);
    }
}

// fluxbox put the clock window in the top left corner in most starts: JUCE's peer mapped it
// there, when the window was made not resizable, before it was centred. It grants a program's
// resize and a maximise whatever the window's limits, and the limits then followed the size.
TEST (ApplicationWindow, UnderFluxboxTheClockOpensCentredAndKeepsItsOwnSize)
{
    TemporaryHome home;
    Fluxbox fluxbox;
    ASSERT_TRUE (fluxbox.isRunning());

    for (int start = 0; start < 4; ++start)
    {
        SCOPED_TRACE ("start " + std::to_string (start));
        home.getDataFolder().deleteRecursively();

        RunningProgram program (programPath);
        const auto clock = program.waitForWindow();
        ASSERT_TRUE (clock.isNotEmpty()) << "no window titled Orlix appeared";
        juce::Thread::sleep (300);
        expectCentredOnTheScreen (clock);

        if (start > 0)
            continue;

        const auto place = frameOf (clock);

        // A program's request, then the maximise that a taskbar or a key asks for.
        resize (clock, 900, 900);
        EXPECT_EQ (settledSizeOf (clock), clockSize);

        // The manager puts a window back from its maximised state in steps: a few times over.
        for (int round = 0; round < 3; ++round)
        {
            maximise (clock);
            EXPECT_EQ (settledSizeOf (clock), clockSize) << "round " << round;

            // Back where it stood the first time, give or take the height of its title bar;
            // under load fluxbox may leave it elsewhere later, though always on the screen.
            EXPECT_TRUE (workArea().contains (frameOf (clock))) << "round " << round << ": " << frameOf (clock).toString();

            if (round == 0)
            {
                EXPECT_LE (frameOf (clock).getPosition().getDistanceFrom (place.getPosition()), 25)
                    << frameOf (clock).toString() << ", not near " << place.toString();
            }
        }

        // The limits are the window's own size, whatever it was given meanwhile.
        const auto limits = sizeLimitsOf (clock);
        ASSERT_TRUE (limits.has_value());
        EXPECT_EQ (limits->smallest, clockSize);
        EXPECT_EQ (limits->largest, clockSize);
    }
}

// i3 floats a window that names equal limits. JUCE's peer read the window's place while i3
// framed it, 15 px past the top left corner, and asked for that place in turn, so that the
// window stood there, its menu cut off.
TEST (ApplicationWindow, UnderI3TheClockOpensCentred)
{
    TemporaryHome home;
    I3 i3;
    ASSERT_TRUE (i3.isRunning());

    for (int start = 0; start < 4; ++start)
    {
        SCOPED_TRACE ("start " + std::to_string (start));
        RunningProgram program (programPath);
        const auto clock = program.waitForWindow();
        ASSERT_TRUE (clock.isNotEmpty()) << "no window titled Orlix appeared";
        juce::Thread::sleep (300);
        expectCentredOnTheScreen (clock);
        EXPECT_EQ (sizeOf (clock), clockSize);
    }
}

// The user tiles the clock (i3's floating toggle, or a rule). i3 gave it the tile's size, the
// program put its own back, i3 answered with the tile again, for ever: a thousand changes of
// the window in three seconds. Floating again, the clock has its own size.
TEST (ApplicationWindow, UnderI3ATiledClockKeepsItsTileWithoutAFightAndItsOwnSizeWhenFloating)
{
    TemporaryHome home;
    I3 i3;
    ASSERT_TRUE (i3.isRunning());

    RunningProgram program (programPath);
    const auto clock = program.waitForWindow();
    ASSERT_TRUE (clock.isNotEmpty()) << "no window titled Orlix appeared";

    runTool ({ "i3-msg", "[id=" + clock + "] floating disable" });
    ASSERT_TRUE (waitFor ([&] { program.wakeAll(); return sizeOf (clock) != clockSize; })) << "i3 did not tile the clock";
    juce::Thread::sleep (300);
    program.wakeAll();

    EXPECT_LT (countChanges (clock, 1500), 10) << "the program and i3 still fight over the window";
    EXPECT_NE (sizeOf (clock), clockSize);

    runTool ({ "i3-msg", "[id=" + clock + "] floating enable" });
    EXPECT_TRUE (waitFor ([&] { program.wakeAll(); return sizeOf (clock) == clockSize; })) << geometry (clock).toString();

    const auto limits = sizeLimitsOf (clock);
    ASSERT_TRUE (limits.has_value());
    EXPECT_EQ (limits->smallest, clockSize);
    EXPECT_EQ (limits->largest, clockSize);
}

// icewm grants a program's resize and moves the window as it does, its title bar above the
// screen: the size came back, the place did not.
TEST (ApplicationWindow, UnderIcewmAGrantedResizeIsUndoneWithThePlace)
{
    TemporaryHome home;
    Icewm icewm;
    ASSERT_TRUE (icewm.isRunning());

    RunningProgram program (programPath);
    const auto clock = program.waitForWindow();
    ASSERT_TRUE (clock.isNotEmpty()) << "no window titled Orlix appeared";
    juce::Thread::sleep (300);
    const auto place = frameOf (clock);

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        resize (clock, 900, 900);
        EXPECT_EQ (settledSizeOf (clock), clockSize);
        EXPECT_EQ (frameOf (clock).toString(), place.toString());
        EXPECT_TRUE (workArea().contains (frameOf (clock))) << frameOf (clock).toString();
    }
}

namespace
{
    /** Where a test moves the clock's frame before the desktop's scale changes. */
    enum class StartPlace { whereItOpens, topLeft, nearTopLeft, topRight, bottomLeft };

    juce::Point<int> frameCornerAt (StartPlace place, juce::Rectangle<int> frame, juce::Rectangle<int> area)
    {
        switch (place)
        {
            case StartPlace::topLeft:       return area.getPosition();
            case StartPlace::nearTopLeft:   return area.getPosition() + juce::Point<int> (10, 1);
            case StartPlace::topRight:      return { area.getRight() - frame.getWidth(), area.getY() };
            case StartPlace::bottomLeft:    return { area.getX(), area.getBottom() - frame.getHeight() };
            case StartPlace::whereItOpens:  break;
        }

        return frame.getPosition();
    }
}

// Run on a large screen of its own (see CMakeLists.txt), where both windows fit at scale 2;
// skipped on the suite's screen. The desktop's scale changed from 1 to 2 and back as a
// settings panel changes it. JUCE kept each window's logical place and doubled it, and threw
// both windows off the screen; back at 1, the clock stayed at the size of scale 2, its limits
// with it. Then JUCE's peer asked for nothing where the logical place came out as before (the
// frame at the top left corner), allowed for a frame of twice its height at scale 2, so that
// each change moved the clock 20 px up and a title bar near the top ended above the screen;
// xfwm4 left both windows partly off the screen from the corners.
TEST (ApplicationWindow, OnALargeScreenBothWindowsTakeTheSizeOfANewScaleOnTheScreen)
{
    if (workArea().getWidth() < 2000)
        GTEST_SKIP() << "for a screen of 2560 x 1600";

    using Manager = std::function<std::unique_ptr<DesktopWindowManager>()>;
    const Manager openbox = [] { return std::make_unique<Openbox>(); };
    const Manager fluxbox = [] { return std::make_unique<Fluxbox>(); };
    const Manager icewm = [] { return std::make_unique<Icewm>(); };
    const Manager xfwm4 = [] { return std::make_unique<Xfwm4>(); };

    struct Case { const char* manager; Manager start; StartPlace place; const char* placeName; };

    const Case cases[] { { "openbox", openbox, StartPlace::whereItOpens, "where it opens" },
                         { "openbox", openbox, StartPlace::topLeft, "top left" },
                         { "fluxbox", fluxbox, StartPlace::topLeft, "top left" },
                         { "fluxbox", fluxbox, StartPlace::whereItOpens, "where it opens" },
                         { "icewm", icewm, StartPlace::nearTopLeft, "near the top left" },
                         { "xfwm4", xfwm4, StartPlace::topLeft, "top left" },
                         { "xfwm4", xfwm4, StartPlace::topRight, "top right" },
                         { "xfwm4", xfwm4, StartPlace::bottomLeft, "bottom left" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.manager) + ", the clock " + c.placeName);

        TemporaryHome home;
        DesktopScale desktopScale (home.getFolder(), 1);
        ASSERT_TRUE (desktopScale.isRunning());
        const auto manager = c.start();
        ASSERT_TRUE (manager->isRunning()) << c.manager << " is not running";

        RunningProgram program (programPath);
        const auto clock = program.waitForWindow();
        ASSERT_TRUE (clock.isNotEmpty()) << "no window titled Orlix appeared";

        const auto corner = frameCornerAt (c.place, frameOf (clock), workArea());
        move (clock, corner);
        ASSERT_TRUE (waitFor ([&] { return frameOf (clock).getPosition() == corner; })) << frameOf (clock).toString();
        const auto place = frameOf (clock);

        typeKeys (clock, "ctrl+p");
        const auto preferences = program.waitForWindow ("Preferences");
        ASSERT_TRUE (preferences.isNotEmpty()) << "Ctrl+P showed no window titled Preferences";

        struct Window { const char* name; juce::String window; juce::Point<int> size; };
        const Window windows[] { { "clock", clock, clockSize }, { "preferences", preferences, { 600, 400 } } };

        for (const auto scale : { 2, 1 })
        {
            SCOPED_TRACE ("scale " + std::to_string (scale));
            desktopScale.set (scale);

            for (const auto& w : windows)
                EXPECT_TRUE (waitFor ([&] { program.wakeAll(); return sizeOf (w.window) == w.size * scale; }))
                    << w.name << ": " << geometry (w.window).toString();

            // Longer than the program watches the window settle after the change.
            juce::Thread::sleep (1200);

            for (const auto& w : windows)
            {
                SCOPED_TRACE (w.name);
                const auto size = w.size * scale;
                EXPECT_EQ (sizeOf (w.window), size);
                EXPECT_TRUE (workArea().contains (frameOf (w.window))) << frameOf (w.window).toString() << " beyond " << workArea().toString();

                const auto limits = sizeLimitsOf (w.window);
                ASSERT_TRUE (limits.has_value());
                EXPECT_EQ (limits->smallest, size);
                EXPECT_EQ (limits->largest, size);
            }
        }

        // Back at its scale, the clock stands where it stood.
        EXPECT_LE (frameOf (clock).getPosition().getDistanceFrom (place.getPosition()), 3)
            << frameOf (clock).toString() << ", not " << place.toString();
    }
}
