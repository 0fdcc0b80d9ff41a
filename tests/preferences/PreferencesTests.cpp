/*
 * Checks the preferences component on an uninitialised juce::AudioDeviceManager. The tests cover
 * its two tabs acting as a pair whose lit tab picks the visible page, the layout of the tab column
 * and pages at several sizes, and the View page's caption and mode buttons. They also check the
 * colours the Audio page puts on the default look-and-feel. The fixture reads tab and page state
 * back as comma-joined names. The layout tests render components into images and find colours with
 * boundsOf, isFilledWith and the Pixels helpers.
 */
#include <gtest/gtest.h>
#include "MessageLoop.h"
#include "Pixels.h"
#include "Preferences.h"

namespace
{
    // Fill of an unlit tab and of an unlit mode button.
    const juce::Colour face (70, 70, 70);
    // Background of the Audio page and of list boxes.
    const juce::Colour page (40, 40, 40);
    // Fill that the look-and-feel gives combo boxes, popup menus and text buttons.
    const juce::Colour controlFace (0xff393939);

    // An edge pixel of a filled path may fall a shade short of the fill.
    constexpr int shade = 3;

    /** The bounds of the pixels of one colour in the image. */
    juce::Rectangle<int> boundsOf (const juce::Image& image, juce::Colour colour)
    {
        // Stays empty when no pixel is within shade of the colour. Matches are merged into one
        // rectangle, so two separate patches report the box around both.
        juce::Rectangle<int> bounds;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (Pixels::isNear (image.getPixelAt (x, y), colour, shade))
                    bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });

        return bounds;
    }

    /** Whether every pixel of the area has the colour. */
    bool isFilledWith (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        // Exact match, tolerance 0, unlike boundsOf.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! Pixels::isNear (image.getPixelAt (x, y), colour, 0))
                    return false;

        return true;
    }

    struct PreferencesFixture  : public testing::Test
    {
        // Lit tabs' texts joined by commas: "Audio" when only that tab is lit, "" when none is,
        // "Audio,View" when both are.
        juce::String litTabs()
        {
            juce::StringArray lit;

            for (auto* tab : { &preferences.audioButton, &preferences.viewButton })
                if (tab->getToggleState())
                    lit.add (tab->getButtonText());

            return lit.joinIntoString (",");
        }

        juce::String visiblePages()
        {
            juce::StringArray shown;

            if (preferences.audioSetup->isVisible())  shown.add ("Audio");
            if (preferences.view.isVisible())         shown.add ("View");

            return shown.joinIntoString (",");
        }

        // Declared before preferences, so it is constructed first and destroyed last, outliving
        // the component that takes it.
        juce::AudioDeviceManager deviceManager;
        Preferences preferences { deviceManager };
    };
}

//==============================================================================
TEST_F (PreferencesFixture, TheTabsAreAPairAndTheVisiblePageBelongsToTheLitOne)
{
    ASSERT_EQ (litTabs(), "Audio");
    ASSERT_EQ (visiblePages(), "Audio");

    // Repeated clicks on the lit tab are included: that tab must stay lit with its page shown, not
    // switch off.
    const char* const clicks[] { "Audio", "View", "View", "Audio", "Audio", "View", "Audio" };

    for (auto* tab : clicks)
    {
        click (juce::String (tab) == "Audio" ? preferences.audioButton : preferences.viewButton);
        EXPECT_EQ (litTabs(), tab) << "after a click on " << tab;
        EXPECT_EQ (visiblePages(), tab) << "after a click on " << tab;
    }
}

TEST_F (PreferencesFixture, TheTabColumnIsAHundredWideAndThePagesTakeTheRestAtAnySize)
{
    // From small to large, the tab column must stay 100 wide and both pages must take the
    // remaining width and full height.
    for (const auto size : { juce::Point<int> (600, 400), juce::Point<int> (250, 120), juce::Point<int> (900, 700) })
    {
        preferences.setSize (size.x, size.y);
        const auto image = Pixels::render (preferences);
        const auto context = juce::String (size.x) + " x " + juce::String (size.y);

        // The lit tab in green, the other in the button face; the Audio page fills its area,
        // its device selector on it with a margin of page colour above and left of its controls.
        const auto tabColumn = image.getClippedImage ({ 0, 0, 100, size.y });
        // Each tab is 29 high with one clear pixel row between them: Audio spans y 0 to 28, View y
        // 30 to 58, and nothing is drawn from y 59 down.
        EXPECT_EQ (boundsOf (tabColumn, juce::Colours::lightgreen), juce::Rectangle<int> (0, 0, 100, 29)) << context;
        EXPECT_EQ (boundsOf (tabColumn, face), juce::Rectangle<int> (0, 30, 100, 29)) << context;
        EXPECT_EQ (preferences.audioSetup->getBounds(), juce::Rectangle<int> (100, 0, size.x - 100, size.y)) << context;
        EXPECT_TRUE (isFilledWith (image, { 100, 0, 10, 10 }, page)) << context;
        EXPECT_TRUE (Pixels::isClear (image, { 0, 29, 100, 1 })) << context << ": a pixel between the tabs";
        EXPECT_TRUE (Pixels::isClear (image, { 0, 59, 100, size.y - 59 })) << context;

        EXPECT_EQ (preferences.view.getBounds(), juce::Rectangle<int> (100, 0, size.x - 100, size.y)) << context;
    }
}

TEST_F (PreferencesFixture, TheViewPageShowsItsCaptionAndTheModePairAtTheirPlaces)
{
    click (preferences.viewButton);
    // Lights the hh:mm:ss:ms button without a notification, so only its drawing changes.
    preferences.view.hhmmssmsButton.setToggleState (true, juce::dontSendNotification);
    const auto image = Pixels::render (preferences.view);

    // The page paints nothing of its own: its caption and its two buttons, one pixel apart.
    EXPECT_EQ (boundsOf (image, juce::Colours::lightgreen), juce::Rectangle<int> (180, 20, 100, 30));
    EXPECT_EQ (boundsOf (image, face), juce::Rectangle<int> (281, 20, 100, 30));
    EXPECT_EQ (Pixels::inkBounds (image, { 180, 0, 100, 60 }), juce::Rectangle<int> (180, 20, 100, 30));
    EXPECT_EQ (Pixels::inkBounds (image, { 281, 0, 100, 60 }), juce::Rectangle<int> (281, 20, 100, 30));
    // x 280 is the one-pixel gap between the buttons. (330, 22) lies inside the unlit button, away
    // from its text, so it must be the exact face colour.
    EXPECT_TRUE (Pixels::isClear (image, { 280, 0, 1, 60 }));
    EXPECT_TRUE (Pixels::isNear (image.getPixelAt (330, 22), face, 0));

    // "Clock Mode", centred at the top of its 100 x 16 area and no further.
    const auto caption = Pixels::inkBounds (image, { 0, 0, 180, 60 });
    EXPECT_FALSE (caption.isEmpty());
    // The caption's ink is looked for only left of x 180; it must fit in the 100 x 16 area at (60,
    // 26), centred near x 110.
    EXPECT_TRUE (juce::Rectangle<int> (60, 26, 100, 16).contains (caption)) << caption.toString();
    EXPECT_NEAR (caption.getCentreX(), 110, 2);
    EXPECT_LE (caption.getY(), 30);
}

//==============================================================================
TEST_F (PreferencesFixture, TheAudioPageRecoloursTheDefaultLookAndFeelForEveryone)
{
    // Components without a look-and-feel of their own draw with this shared default, so the
    // colours set on it reach every one of them.
    auto& lookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();

    const std::pair<int, juce::Colour> colours[] {
        { juce::ComboBox::backgroundColourId,                  controlFace },
        { juce::ComboBox::outlineColourId,                     controlFace },
        { juce::ResizableWindow::backgroundColourId,           juce::Colour (33, 33, 33) },
        { juce::Slider::thumbColourId,                         juce::Colours::lightgreen },
        { juce::ListBox::backgroundColourId,                   page },
        { juce::ScrollBar::thumbColourId,                      juce::Colours::silver },
        { juce::PopupMenu::textColourId,                       juce::Colours::white },
        { juce::PopupMenu::backgroundColourId,                 controlFace },
        { juce::PopupMenu::highlightedBackgroundColourId,      face },
        { juce::TextButton::buttonOnColourId,                  controlFace },
        { juce::TextButton::buttonColourId,                    controlFace } };

    // The failing colour id is printed in hex.
    for (const auto& [id, colour] : colours)
        EXPECT_EQ (lookAndFeel.findColour (id), colour) << "colour id 0x" << juce::String::toHexString (id);

    // An alert window, with no look-and-feel of its own, draws its button in them.
    juce::AlertWindow alert ("Error when trying to open audio device!", "no such device", juce::MessageBoxIconType::WarningIcon);
    alert.addButton ("OK", 1);
    alert.setSize (400, 150);
    const auto image = Pixels::render (alert);
    auto* button = alert.getChildComponent (0);

    // Walks the children from index 0 until a TextButton turns up. getChildComponent gives null
    // past the last child, which ends the walk and fails the assertion that follows.
    for (int i = 0; button != nullptr && dynamic_cast<juce::TextButton*> (button) == nullptr; ++i)
        button = alert.getChildComponent (i + 1);

    ASSERT_NE (button, nullptr);
    // This local face hides the file's face colour. It is the button's bounds cut by 4 pixels, so
    // the sampled pixel lies inside the edge rather than on the outline.
    const auto face = button->getBounds().reduced (4);
    EXPECT_TRUE (Pixels::isNear (image.getPixelAt (face.getX(), face.getY()), controlFace, 2))
        << button->getBounds().toString();
}
