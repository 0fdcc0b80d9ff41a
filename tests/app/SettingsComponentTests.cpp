/*
 * Renders a SettingsComponent at 200 by 70 and checks it in pixels and through its children. The
 * checks cover the panel's shape, its dividing lines, where the captions, value fields and lists
 * sit, which child takes a click, how an open field editor draws, what the lists hold at first and
 * when they first report, and how an empty list's popup row looks. Most tests share StripFixture.
 * The report test builds its own strip so it can attach handlers before the message loop runs. The
 * popup test needs a display and is skipped on machines that have MIDI inputs.
 */
#include "SettingsComponent.h"
#include "MessageLoop.h"
#include "Pixels.h"
#include <juce_audio_devices/juce_audio_devices.h>

namespace
{
    // This is the panel colour the pixel checks compare against, most of them with a tolerance of
    // 0, so the panel must be drawn in exactly this colour.
    const juce::Colour lightBlue (0xffadd8e6);
    // A dividing line is expected as the translucent line colour composited over the panel, so the
    // lines are checked only where they cross the panel.
    const juce::Colour lineOverPanel = lightBlue.overlaidWith (juce::Colour (0x4c282828));

    /** The strip at the size the clock window gives it. */
    struct StripFixture  : public testing::Test
    {
        StripFixture()
        {
            // At 200 by 70 the layout splits into two rows 35 pixels high, with the upper row
            // divided at x 99; every pixel and bounds check below depends on this size.
            strip.setSize (200, 70);
        }

        SettingsComponent strip;
    };
}

//==============================================================================
TEST_F (StripFixture, PanelIsLightBlueWithRoundedLowerCornersAndAClearBottomRow)
{
    // Inner points at y 50 and y 68, and both top corners, must be pure panel. The bottom corners
    // of row 68 must be transparent, as rounding the lower corners leaves them, and row 69 must be
    // entirely clear, so the panel ends one row above the bottom.
    const auto image = Pixels::render (strip);

    EXPECT_TRUE (Pixels::isNear (image.getPixelAt (100, 50), lightBlue, 0));
    EXPECT_TRUE (Pixels::isNear (image.getPixelAt (0, 0), lightBlue, 0)) << "square where it meets the buttons";
    EXPECT_TRUE (Pixels::isNear (image.getPixelAt (199, 0), lightBlue, 3)) << "square where it meets the buttons";
    EXPECT_TRUE (Pixels::isNear (image.getPixelAt (100, 68), lightBlue, 0));
    EXPECT_TRUE (Pixels::isTransparent (image, 0, 68));
    EXPECT_TRUE (Pixels::isTransparent (image, 199, 68));
    EXPECT_TRUE (Pixels::isClear (image, { 0, 69, 200, 1 }));
}

TEST_F (StripFixture, LinesSplitTheUpperHalfAndTheListRow)
{
    // A horizontal line runs along row 35 across the full width, and a vertical line runs in
    // column 99 from the top down to row 34. Column 98 and points at rows 34 and 36 stay plain
    // panel, so each line is one pixel thick.
    const auto image = Pixels::render (strip);

    for (const auto x : { 0, 10, 99, 150, 199 })
        EXPECT_TRUE (Pixels::isNear (image.getPixelAt (x, 35), lineOverPanel)) << "row 35 at x " << x;

    for (const auto y : { 0, 2, 30, 34 })
    {
        EXPECT_TRUE (Pixels::isNear (image.getPixelAt (99, y), lineOverPanel)) << "column 99 at y " << y;
        EXPECT_TRUE (Pixels::isNear (image.getPixelAt (98, y), lightBlue, 0)) << "column 98 at y " << y;
    }

    EXPECT_TRUE (Pixels::isNear (image.getPixelAt (100, 2), lightBlue, 0));
    EXPECT_TRUE (Pixels::isNear (image.getPixelAt (190, 34), lightBlue, 0));
    EXPECT_TRUE (Pixels::isNear (image.getPixelAt (190, 36), lightBlue, 0));
    EXPECT_TRUE (Pixels::isNear (image.getPixelAt (99, 40), lightBlue, 0)) << "the column line stops at the middle";
}

TEST_F (StripFixture, ChildrenSitWhereTheLayoutPutsThem)
{
    // Each row gives the bounds and visibility expected before any source is chosen. Captions are
    // 70 wide and values 50 wide, so each value overlaps the last 10 pixels of its caption (60 to
    // 70 and 160 to 170). The three lists share the whole lower row and are all hidden.
    struct Child { const char* name; juce::Component& component; juce::Rectangle<int> bounds; bool visible; };

    for (const auto& child : { Child { "preRollCaption",  strip.preRollCaption,  { 0, 0, 70, 35 },    true },
                               Child { "postRollCaption", strip.postRollCaption, { 100, 0, 70, 35 },  true },
                               Child { "preRollValue",    strip.preRollValue,    { 60, 8, 50, 19 },   true },
                               Child { "postRollValue",   strip.postRollValue,   { 160, 8, 50, 19 },  true },
                               Child { "midiCombo",       strip.midiCombo,       { 0, 35, 200, 35 },  false },
                               Child { "channelCombo",    strip.channelCombo,    { 0, 35, 200, 35 },  false },
                               Child { "ipCombo",         strip.ipCombo,         { 0, 35, 200, 35 },  false } })
    {
        SCOPED_TRACE (child.name);
        EXPECT_EQ (child.component.getBounds(), child.bounds);
        EXPECT_EQ (child.component.isVisible(), child.visible);
    }

    EXPECT_EQ (strip.preRollCaption.getText(), "Pre roll");
    EXPECT_EQ (strip.postRollCaption.getText(), "Post roll");
    // The value fields start empty; the source-selection tests show a MainComponent filling them
    // from its loaded state.
    EXPECT_TRUE (strip.preRollValue.getText().isEmpty());
    EXPECT_TRUE (strip.postRollValue.getText().isEmpty());
}

TEST_F (StripFixture, EachFieldTakesTheClicksOverTheEndOfItsCaption)
{
    // getComponentAt finds nothing in a component that is not visible, so the strip itself must be
    // shown for its children to be hit.
    strip.setVisible (true);

    EXPECT_EQ (strip.getComponentAt (30, 17), &strip.preRollCaption);
    // x 65 lies in both the caption (0 to 70) and the value (60 to 110). The value is expected, so
    // it must sit in front of its caption.
    EXPECT_EQ (strip.getComponentAt (65, 17), &strip.preRollValue);
    EXPECT_EQ (strip.getComponentAt (130, 17), &strip.postRollCaption);
    EXPECT_EQ (strip.getComponentAt (165, 17), &strip.postRollValue);
    EXPECT_EQ (strip.getComponentAt (100, 50), &strip) << "no list is shown yet";
}

TEST_F (StripFixture, OpenFieldEditorIsLeftAlignedWhiteTextOverThePanel)
{
    auto& field = strip.preRollValue;
    // The field gets text so the editor has characters to draw; showEditor creates the TextEditor
    // that getCurrentTextEditor then returns.
    field.setText ("1.0", juce::dontSendNotification);
    field.showEditor();

    auto* editor = field.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getJustificationType().getFlags(), juce::Justification::centredLeft);
    // The editor must use the strip's own look-and-feel, the same object the popup test later
    // draws reference rows with.
    EXPECT_EQ (&editor->getLookAndFeel(), &strip.iosLookAndFeel);

    // Without the selection, only the panel and the white text remain under the field.
    editor->setHighlightedRegion ({});
    const auto image = Pixels::render (strip);
    int lighterThanPanel = 0;

    // Up to the dividing line; beyond it lies the post-roll caption.
    for (int y = field.getY(); y < field.getBottom(); ++y)
    {
        for (int x = field.getX(); x < 99; ++x)
        {
            const auto pixel = image.getPixelAt (x, y);

            // No pixel inside the field may be darker than the panel in any channel, so the editor
            // paints no background or outline of its own, and its ink only lightens the panel.
            ASSERT_TRUE (pixel.getRed() >= lightBlue.getRed() && pixel.getGreen() >= lightBlue.getGreen()
                           && pixel.getBlue() >= lightBlue.getBlue()) << x << ", " << y << ": " << Pixels::describe (pixel);

            // Pixels whose red channel is above 230 are counted as the white text.
            if (pixel.getRed() > 230)
                ++lighterThanPanel;
        }
    }

    EXPECT_GT (lighterThanPanel, 0) << "the text shows";
    // hideEditor (true) discards the edit, so the strip is destroyed with no editor open.
    field.hideEditor (true);
}

//==============================================================================
TEST_F (StripFixture, ListsStartWithTheirInputsAndNoSelection)
{
    // The MIDI items mirror getAvailableDevices in order, with ids starting at 1 (index 0 has id
    // 1), since ComboBox ids must be non-zero.
    const auto midiInputs = juce::MidiInput::getAvailableDevices();
    ASSERT_EQ (strip.midiCombo.getNumItems(), midiInputs.size());

    for (int i = 0; i < midiInputs.size(); ++i)
    {
        EXPECT_EQ (strip.midiCombo.getItemText (i), midiInputs[i].name);
        EXPECT_EQ (strip.midiCombo.getItemId (i), i + 1);
    }

    for (auto* list : { &strip.midiCombo, &strip.channelCombo })
    {
        // With nothing selected the lists show the placeholder text, and with no items they show
        // the no-choices text.
        EXPECT_EQ (list->getSelectedItemIndex(), -1);
        EXPECT_EQ (list->getTextWhenNothingSelected(), "Select input");
        EXPECT_EQ (list->getTextWhenNoChoicesAvailable(), "No inputs available");
    }

    EXPECT_EQ (strip.channelCombo.getNumItems(), 0) << "the clock window fills it";

    juce::Array<juce::IPAddress> addresses;
    // Passing false leaves IPv6 addresses out, which the colon check at the end confirms.
    juce::IPAddress::findAllAddresses (addresses, false);
    ASSERT_EQ (strip.ipCombo.getNumItems(), addresses.size());

    juce::StringArray texts;

    for (int i = 0; i < addresses.size(); ++i)
    {
        texts.add (strip.ipCombo.getItemText (i));
        EXPECT_EQ (texts[i], addresses.getReference (i).toString());
        EXPECT_EQ (strip.ipCombo.getItemId (i), i + 1);
    }

    EXPECT_TRUE (texts.contains ("127.0.0.1"));
    EXPECT_FALSE (texts.joinIntoString (" ").contains (":")) << "IPv4 only";
}

// The test builds its own strip, not the fixture's, so the handlers are in place before any
// message loop runs.
TEST (SettingsStrip, FirstAddressAndEmptyChannelReportOnceTheLoopRuns)
{
    SettingsComponent strip;
    int ipReports = 0, channelReports = 0, midiReports = 0;
    juce::String reportedAddress;

    // Handlers set after construction, as the clock window does.
    strip.ipCombo.onChange = [&] { ++ipReports; reportedAddress = strip.ipCombo.getText(); };
    strip.channelCombo.onChange = [&] { ++channelReports; };
    strip.midiCombo.onChange = [&] { ++midiReports; };

    EXPECT_EQ (ipReports, 0) << "nothing is reported before the loop runs";
    // The first address is already selected at construction, but its report is queued. Handlers
    // attached afterwards still receive it, once the loop runs.
    EXPECT_EQ (strip.ipCombo.getSelectedId(), 1);

    // The loop runs until both lists have reported. The further 50 ms of loop then lets any
    // second, duplicate report arrive, which the counts of 1 below would catch.
    ASSERT_TRUE (runLoopUntil ([&] { return ipReports > 0 && channelReports > 0; }, 5000, 10));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_EQ (ipReports, 1);
    EXPECT_EQ (channelReports, 1);
    EXPECT_EQ (midiReports, 0) << "clearing a list without a selection reports nothing";

    juce::Array<juce::IPAddress> addresses;
    juce::IPAddress::findAllAddresses (addresses, false);
    ASSERT_FALSE (addresses.isEmpty());
    EXPECT_EQ (reportedAddress, addresses.getFirst().toString());
    // The channel list reports once even though nothing is selected in it.
    EXPECT_EQ (strip.channelCombo.getSelectedItemIndex(), -1);
}

//==============================================================================
namespace
{
    /** The rows of the popup menu window that is open, if any. */
    juce::Array<juce::Component*> openPopupRows()
    {
        // Scans the desktop's top-level windows for the first one named "menu" and returns its
        // children as the menu's rows. An empty array means no such window is open.
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = desktop.getComponent (i); window != nullptr && window->getName() == "menu")
                return window->getChildren();

        return {};
    }
}

TEST_F (StripFixture, EmptyListsPopUpOneDisabledRowAtHalfAlpha)
{
    // Any MIDI input would give the MIDI list items, and then the single disabled row this test
    // expects would not appear.
    if (! juce::MidiInput::getAvailableDevices().isEmpty())
        GTEST_SKIP() << "this machine has MIDI inputs";

    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "needs a display (Xvfb)";

    // The strip goes onto the desktop and is shown so the lists can open their popups from a real
    // window.
    strip.addToDesktop (0);
    strip.setVisible (true);

    for (auto* list : { &strip.midiCombo, &strip.channelCombo })
    {
        SCOPED_TRACE (list == &strip.midiCombo ? "midiCombo" : "channelCombo");
        list->setVisible (true);
        list->showPopup();

        ASSERT_TRUE (runLoopUntil ([] { return ! openPopupRows().isEmpty(); }, 5000, 10));
        const auto rows = openPopupRows();
        // An empty list must pop up exactly one row, holding its no-choices text, 35 pixels high
        // like the lists.
        ASSERT_EQ (rows.size(), 1);

        auto* row = rows.getFirst();
        EXPECT_EQ (row->getHeight(), 35);

        // The same row drawn active: the popup's row must be that text at half its alpha.
        const auto area = row->getLocalBounds();
        const auto image = Pixels::render (*row);
        // The reference image is the same text drawn through the strip's look-and-feel at the
        // row's size. The flags after the area are separator, active, highlighted, ticked and
        // has-submenu, so only "active" is set.
        const auto active = Pixels::draw (area.getWidth(), area.getHeight(), [&] (juce::Graphics& g)
        {
            strip.iosLookAndFeel.drawPopupMenuItem (g, area, false, true, false, false, false,
                                                    "No inputs available", {}, nullptr, nullptr);
        });

        // A blank reference is rejected because a blank popup row would pass the alpha comparison
        // against it.
        ASSERT_FALSE (Pixels::inkBounds (active, area).isEmpty());

        // Every pixel's alpha must be half the reference's, rounded, within 1. For example, a
        // reference alpha of 255 gives roundToInt (127.5) = 128, so 127 to 129 passes.
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                ASSERT_NEAR (image.getPixelAt (x, y).getAlpha(), juce::roundToInt (active.getPixelAt (x, y).getAlpha() * 0.5f), 1)
                    << x << ", " << y;

        // The menu must be closed and its window gone before the next list opens, so openPopupRows
        // cannot pick up the previous menu.
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (runLoopUntil ([] { return openPopupRows().isEmpty(); }, 5000, 10));
        list->setVisible (false);
    }

    strip.removeFromDesktop();
}
