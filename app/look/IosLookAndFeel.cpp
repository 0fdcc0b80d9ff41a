/*
 * Implements the look-and-feel declared alongside it. The constructor sets the popup menu and text
 * editor colours, and the drawing methods read them back through findColour, along with the four
 * fixed sizes set in the initialiser list. Buttons get rounded corners except where an edge meets
 * a neighbour. Popup rows are drawn with centred text whose font is capped at fontHeight. Combo
 * boxes draw only an underline, with their text centred across the whole box.
 */
#include "IosLookAndFeel.h"
#include "Palette.h"

//==============================================================================
IosLookAndFeel::IosLookAndFeel()
    : cornerRadius (10),
      fontHeight (14),
      popupItemWidth (196),
      popupItemHeight (35)
{
    const auto lightGrey = juce::Colour (220, 220, 220);
    const auto translucentDarkGrey = juce::Colour (53, 53, 53).withAlpha (0.9f);

    // A highlighted row swaps the normal row's colours: a light background with the dark
    // translucent grey as its text.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, lightGrey);
    setColour (juce::PopupMenu::highlightedTextColourId, translucentDarkGrey);
    setColour (juce::PopupMenu::backgroundColourId, translucentDarkGrey);
    setColour (juce::PopupMenu::textColourId, lightGrey);
    setColour (juce::TextEditor::highlightColourId, juce::Colours::darkgrey);
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    setColour (juce::TextEditor::textColourId, juce::Colours::white);
}

//==============================================================================
void IosLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                           bool, bool)
{
    const auto area = button.getLocalBounds().toFloat();
    const auto corner = (float) cornerRadius;
    const auto left = button.isConnectedOnLeft();
    const auto right = button.isConnectedOnRight();
    const auto top = button.isConnectedOnTop();
    const auto bottom = button.isConnectedOnBottom();

    g.setColour (backgroundColour);

    // With no neighbour on any side, a plain rounded rectangle is enough.
    if (! (left || right || top || bottom))
    {
        g.fillRoundedRectangle (area, corner);
        return;
    }

    // A corner stays round only where neither of its edges meets a neighbour.
    juce::Path face;
    // The flags run top-left, top-right, bottom-left, bottom-right. For example, a button
    // connected only on its right keeps its two left corners round and squares its two right ones.
    face.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), corner, corner,
                              ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));
    g.fillPath (face);
}

juce::Font IosLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    // The button's height is ignored, so every text button uses the same font size.
    return juce::Font ((float) fontHeight, juce::Font::plain);
}

//==============================================================================
void IosLookAndFeel::fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor&) {}

void IosLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

//==============================================================================
void IosLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The top rows stay clear, so the panel starts just below the box it drops from.
    const auto trimmedTop = juce::jmin (2, height);
    // For a 200 × 100 menu this gives (0.5, 2.5, 199, 97). jmin keeps the trim from exceeding the
    // height, so a menu under 2 pixels tall ends up with an empty area.
    const auto area = juce::Rectangle<int> (width, height).withTrimmedTop (trimmedTop).toFloat().reduced (0.5f);

    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRoundedRectangle (area, (float) cornerRadius);
}

void IosLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                        bool isSeparator, bool isActive, bool isHighlighted, bool, bool,
                                        const juce::String& text, const juce::String&,
                                        const juce::Drawable*, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        // A separator fills the whole row it is given with faint text colour, instead of drawing a
        // thin line.
        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.3f));
        g.fillRect (area);
        return;
    }

    // An item's own colour is used only on rows that are not highlighted; the highlighted branch
    // sets its own text colour.
    const auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);

    if (isActive && isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (area.toFloat(), (float) cornerRadius);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        // Inactive rows keep their hue at half its alpha.
        g.setColour (colour.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    }

    auto font = getPopupMenuFont();

    // This only shrinks the font: a popup font smaller than fontHeight is kept as it is.
    if (font.getHeight() > (float) fontHeight)
        font.setHeight ((float) fontHeight);

    g.setFont (font);
    g.drawFittedText (text, area, juce::Justification::centred, 1, 0.0f);
}

void IosLookAndFeel::getIdealPopupMenuItemSize (const juce::String&, bool, int, int& idealWidth, int& idealHeight)
{
    idealWidth = popupItemWidth;
    idealHeight = popupItemHeight;
}

//==============================================================================
void IosLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    // Left set on purpose: the nothing-selected text is drawn in it right after.
    g.setColour (Palette::background);
    // The line runs along y = height, the component's bottom edge itself.
    g.drawLine (0.0f, (float) height, (float) width, (float) height);
}

void IosLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // No arrow button is drawn, so the label covers the whole box, and centring it centres the
    // text across the full width.
    label.setBounds (box.getLocalBounds());
    label.setFont (getComboBoxFontAtFixedHeight (box));
    label.setJustificationType (juce::Justification::centred);
}

void IosLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label&)
{
    g.setFont (getComboBoxFontAtFixedHeight (box));
    // Uses the same font and centring as positionComboBoxText, so the placeholder sits exactly
    // where a selected item's text would.
    g.drawText (box.getTextWhenNothingSelected(), box.getLocalBounds(), juce::Justification::centred, true);
}

juce::Font IosLookAndFeel::getComboBoxFontAtFixedHeight (juce::ComboBox& box)
{
    // Only the height is replaced; the inherited font's typeface and style are kept.
    return getComboBoxFont (box).withHeight ((float) fontHeight);
}
