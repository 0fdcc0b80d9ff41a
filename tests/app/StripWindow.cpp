/*
 * Runs a one-shot screen capture. `initialise` takes the output path from the command line, opens
 * a fixed-size window around `MainComponent` with its settings strip forced visible, and starts a
 * timer. The single timer callback runs ImageMagick's `import` on the whole root window into that
 * path, then quits with 0 when `import` exits with 0 and 1 otherwise. A missing path quits at once
 * with 2.
 */
#include <juce_gui_basics/juce_gui_basics.h>
#include "MainComponent.h"

//==============================================================================
/** Opens the clock window with its settings strip shown, grabs the whole screen
    into the PNG file named on the command line with ImageMagick's import, and quits.
*/
class StripWindowApplication  : public juce::JUCEApplication,
                                private juce::Timer
{
public:
    const juce::String getApplicationName() override        { return "Orlix"; }
    const juce::String getApplicationVersion() override     { return "1.1.0"; }
    // Allowing several instances means each launch runs its own capture rather than passing its
    // command line to one already running.
    bool moreThanOneInstanceAllowed() override              { return true; }

    void initialise (const juce::String& commandLine) override
    {
        // Surrounding quotes and whitespace are stripped, so a quoted path with spaces works as
        // one argument.
        outputFile = commandLine.unquoted().trim();

        if (outputFile.isEmpty())
        {
            std::cerr << "usage: orlix_strip_window <file.png>" << std::endl;
            setApplicationReturnValue (2);
            quit();
            return;
        }

        window = std::make_unique<juce::DocumentWindow> (getApplicationName(), juce::Colour (40, 40, 40),
                                                         juce::DocumentWindow::allButtons);
        window->setUsingNativeTitleBar (true);
        window->setContentOwned (new MainComponent(), true);
        window->setResizable (false, false);
        window->centreWithSize (window->getWidth(), window->getHeight());
        // The strip is set up before the window is shown, so the first paint already includes it.
        showStrip (*window->getContentComponent());
        window->setVisible (true);

        // Time for the window to be mapped and painted before the screen is read.
        startTimer (1500);
    }

    void shutdown() override                                { window = nullptr; }

private:
    /** The strip as it looks when first opened: default fields, the channel list. */
    static void showStrip (juce::Component& content)
    {
        // Only direct children are searched; every `SettingsComponent` found among them is reset
        // and shown.
        for (auto* child : content.getChildren())
        {
            if (auto* strip = dynamic_cast<SettingsComponent*> (child))
            {
                strip->preRollValue.setText ("1.0", juce::dontSendNotification);
                strip->postRollValue.setText ("1.0", juce::dontSendNotification);
                strip->channelCombo.setVisible (true);
                strip->setVisible (true);
            }
        }
    }

    void timerCallback() override
    {
        // Stopping first makes the callback run once, even though the grab below can block for up
        // to 30 seconds.
        stopTimer();

        juce::ChildProcess grab;
        auto grabbed = false;

        if (grab.start (juce::StringArray { "import", "-window", "root", outputFile }))
        {
            // On timeout the process is killed and counted as a failed grab.
            if (grab.waitForProcessToFinish (30000))
                grabbed = grab.getExitCode() == 0;
            else
                grab.kill();
        }

        if (! grabbed)
            std::cerr << "could not grab the screen into " << outputFile << std::endl;

        setApplicationReturnValue (grabbed ? 0 : 1);
        quit();
    }

    juce::String outputFile;
    std::unique_ptr<juce::DocumentWindow> window;
};

//==============================================================================
START_JUCE_APPLICATION (StripWindowApplication)
