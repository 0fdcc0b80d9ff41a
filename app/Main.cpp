#include <juce_gui_basics/juce_gui_basics.h>
#include "ClosedOutputGuard.h"
#include "DisplayLossSave.h"
#include "FixedWindowSize.h"
#include "MainComponent.h"
#include "NativeTitleBar.h"
#include "Palette.h"
#include "TerminationSignal.h"

//==============================================================================
class TimecodeApplication  : public juce::JUCEApplication
{
public:
    TimecodeApplication() = default;
    ~TimecodeApplication() override     { closeMainWindow(); }

    const juce::String getApplicationName() override        { return "Orlix"; }
    const juce::String getApplicationVersion() override     { return ORLIX_VERSION; }
    bool moreThanOneInstanceAllowed() override              { return true; }

    //==============================================================================
    void initialise (const juce::String&) override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            // Without a display there is nowhere to show the clock: say so and leave.
            std::cerr << getApplicationName() << ": no display found (is DISPLAY set?)" << std::endl;
            setApplicationReturnValue (1);
            quit();
            return;
        }

        mainWindow = std::make_unique<MainWindow> (getApplicationName());

        if (auto* clock = dynamic_cast<MainComponent*> (mainWindow->getContentComponent()))
            displayLossSave = std::make_unique<DisplayLossSave> ([clock] { clock->saveNow(); });
    }

    void shutdown() override                                { closeMainWindow(); }

    void systemRequestedQuit() override
    {
        // Both files are on disk before any window is taken down: with a display that has
        // stopped answering (a frozen X server, a stalled "ssh -X"), taking one down waits for
        // ever, and a session manager's SIGKILL comes next. The save makes no X call.
        if (auto* clock = mainWindow != nullptr ? dynamic_cast<MainComponent*> (mainWindow->getContentComponent()) : nullptr)
            clock->saveNow();

        quit();
    }

    void anotherInstanceStarted (const juce::String&) override {}

    //==============================================================================
    /** The one main window; its content is the clock. */
    class MainWindow    : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (juce::String name)
            : DocumentWindow (name, Palette::background, DocumentWindow::allButtons)
        {
            // Before the native title bar: with one, JUCE re-creates the window for this and
            // brings it to the front, which maps it at once, in the corner, before it is centred.
            setResizable (false, false);
            switchToNativeTitleBar (*this);

            auto clock = std::make_unique<MainComponent>();

            // Keys go to the focused component, or to the window when none has focus, and
            // travel only upwards: the window listens for the command's key as well.
            addKeyListener (clock->getKeyMappings());

           #if ! JUCE_MAC
            // No menu bar outside the window here: the menu goes into one of the window's
            // own. Installed before the content, it adds its height to the window instead
            // of taking it from the clock.
            setMenuBar (clock->getMenuBarModel(), menuBarHeight);
           #endif

            setContentOwned (clock.release(), true);
            fixedSize.keepAt (getWidth(), getHeight());
            centreWithSize (getWidth(), getHeight());
            setVisible (true);
        }

        ~MainWindow() override
        {
            // Both refer to the content, so they go before it.
            if (auto* clock = dynamic_cast<MainComponent*> (getContentComponent()))
                removeKeyListener (clock->getKeyMappings());

            setMenuBar (nullptr);
            clearContentComponent();
        }

        void closeButtonPressed() override
        {
            JUCEApplication::getInstance()->systemRequestedQuit();
        }

        void parentSizeChanged() override
        {
            DocumentWindow::parentSizeChanged();
            fixedSize.screenChanged();
        }

        /** The title bar offers no maximise: the window keeps its size. */
        int getDesktopWindowStyleFlags() const override
        {
            return DocumentWindow::getDesktopWindowStyleFlags() & ~juce::ComponentPeer::windowHasMaximiseButton;
        }

    private:
        static constexpr int menuBarHeight = 24;

        FixedWindowSize fixedSize { *this };      // keeps the size under a window manager too

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    void closeMainWindow()
    {
        // The save it would run uses the clock.
        displayLossSave = nullptr;
        mainWindow = nullptr;
    }

    TerminationSignal terminationSignal;    // SIGTERM quits as SIGINT and the close button do
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<DisplayLossSave> displayLossSave;   // saves both files when the display is lost
};

//==============================================================================
JUCE_CREATE_APPLICATION_DEFINE (TimecodeApplication)

int main (int argc, char* argv[])
{
    // Before JUCE initialises: its message queue takes the lowest free descriptors, which
    // would be those of closed standard streams, and every message written there would
    // land in the queue's wake-up socket.
    const ClosedOutputGuard closedOutputGuard;

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
