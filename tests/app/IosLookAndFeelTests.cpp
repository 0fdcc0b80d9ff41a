/*
 * Pixel tests for IosLookAndFeel: buttons, text editors, popup menu rows, the popup background and
 * combo boxes are drawn into images, and colours, alpha and shapes are checked at chosen pixels.
 * Each test makes its own look-and-feel. It either attaches it to a component and renders that
 * component through Pixels::render, or calls a drawing method directly through Pixels::draw. The
 * anonymous-namespace helpers fix a face colour, a button size and a 196 by 35 row area. Several
 * tests compare renders pixel by pixel, so a change to one drawing path can fail tests beyond its
 * own.
 */
#include "IosLookAndFeel.h"
#include "Pixels.h"

namespace
{
    // A dark face that differs from the light green on-colour, so a render shows which of the two
    // was used.
    const juce::Colour face (70, 70, 70);
    const juce::Colour lightGrey (0xffdcdcdc);

    constexpr int buttonWidth = 50;
    constexpr int buttonHeight = 35;

    /** A text button without text, so that only its face is drawn. */
    struct FaceButton
    {
        // connectedEdges is a mask of juce::Button::Connected* flags, and 0 leaves every side
        // free. Each test declares its look-and-feel before the FaceButton, so the button is
        // destroyed first while the look-and-feel is still alive.
        explicit FaceButton (IosLookAndFeel& lookAndFeel, int connectedEdges = 0)
        {
            button.setLookAndFeel (&lookAndFeel);
            button.setColour (juce::TextButton::buttonColourId, face);
            button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::lightgreen);
            button.setConnectedEdges (connectedEdges);
            button.setSize (buttonWidth, buttonHeight);
        }

        juce::TextButton button;
    };

    // Only a's dimensions are walked. Callers pass two renders of the same component or the same
    // row area, so both images are the same size.
    bool sameImages (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    // The same 196 by 35 that getIdealPopupMenuItemSize returns for every row, so the rows are
    // drawn at the size the menu would give them.
    const juce::Rectangle<int> rowArea (0, 0, 196, 35);

    // The row is drawn as a non-separator with no tick, no submenu, no shortcut and no icon. A
    // null itemColour leaves the text colour to the look-and-feel.
    juce::Image drawRow (IosLookAndFeel& lookAndFeel, const juce::String& text, bool active, bool highlighted,
                         const juce::Colour* itemColour = nullptr)
    {
        return Pixels::draw (rowArea.getWidth(), rowArea.getHeight(), [&] (juce::Graphics& g)
        {
            lookAndFeel.drawPopupMenuItem (g, rowArea, false, active, highlighted, false, false,
                                           text, {}, nullptr, itemColour);
        });
    }
}

//==============================================================================
struct CornerCase
{
    // Becomes the test-name suffix through the instantiation's name generator.
    const char* name;
    int connectedEdges;
    bool topLeftRound, topRightRound, bottomLeftRound, bottomRightRound;
};

class ButtonCorners  : public testing::TestWithParam<CornerCase> {};

// A corner is round only if neither edge that meets there is connected. For example,
// ConnectedOnTop squares both top corners but leaves both bottom corners round.
TEST_P (ButtonCorners, AreRoundOnlyWhereNeitherEdgeIsConnected)
{
    const auto& c = GetParam();
    IosLookAndFeel lookAndFeel;
    FaceButton b (lookAndFeel, c.connectedEdges);
    const auto image = Pixels::render (b.button);

    // With the 50 by 35 button, right is 49 and bottom is 34.
    const auto right = buttonWidth - 1;
    const auto bottom = buttonHeight - 1;

    // JUCE's rasteriser leaves the rightmost column of a filled path at alpha 253.
    const auto edgeTolerance = 3;

    // x and y give the corner pixel itself; insideX and insideY give the pixel two steps in along
    // the diagonal.
    struct Corner { const char* name; bool round; int x, y, insideX, insideY; };

    // The pixel two in from a corner lies outside a 10-pixel arc but inside a smaller one.
    for (const auto& corner : { Corner { "top left",     c.topLeftRound,     0,     0,      2,         2 },
                                Corner { "top right",    c.topRightRound,    right, 0,      right - 2, 2 },
                                Corner { "bottom left",  c.bottomLeftRound,  0,     bottom, 2,         bottom - 2 },
                                Corner { "bottom right", c.bottomRightRound, right, bottom, right - 2, bottom - 2 } })
    {
        SCOPED_TRACE (corner.name);

        // For a radius-10 arc centred at (10, 10), the centre of pixel (2, 2) sits at (2.5, 2.5),
        // about 10.6 from the arc's centre. It is therefore uncovered, so an alpha under 64 shows
        // that the radius is at least about that large.
        if (corner.round)
        {
            EXPECT_TRUE (Pixels::isTransparent (image, corner.x, corner.y));
            EXPECT_LT (image.getPixelAt (corner.insideX, corner.insideY).getAlpha(), 64);
        }
        else
        {
            // A square corner must be filled right to its last pixel with the face colour, within
            // the rasteriser tolerance.
            EXPECT_TRUE (Pixels::isNear (image.getPixelAt (corner.x, corner.y), face, edgeTolerance));
        }
    }

    // The face reaches every edge in full: not inset, no outline.
    EXPECT_TRUE (Pixels::isNear (image.getPixelAt (0, buttonHeight / 2), face, edgeTolerance));
    // The right column uses the same tolerance, because the filled path leaves it at alpha 253.
    EXPECT_TRUE (Pixels::isNear (image.getPixelAt (right, buttonHeight / 2), face, edgeTolerance));
    EXPECT_TRUE (Pixels::isNear (image.getPixelAt (buttonWidth / 2, 0), face, edgeTolerance));
    EXPECT_TRUE (Pixels::isNear (image.getPixelAt (buttonWidth / 2, bottom), face, edgeTolerance));
}

INSTANTIATE_TEST_SUITE_P (IosLookAndFeel, ButtonCorners, testing::Values (
    CornerCase { "none",                   0,                                                       true,  true,  true,  true  },
    CornerCase { "left",                   juce::Button::ConnectedOnLeft,                           false, true,  false, true  },
    CornerCase { "right",                  juce::Button::ConnectedOnRight,                          true,  false, true,  false },
    CornerCase { "top",                    juce::Button::ConnectedOnTop,                            false, false, true,  true  },
    CornerCase { "leftAndRight",           juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight,
                                                                                                    false, false, false, false },
    CornerCase { "rightAndBottom",         juce::Button::ConnectedOnRight | juce::Button::ConnectedOnBottom,
                                                                                                    true,  false, false, false },
    CornerCase { "leftAndBottom",          juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnBottom,
                                                                                                    false, true,  false, false },
    CornerCase { "allFour",                juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight
                                             | juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom,
                                                                                                    false, false, false, false }),
    [] (const testing::TestParamInfo<CornerCase>& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST (IosLookAndFeelButton, FaceIsTheSameHoveredPressedOrDisabled)
{
    IosLookAndFeel lookAndFeel;

    // One all-round shape and one half-square shape. The cast turns the enum flag into an int, so
    // both values share one initializer-list type.
    for (const auto edges : { 0, (int) juce::Button::ConnectedOnRight })
    {
        SCOPED_TRACE (edges);
        FaceButton b (lookAndFeel, edges);
        // The untouched resting render is the reference that every other state must match exactly.
        const auto resting = Pixels::render (b.button);

        // setState changes the button's state directly, with no mouse events needed.
        b.button.setState (juce::Button::buttonOver);
        EXPECT_TRUE (sameImages (Pixels::render (b.button), resting)) << "hovered";

        b.button.setState (juce::Button::buttonDown);
        EXPECT_TRUE (sameImages (Pixels::render (b.button), resting)) << "pressed";

        // The button goes back to normal before it is disabled, so the disabled render does not
        // also carry the pressed state.
        b.button.setState (juce::Button::buttonNormal);
        b.button.setEnabled (false);
        EXPECT_TRUE (sameImages (Pixels::render (b.button), resting)) << "disabled";
    }
}

// Toggled on and pressed at once, the centre must be exactly light green (tolerance 0). The corner
// at (0, 0) stays transparent, so the shape is unchanged.
TEST (IosLookAndFeelButton, OnStateChangesOnlyTheColour)
{
    IosLookAndFeel lookAndFeel;
    FaceButton b (lookAndFeel);
    b.button.setToggleState (true, juce::dontSendNotification);
    b.button.setState (juce::Button::buttonDown);

    const auto image = Pixels::render (b.button);

    EXPECT_TRUE (Pixels::isNear (image.getPixelAt (buttonWidth / 2, buttonHeight / 2), juce::Colours::lightgreen, 0));
    EXPECT_TRUE (Pixels::isTransparent (image, 0, 0));
}

//==============================================================================
TEST (IosLookAndFeelTextEditor, PaintsNoBackgroundOrOutline)
{
    IosLookAndFeel lookAndFeel;
    juce::TextEditor editor;
    editor.setLookAndFeel (&lookAndFeel);
    // Loud background and outline colours, so any of them painted would break the check that the
    // editor is clear.
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::red);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::blue);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::blue);
    editor.setSize (60, 20);

    EXPECT_TRUE (Pixels::isClear (Pixels::render (editor), editor.getLocalBounds()));

    // "88" gives the check some glyph strokes to inspect.
    editor.setText ("88");
    const auto image = Pixels::render (editor);
    int inked = 0;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);

            // Only pixels that are at least half covered are checked. The colour is compared at
            // full alpha, so anti-aliased edges do not fail the white test.
            if (pixel.getAlpha() >= 128)
            {
                ++inked;
                ASSERT_TRUE (Pixels::isNear (pixel.withAlpha ((juce::uint8) 255), juce::Colours::white, 4)) << x << ", " << y;
            }
        }
    }

    // Without at least one inked pixel, the colour loop above would pass on an empty image.
    EXPECT_GT (inked, 0) << "the text is drawn, in white";
}

//==============================================================================
TEST (IosLookAndFeelPopup, EveryRowAsksForTheSameSize)
{
    IosLookAndFeel lookAndFeel;

    struct Row { juce::String text; bool separator; int standardHeight; };

    // The rows cover plain text, empty text with its own standardHeight, a 420-character string
    // and a separator. All of them must get 196 by 35, so text, separator flag and standardHeight
    // are all ignored.
    for (const auto& row : { Row { "Select input", false, 0 },
                             Row { {}, false, 17 },
                             Row { juce::String::repeatedString ("very long input name ", 20), false, 60 },
                             Row { {}, true, 24 } })
    {
        SCOPED_TRACE (row.text + (row.separator ? " separator" : ""));
        int width = 0, height = 0;
        lookAndFeel.getIdealPopupMenuItemSize (row.text, row.separator, row.standardHeight, width, height);

        EXPECT_EQ (width, 196);
        EXPECT_EQ (height, 35);
    }
}

TEST (IosLookAndFeelPopup, SeparatorIsATranslucentBandOfTheWholeRow)
{
    IosLookAndFeel lookAndFeel;
    // Every flag is true, including separator, and text and a shortcut are given. Every pixel must
    // still be the one translucent colour, so neither the text nor the shortcut is drawn on a
    // separator.
    const auto image = Pixels::draw (rowArea.getWidth(), rowArea.getHeight(), [&] (juce::Graphics& g)
    {
        lookAndFeel.drawPopupMenuItem (g, rowArea, true, true, true, true, true, "ignored", "Ctrl+X", nullptr, nullptr);
    });

    // Premultiplied storage leaves a little rounding on the colour channels.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_TRUE (Pixels::isNear (image.getPixelAt (x, y), juce::Colour (0x4cdcdcdc), 4)) << x << ", " << y;
}

struct RowCase
{
    const char* name;
    bool active, highlighted;
    // The factor that scales each pixel's alpha from the active, unhighlighted render of the same
    // text.
    float alphaOfPlainRow;
};

class PopupRowText  : public testing::TestWithParam<RowCase> {};

TEST_P (PopupRowText, HasNoBackgroundAndItsAlphaFollowsActivity)
{
    const auto& c = GetParam();
    IosLookAndFeel lookAndFeel;
    const juce::String text ("No inputs available");

    const auto plain = drawRow (lookAndFeel, text, true, false);
    const auto image = drawRow (lookAndFeel, text, c.active, c.highlighted);

    // The first 20 columns hold no text, since it is centred, so any ink there would be a
    // background.
    EXPECT_TRUE (Pixels::isClear (image, { 0, 0, 20, rowArea.getHeight() })) << "no background";

    int inked = 0;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto reference = plain.getPixelAt (x, y);
            // For example, a reference alpha of 200 with factor 0.5 expects 100, give or take 1
            // for rounding.
            const auto expectedAlpha = juce::roundToInt (reference.getAlpha() * c.alphaOfPlainRow);

            ASSERT_NEAR (image.getPixelAt (x, y).getAlpha(), expectedAlpha, 1) << x << ", " << y;

            // The reference row's solid text pixels must be light grey. The alpha checks above
            // then carry that colour to the scaled rows.
            if (reference.getAlpha() >= 128)
            {
                ++inked;
                ASSERT_TRUE (Pixels::isNear (reference.withAlpha ((juce::uint8) 255), lightGrey, 4));
            }
        }
    }

    EXPECT_GT (inked, 0);
}

// The inactive highlighted row matches the inactive plain one, so highlighting has no effect on an
// inactive row.
INSTANTIATE_TEST_SUITE_P (IosLookAndFeel, PopupRowText, testing::Values (
    RowCase { "active",              true,  false, 1.0f },
    RowCase { "inactive",            false, false, 0.5f },
    RowCase { "inactiveHighlighted", false, true,  0.5f }),
    [] (const testing::TestParamInfo<RowCase>& testInfo) { return std::string (testInfo.param.name); });

TEST (IosLookAndFeelPopup, ActiveHighlightedRowIsALightRoundedBandWithDarkText)
{
    IosLookAndFeel lookAndFeel;
    // The row is active and highlighted.
    const auto image = drawRow (lookAndFeel, "127.0.0.1", true, true);

    EXPECT_TRUE (Pixels::isTransparent (image, 0, 0)) << "rounded corner";
    // At x = 5 on the centre row, inside the rounded band, the colour must be exactly light grey.
    EXPECT_TRUE (Pixels::isNear (image.getPixelAt (5, rowArea.getCentreY()), lightGrey, 0));

    int darkPixels = 0;

    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).isOpaque() && image.getPixelAt (x, y).getRed() < 128)
                ++darkPixels;

    EXPECT_GT (darkPixels, 0) << "the text is dark over the light band";
}

TEST (IosLookAndFeelPopup, ItemColourReplacesTheTextColour)
{
    IosLookAndFeel lookAndFeel;
    const auto red = juce::Colours::red;
    // With an item colour given, every solid text pixel must be that colour, not the light grey
    // default.
    const auto image = drawRow (lookAndFeel, "MIDI", true, false, &red);

    const auto ink = Pixels::inkBounds (image, rowArea);
    ASSERT_FALSE (ink.isEmpty());

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() >= 128)
            {
                ASSERT_TRUE (Pixels::isNear (image.getPixelAt (x, y).withAlpha ((juce::uint8) 255), red, 4));
            }
}

//==============================================================================
namespace
{
    // Replaces only the popup menu font, so the cap on the row font can be tested at chosen
    // heights.
    struct PopupFontLookAndFeel  : public IosLookAndFeel
    {
        explicit PopupFontLookAndFeel (float h) : popupFontHeight (h) {}
        juce::Font getPopupMenuFont() override     { return juce::Font (popupFontHeight); }
        float popupFontHeight;
    };
}

// The row font is the popup font height capped at 14: 20 draws at 14, while 14 and 11 draw at
// their own height. drawnAt repeats the row's text drawing, so the two renders must match pixel
// for pixel.
TEST (IosLookAndFeelPopup, RowFontIsCappedAtFourteen)
{
    const juce::String text ("Select input");

    const auto drawnAt = [&] (float height)
    {
        return Pixels::draw (rowArea.getWidth(), rowArea.getHeight(), [&] (juce::Graphics& g)
        {
            g.setColour (lightGrey);
            g.setFont (juce::Font (height));
            // A maximum of one line and a minimum scale of 0, as the row must use for the images
            // to be identical.
            g.drawFittedText (text, rowArea, juce::Justification::centred, 1, 0.0f);
        });
    };

    IosLookAndFeel inherited;
    EXPECT_TRUE (sameImages (drawRow (inherited, text, true, false), drawnAt (14.0f))) << "the inherited 17";

    struct FontCase { float popupFont, drawn; };

    for (const auto& c : { FontCase { 20.0f, 14.0f }, FontCase { 14.0f, 14.0f }, FontCase { 11.0f, 11.0f } })
    {
        SCOPED_TRACE (c.popupFont);
        PopupFontLookAndFeel lookAndFeel (c.popupFont);
        EXPECT_TRUE (sameImages (drawRow (lookAndFeel, text, true, false), drawnAt (c.drawn)));
    }
}

TEST (IosLookAndFeelPopup, BackgroundLeavesTheTopRowsAndCornersClear)
{
    IosLookAndFeel lookAndFeel;

    // Panels of 1 to 3 rows draw nothing at all.
    for (const auto height : { 1, 2, 3 })
    {
        SCOPED_TRACE (height);
        const auto image = Pixels::draw (100, height, [&] (juce::Graphics& g) { lookAndFeel.drawPopupMenuBackground (g, 100, height); });
        EXPECT_TRUE (Pixels::isClear (image, image.getBounds()));
    }

    const auto thin = Pixels::draw (100, 4, [&] (juce::Graphics& g) { lookAndFeel.drawPopupMenuBackground (g, 100, 4); });
    EXPECT_FALSE (Pixels::isClear (thin, thin.getBounds())) << "four rows high, the panel shows";

    // On 200 by 100, the top two rows are clear and the panel starts by row 3. The sides and
    // bottom are filled in the middle, while all four corners of the panel area are transparent,
    // showing rounding.
    const auto image = Pixels::draw (200, 100, [&] (juce::Graphics& g) { lookAndFeel.drawPopupMenuBackground (g, 200, 100); });
    // The translucent panel colour, within 1 per channel.
    const juce::Colour panel (0xe6353535);

    EXPECT_TRUE (Pixels::isClear (image, { 0, 0, 200, 2 }));
    EXPECT_TRUE (Pixels::isNear (image.getPixelAt (100, 50), panel, 1));
    EXPECT_TRUE (Pixels::isNear (image.getPixelAt (100, 3), panel, 1));
    EXPECT_TRUE (Pixels::isNear (image.getPixelAt (1, 50), panel, 1));
    EXPECT_TRUE (Pixels::isNear (image.getPixelAt (100, 98), panel, 1));

    for (const auto corner : { juce::Point<int> (0, 3), { 199, 3 }, { 0, 99 }, { 199, 99 } })
        EXPECT_TRUE (Pixels::isTransparent (image, corner.x, corner.y)) << corner.toString();
}

//==============================================================================
TEST (IosLookAndFeelComboBox, IsABottomLineWithCentredText)
{
    IosLookAndFeel lookAndFeel;
    juce::ComboBox box;
    box.setLookAndFeel (&lookAndFeel);
    box.setTextWhenNothingSelected ("Select input");
    box.setSize (200, 35);

    // Used both for the placeholder text and, at half alpha, for the bottom line.
    const juce::Colour darkGrey (40, 40, 40);
    const auto bottom = box.getHeight() - 1;

    const auto checkCentredText = [&] (const juce::Image& image, juce::Colour textColour)
    {
        const juce::Rectangle<int> above (0, 0, box.getWidth(), bottom);
        const auto ink = Pixels::inkBounds (image, above);

        ASSERT_FALSE (ink.isEmpty());
        // In the 200 by 35 box, the ink's centre must lie within 2 of x = 100 and within 3 of y =
        // 17.
        EXPECT_NEAR (ink.getCentreX(), box.getWidth() / 2, 2);
        EXPECT_NEAR (ink.getCentreY(), box.getHeight() / 2, 3);

        // Where the default look puts its arrow and outline, nothing is drawn.
        EXPECT_TRUE (Pixels::isClear (image, { 0, 0, 30, bottom }));
        EXPECT_TRUE (Pixels::isClear (image, { box.getWidth() - 30, 0, 30, bottom }));

        for (int y = 0; y < bottom; ++y)
            for (int x = 0; x < box.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() >= 128)
                {
                    ASSERT_TRUE (Pixels::isNear (image.getPixelAt (x, y).withAlpha ((juce::uint8) 255), textColour, 4));
                }

        // A one-pixel line centred on the bottom edge: its upper half covers the last row.
        for (int x = 0; x < box.getWidth(); ++x)
            ASSERT_TRUE (Pixels::isNear (image.getPixelAt (x, bottom), darkGrey.withAlpha ((juce::uint8) 128), 4)) << x;
    };

    {
        SCOPED_TRACE ("nothing selected");
        // With nothing selected, the placeholder is drawn in dark grey.
        checkCentredText (Pixels::render (box), darkGrey);
    }

    box.addItem ("127.0.0.1", 1);
    box.setSelectedId (1, juce::dontSendNotification);

    {
        SCOPED_TRACE ("an item selected");
        // Once an item is selected, the text takes the box's own text colour, while the layout and
        // the bottom line stay the same.
        checkCentredText (Pixels::render (box), box.findColour (juce::ComboBox::textColourId));
    }
}
