#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** The program's look-and-feel: flat rounded button faces, combo boxes drawn as
    a bare underline with centred text, dark translucent popup lists with rows
    of one fixed size, and text editors without background or outline.

    There is no shared instance: each owner holds its own and sets it on the
    children that should use it.
*/
class IosLookAndFeel  : public juce::LookAndFeel_V4
{
public:
    IosLookAndFeel();
    ~IosLookAndFeel() override = default;

    //==============================================================================
    /** Fills the button's whole face in its colour, squaring the corners on its connected edges. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    //==============================================================================
    /** Text editors are transparent: these draw nothing. */
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    //==============================================================================
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;

    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;

    /** Every row, separators included, asks for popupItemWidth × popupItemHeight. */
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    //==============================================================================
    /** Draws only a line along the bottom edge. */
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH,
                       juce::ComboBox&) override;

    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;

    //==============================================================================
    const int cornerRadius;     // button faces, the popup panel and its highlighted row
    const int fontHeight;       // button and combo box text; the most a popup row's text may have
    const int popupItemWidth;
    const int popupItemHeight;

private:
    /** The inherited combo box font at fontHeight. */
    juce::Font getComboBoxFontAtFixedHeight (juce::ComboBox&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IosLookAndFeel)
};
