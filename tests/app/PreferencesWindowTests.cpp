#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "ProgramWindow.h"
#include "TemporaryHome.h"

using namespace ProgramWindow;

namespace
{
    const juce::String programPath { ORLIX_PROGRAM_PATH };

    const juce::Point<int> optionsMenu { 25, 12 };

    // The preferences window's tabs and the View page's buttons (the page starts at x 100).
    const juce::Rectangle<int> audioTab { 0, 0, 100, 29 };
    const juce::Rectangle<int> viewTab { 0, 30, 100, 29 };
    const juce::Rectangle<int> hhmmssmsArea { 280, 20, 100, 30 };
    const juce::Rectangle<int> hhmmssArea { 381, 20, 100, 30 };

    /** The centre of the clock content on the screen: the window less its menu bar. */
    juce::Point<int> clockCentre (const juce::String& clock)
    {
        return geometry (clock).withTrimmedTop (menuBarHeight).getCentre();
    }

    /** How wide the clock's text is drawn: hh:mm:ss is narrower than hh:mm:ss.hh. */
    int clockTextWidth (const juce::Image& image)
    {
        int left = clockArea.getRight(), right = clockArea.getX();

        for (int y = clockArea.getY(); y < clockArea.getBottom(); ++y)
            for (int x = clockArea.getX(); x < clockArea.getRight(); ++x)
                if (image.getPixelAt (x, y).withAlpha (1.0f) == juce::Colours::lightblue)
                    left = std::min (left, x), right = std::max (right, x + 1);

        return std::max (0, right - left);
    }

    constexpr int shortestLongClock = 260;     // "00:00:00.00" at 50 px bold is wider than this
    constexpr int longestShortClock = 230;     // and "00:00:00" narrower than this

    bool showsHoursMinutesSeconds (const juce::Image& image)
    {
        const auto width = clockTextWidth (image);
        return width > 0 && width < longestShortClock;
    }

    /** The real program, started by each test with the manager that a desktop has running
        before any program starts. */
    struct PreferencesWindow  : public testing::Test
    {
        /** Starts the program (a new one on each call); its clock window, or empty. */
        juce::String start()
        {
            program = std::make_unique<RunningProgram> (programPath);
            clock = program->waitForWindow();
            return clock;
        }

        bool waitUntilHidden()
        {
            return waitFor ([this] { return program->findWindow ("Preferences").isEmpty(); });
        }

        TemporaryHome home;
        WindowManager windowManager;
        std::unique_ptr<RunningProgram> program;
        juce::String clock;
    };
}

//==============================================================================
// Typed into the clock window right after it opens, with no click first: nothing has the
// keyboard focus yet, so the key reaches the window itself.
TEST_F (PreferencesWindow, CtrlPShowsItCentredOnTheClockAndCtrlPAgainHidesIt)
{
    ASSERT_TRUE (start().isNotEmpty()) << "no window titled Orlix appeared";

    typeKeys (clock, "ctrl+p");
    auto preferences = program->waitForWindow ("Preferences");
    ASSERT_TRUE (preferences.isNotEmpty()) << "Ctrl+P showed no window titled Preferences";

    const auto shown = geometry (preferences);
    EXPECT_EQ (shown.getWidth(), 600);
    EXPECT_EQ (shown.getHeight(), 400);
    EXPECT_EQ (shown.getCentre(), clockCentre (clock)) << shown.toString();

    EXPECT_FALSE (windowManager.letsTheUserResize (preferences));

    typeKeys (clock, "ctrl+p");
    EXPECT_TRUE (waitUntilHidden()) << "Ctrl+P in the clock window did not hide the preferences";

    // Shown again after the clock window has moved: centred on its new place, where the
    // preferences fit on the screen (elsewhere they are kept on it).
    move (clock, { 200, 150 });
    ASSERT_TRUE (waitFor ([&] { return geometry (clock).getPosition() == juce::Point<int> (200, 150); }));
    typeKeys (clock, "ctrl+p");
    preferences = program->waitForWindow ("Preferences");
    ASSERT_TRUE (preferences.isNotEmpty());
    EXPECT_EQ (geometry (preferences).getCentre(), clockCentre (clock));
}

TEST_F (PreferencesWindow, OptionsThenPreferencesInTheMenuBarShowsAndHidesIt)
{
    ASSERT_TRUE (start().isNotEmpty()) << "no window titled Orlix appeared";

    // The "Options" menu holds the one item "Preferences": the pop-up window is that item.
    const auto choosePreferences = [&]
    {
        // An open menu closes at once while no window of the program has the focus. A desktop
        // gives the clicked window the focus; there is no window manager here to do it.
        runTool ({ "xdotool", "windowfocus", "--sync", clock });
        click (clock, optionsMenu);
        const auto menu = program->waitForWindow ("menu");
        ASSERT_TRUE (menu.isNotEmpty()) << "the Options menu did not open";

        // A menu takes no click in its first quarter second, so none that opened it ends it.
        juce::Thread::sleep (300);
        click (menu, geometry (menu).withZeroOrigin().getCentre());
    };

    choosePreferences();
    const auto preferences = program->waitForWindow ("Preferences");
    ASSERT_TRUE (preferences.isNotEmpty()) << "Options > Preferences showed no window titled Preferences";
    EXPECT_EQ (geometry (preferences).getCentre(), clockCentre (clock));

    // The preferences cover the clock window; moved down, they leave its menu bar free.
    move (preferences, { 0, 360 });
    ASSERT_TRUE (waitFor ([&] { return geometry (preferences).getY() == 360; }));
    choosePreferences();
    EXPECT_TRUE (waitUntilHidden()) << "Options > Preferences did not hide the preferences";
}

// The user opens the View page, picks hh:mm:ss, closes the window with its close button and
// opens it again, quits, and finds the clock mode again after the next start.
TEST_F (PreferencesWindow, ThePageAndTheClockModeChosenThereStayThroughCloseAndRestart)
{
    ASSERT_TRUE (windowManager.isConnected());

    {
        ASSERT_TRUE (start().isNotEmpty()) << "no window titled Orlix appeared";
        EXPECT_GT (clockTextWidth (waitForScreen (clock, [] (const juce::Image& i) { return clockTextWidth (i) > 0; })),
                   shortestLongClock);

        typeKeys (clock, "ctrl+p");
        auto preferences = program->waitForWindow ("Preferences");
        ASSERT_TRUE (preferences.isNotEmpty());
        ASSERT_TRUE (isLit (waitForScreen (preferences, [] (const juce::Image& i) { return isLit (i, audioTab); }), audioTab));

        click (preferences, viewTab.getCentre());
        auto image = waitForScreen (preferences, [] (const juce::Image& i) { return isLit (i, viewTab) && isLit (i, hhmmssmsArea); });
        ASSERT_TRUE (isLit (image, viewTab)) << "the View tab did not light up";
        EXPECT_FALSE (isLit (image, audioTab));
        EXPECT_TRUE (isLit (image, hhmmssmsArea)) << "a first start shows hh:mm:ss:ms";

        click (preferences, hhmmssArea.getCentre());
        image = waitForScreen (preferences, [] (const juce::Image& i) { return isLit (i, hhmmssArea); });
        ASSERT_TRUE (isLit (image, hhmmssArea)) << "hh:mm:ss did not light up";
        EXPECT_FALSE (isLit (image, hhmmssmsArea));

        // Closed, the preferences no longer cover the clock. The pointer comes over it: JUCE
        // may hold the clock's expose event back until the next event reaches the clock.
        ASSERT_TRUE (windowManager.close (preferences));
        pointAt (clock, clockArea.getCentre());
        ASSERT_TRUE (waitUntilHidden()) << "the close button did not hide the preferences";
        EXPECT_TRUE (program->isRunning());
        EXPECT_TRUE (showsHoursMinutesSeconds (waitForScreen (clock, showsHoursMinutesSeconds)))
            << "the clock still shows hundredths: " << clockTextWidth (screenshot (clock));

        typeKeys (clock, "ctrl+p");
        preferences = program->waitForWindow ("Preferences");
        ASSERT_TRUE (preferences.isNotEmpty());
        image = waitForScreen (preferences, [] (const juce::Image& i) { return isLit (i, viewTab) && isLit (i, hhmmssArea); });
        EXPECT_TRUE (isLit (image, viewTab)) << "the View page was not the one shown again";
        EXPECT_TRUE (isLit (image, hhmmssArea));

        ASSERT_TRUE (windowManager.close (clock));
        ASSERT_TRUE (program->waitForExit (5000)) << "the program was still running after its window was closed";
        EXPECT_TRUE (program->exitedWithZero()) << describeStatus (program->status);
    }

    const auto state = juce::parseXML (home.getDataFolder().getChildFile ("Autosave.vykas"));
    ASSERT_TRUE (state != nullptr);
    EXPECT_EQ (state->getStringAttribute ("clock"), "1");

    ASSERT_TRUE (start().isNotEmpty()) << "no window titled Orlix appeared after the restart";
    EXPECT_TRUE (showsHoursMinutesSeconds (waitForScreen (clock, showsHoursMinutesSeconds)))
        << clockTextWidth (screenshot (clock));

    // A new run starts on the Audio page; the View page shows the saved mode lit.
    typeKeys (clock, "ctrl+p");
    const auto preferences = program->waitForWindow ("Preferences");
    ASSERT_TRUE (preferences.isNotEmpty());
    click (preferences, viewTab.getCentre());
    const auto image = waitForScreen (preferences, [] (const juce::Image& i) { return isLit (i, viewTab) && isLit (i, hhmmssArea); });
    EXPECT_TRUE (isLit (image, hhmmssArea)) << "hh:mm:ss is not lit after the restart";
    EXPECT_FALSE (isLit (image, hhmmssmsArea));
}

// A clicked button took the keyboard focus, and Return or Space then switched the lit source
// off, with no focus mark to show why.
TEST_F (PreferencesWindow, AKeyAfterAClickOnASourceLeavesTheSourceOn)
{
    ASSERT_TRUE (start().isNotEmpty()) << "no window titled Orlix appeared";

    struct Case { juce::Rectangle<int> source, other; const char* key; };

    for (const auto& c : { Case { artNetArea, smpteArea, "Return" }, Case { smpteArea, artNetArea, "space" } })
    {
        click (clock, c.source.getCentre());
        ASSERT_TRUE (isLit (waitForScreen (clock, [&] (const juce::Image& i) { return isLit (i, c.source); }), c.source));

        typeKeys (clock, c.key);

        // The key has reached the window when the command's key, typed after it, is heard;
        // typed again, it takes the preferences off the clock for the picture.
        typeKeys (clock, "ctrl+p");
        ASSERT_TRUE (program->waitForWindow ("Preferences").isNotEmpty());
        typeKeys (clock, "ctrl+p");
        ASSERT_TRUE (waitUntilHidden());
        pointAt (clock, clockArea.getCentre());

        // The clock shows through again once the uncovered window has been repainted.
        const auto image = waitForScreen (clock, [] (const juce::Image& i) { return clockTextWidth (i) > 0; });
        ASSERT_GT (clockTextWidth (image), 0);
        EXPECT_TRUE (isLit (image, c.source)) << c.key << " switched the source off";
        EXPECT_FALSE (isLit (image, c.other));
    }
}

// Under a real window manager, as on a desktop: shown, the preferences window has the focus and
// covers the clock window, and Ctrl+P typed there hides it again. It did nothing until the user
// clicked the clock.
TEST_F (PreferencesWindow, UnderAWindowManagerCtrlPInTheShownWindowHidesIt)
{
    Openbox openbox;
    ASSERT_TRUE (openbox.isRunning());
    ASSERT_TRUE (start().isNotEmpty()) << "no window titled Orlix appeared";

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));

        typeKeys (clock, "ctrl+p");
        const auto preferences = program->waitForWindow ("Preferences");
        ASSERT_TRUE (preferences.isNotEmpty()) << "Ctrl+P in the clock window showed no preferences";
        ASSERT_TRUE (waitFor ([&] { return focusedWindow() == preferences; }))
            << "the shown preferences do not have the focus: " << focusedWindow();

        pressKeys (preferences, "ctrl+p");
        EXPECT_TRUE (waitUntilHidden()) << "Ctrl+P in the preferences window did not hide it";
        EXPECT_TRUE (program->isRunning());
    }
}

// While a manager frames and places a shown window, the program puts back a move that it did
// not ask for (a place read meanwhile, a frame allowed for twice); a move of the user's right
// after the showing, far from there, stays.
TEST_F (PreferencesWindow, UnderAWindowManagerAMoveRightAfterTheShowingStays)
{
    Openbox openbox;
    ASSERT_TRUE (openbox.isRunning());
    ASSERT_TRUE (start().isNotEmpty()) << "no window titled Orlix appeared";

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        typeKeys (clock, "ctrl+p");
        const auto preferences = program->waitForWindow ("Preferences");
        ASSERT_TRUE (preferences.isNotEmpty()) << "Ctrl+P showed no window titled Preferences";

        const auto shown = geometry (preferences);
        move (preferences, { 40 + 20 * round, 300 });
        ASSERT_TRUE (waitFor ([&] { return geometry (preferences).getPosition() != shown.getPosition(); }))
            << "the window did not move from " << shown.toString();
        juce::Thread::sleep (100);
        const auto moved = geometry (preferences);
        EXPECT_GT (moved.getPosition().getDistanceFrom (shown.getPosition()), 100) << moved.toString();

        // Past the time in which the program would put it back.
        juce::Thread::sleep (1800);
        program->wakeAll();
        EXPECT_EQ (geometry (preferences).toString(), moved.toString()) << "shown at " << shown.toString();

        typeKeys (clock, "ctrl+p");
        ASSERT_TRUE (waitUntilHidden());
    }
}

//==============================================================================
// Run on a small screen of their own (see CMakeLists.txt); skipped on the suite's screen.
// Centred on a clock window in a corner of a small screen, the preferences window stood up to
// 125 px past the screen's edge, and for the top corners 15 px above it, its title bar out of
// reach; on 640 x 480 with the clock centred, 13 px past the bottom.
TEST_F (PreferencesWindow, OnASmallScreenItIsShownWhollyOnTheScreenWhereverTheClockStands)
{
    if (workArea().getWidth() > 800)
        GTEST_SKIP() << "for a screen of at most 800 x 600";

    Openbox openbox;
    ASSERT_TRUE (openbox.isRunning());
    ASSERT_TRUE (start().isNotEmpty()) << "no window titled Orlix appeared";

    const auto screen = workArea();
    const auto clockFrame = frameOf (clock);
    const auto right = screen.getRight() - clockFrame.getWidth(), bottom = screen.getBottom() - clockFrame.getHeight();

    struct Case { const char* name; juce::Point<int> clockAt; };

    const Case cases[] { { "centred", clockFrame.getPosition() }, { "top left", { 0, 0 } }, { "top right", { right, 0 } },
                         { "bottom left", { 0, bottom } }, { "bottom right", { right, bottom } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // xdotool moves the window's frame, as a user dragging it does.
        move (clock, c.clockAt);
        ASSERT_TRUE (waitFor ([&] { return frameOf (clock).getPosition() == c.clockAt; })) << frameOf (clock).toString();

        typeKeys (clock, "ctrl+p");
        const auto preferences = program->waitForWindow ("Preferences");
        ASSERT_TRUE (preferences.isNotEmpty()) << "Ctrl+P showed no window titled Preferences";

        const auto frame = frameOf (preferences);
        EXPECT_TRUE (screen.contains (frame)) << frame.toString() << " on " << screen.toString();

        // Moved just as far as needed: across, it is centred on the clock or touches the edge
        // that it would otherwise cross.
        EXPECT_TRUE (frame.getX() == screen.getX() || frame.getRight() == screen.getRight()
                      || std::abs (frame.getCentreX() - frameOf (clock).getCentreX()) <= 1) << frame.toString();

        typeKeys (clock, "ctrl+p");
        ASSERT_TRUE (waitUntilHidden());
    }
}

// i3 publishes neither a work area nor the frames: the preferences' frame stood 15 px above the
// screen with the clock at the top left, 2 px past the edges at the other corners. Shown first
// where it stood unmoved, the window had no fixed size yet and i3 tiled it.
TEST_F (PreferencesWindow, OnASmallScreenUnderI3ItFloatsWhollyOnTheScreenWhereverTheClockStands)
{
    if (workArea().getWidth() > 800)
        GTEST_SKIP() << "for a screen of at most 800 x 600";

    I3 i3;
    ASSERT_TRUE (i3.isRunning());
    ASSERT_TRUE (start().isNotEmpty()) << "no window titled Orlix appeared";

    // Moved once it has opened: while it opens, the program keeps it wholly on the screen.
    juce::Thread::sleep (1600);

    const auto screen = workArea();
    const auto clockFrame = frameOf (clock);
    const auto right = screen.getRight() - clockFrame.getWidth(), bottom = screen.getBottom() - clockFrame.getHeight();

    // xdotool moves the clock itself under i3 (its frame then lies above the screen); i3 moves the frame.
    struct Case { const char* name; juce::Point<int> clockAt; bool byXdotool; };

    const Case cases[] { { "top left, the clock itself", { 0, 0 }, true }, { "top left", { 0, 0 }, false },
                         { "top right", { right, 0 }, false }, { "bottom left", { 0, bottom }, false },
                         { "bottom right", { right, bottom }, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (c.byXdotool)
            move (clock, c.clockAt);
        else
            runTool ({ "i3-msg", "[id=" + clock + "] move position " + juce::String (c.clockAt.x) + " " + juce::String (c.clockAt.y) });

        // The clock itself at the top left: its frame's title bar lies above the screen.
        ASSERT_TRUE (waitFor ([&] { const auto at = frameOf (clock).getPosition();
                                    return c.byXdotool ? at.x < 0 && at.y < 0 : at == c.clockAt; }))
            << frameOf (clock).toString();

        typeKeys (clock, "ctrl+p");
        const auto preferences = program->waitForWindow ("Preferences");
        ASSERT_TRUE (preferences.isNotEmpty()) << "Ctrl+P showed no window titled Preferences";

        // Where it stands once the program has seen where i3 put it (a look half a second on).
        juce::Thread::sleep (800);
        const auto shown = geometry (preferences);
        EXPECT_EQ (shown.getWidth(), 600) << "tiled: " << shown.toString();
        EXPECT_EQ (shown.getHeight(), 400) << "tiled: " << shown.toString();

        const auto frame = frameOf (preferences);
        EXPECT_TRUE (screen.contains (frame)) << frame.toString() << " on " << screen.toString();
        EXPECT_TRUE (frame.getX() == screen.getX() || frame.getRight() == screen.getRight()
                      || std::abs (frame.getCentreX() - frameOf (clock).getCentreX()) <= 1) << frame.toString();

        typeKeys (clock, "ctrl+p");
        ASSERT_TRUE (waitUntilHidden());
    }
}

// fluxbox framed the preferences shown first with the clock at the top left, and JUCE's peer
// read a place meanwhile: the window was put back there in the frame's terms, its title bar
// above the screen, in one start of ten or so (most often on a small screen).
TEST_F (PreferencesWindow, OnASmallScreenUnderFluxboxTheFirstShowingWithTheClockAtTheTopLeftIsOnTheScreen)
{
    if (workArea().getWidth() > 800)
        GTEST_SKIP() << "for a screen of at most 800 x 600";

    Fluxbox fluxbox;
    ASSERT_TRUE (fluxbox.isRunning());

    for (int run = 0; run < 8; ++run)
    {
        SCOPED_TRACE ("start " + std::to_string (run));
        ASSERT_TRUE (start().isNotEmpty()) << "no window titled Orlix appeared";

        move (clock, { 0, 0 });
        ASSERT_TRUE (waitFor ([&] { return frameOf (clock).getPosition().isOrigin(); })) << frameOf (clock).toString();

        typeKeys (clock, "ctrl+p");
        const auto preferences = program->waitForWindow ("Preferences");
        ASSERT_TRUE (preferences.isNotEmpty()) << "Ctrl+P showed no window titled Preferences";
        juce::Thread::sleep (300);
        EXPECT_EQ (frameOf (preferences).getPosition(), juce::Point<int>()) << frameOf (preferences).toString();
    }
}
