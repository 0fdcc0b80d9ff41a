/*
 * Tests the audio settings panel's channel list in three groups: how flipEnablement switches a
 * test manager's channels within the minimum, maximum and stereo-pair limits, how two channel
 * names are joined into one pair name, and how rows and the empty-list text are drawn. Each test
 * sets the manager's channels directly through setAudioDeviceSetup and builds a list over that
 * manager. It then reads the result back from the manager's setup or from a rendered image, so the
 * checks depend only on the state left after the call.
 */
#include "Palette.h"
#include "Pixels.h"
#include "SelectorFixture.h"

namespace
{
    // Builds a channel mask from bit indices. An empty list gives no bits, a repeated index sets
    // its bit once, and {1, 3} gives binary 1010.
    juce::BigInteger channels (std::initializer_list<int> on)
    {
        juce::BigInteger bits;

        for (const auto n : on)
            bits.setBit (n);

        return bits;
    }

    // Writes the set bits in ascending order so that expectations read as sets: binary 1010 gives
    // "{1,3}" and no bits give "{}".
    juce::String describeChannels (const juce::BigInteger& bits)
    {
        juce::StringArray on;

        // findNextSetBit returns -1 past the last set bit, which ends the walk.
        for (int n = bits.findNextSetBit (0); n >= 0; n = bits.findNextSetBit (n + 1))
            on.add (juce::String (n));

        return "{" + on.joinIntoString (",") + "}";
    }

    /** A device of eight inputs and eight outputs, open on both sides with the given channels. */
    std::unique_ptr<TestDeviceManager> openEightByEight (const juce::BigInteger& on, bool outputs)
    {
        auto manager = makeTestManager ({ deviceWithInputs ("Device", 8, 8) });
        // The outputs get the given mask only when outputs are under test, and no channel
        // otherwise, which is why the test expects "{}" for an unchanged output side.
        EXPECT_EQ (manager->openInputAndOutput ("Device", outputs ? on : juce::BigInteger()), "");

        auto setup = manager->getAudioDeviceSetup();
        // Turning the default input channels off keeps the mask set below as given. When outputs
        // are under test, inputs are just channel 0, the "{0}" the test expects for the unchanged
        // input side.
        setup.useDefaultInputChannels = false;
        setup.inputChannels = outputs ? channels ({ 0 }) : on;
        EXPECT_EQ (manager->setAudioDeviceSetup (setup, true), "");
        return manager;
    }

    // Gives both sides the same limits, so one Flip row can describe either side; the list type
    // chosen in the test decides which limits apply.
    AudioDeviceSetupDetails details (juce::AudioDeviceManager& manager, int minimum, int maximum, bool pairs)
    {
        AudioDeviceSetupDetails d;
        d.manager = &manager;
        d.minInputChannels = d.minOutputChannels = minimum;
        d.maxInputChannels = d.maxOutputChannels = maximum;
        d.useStereoPairs = pairs;
        return d;
    }

    //==============================================================================
    struct Flip
    {
        const char* name;
        bool outputs, pairs;
        int minimum, maximum;
        // before is the mask put on the side under test, row is the row clicked, and after is that
        // side's expected mask in describeChannels form.
        juce::BigInteger before;
        int row;
        const char* after;
    };

    // Lets gtest name a case by its name instead of printing its bytes.
    void PrintTo (const Flip& f, std::ostream* s)  { *s << f.name; }
}

//==============================================================================
class ChannelSwitching  : public testing::TestWithParam<Flip> {};

TEST_P (ChannelSwitching, ARowSwitchesItsChannelsWithinTheLimits)
{
    const auto& f = GetParam();
    auto manager = openEightByEight (f.before, f.outputs);
    ChannelList list (details (*manager, f.minimum, f.maximum, f.pairs),
                      f.outputs ? ChannelList::outputChannelList : ChannelList::inputChannelList, "none");

    // One click, then both sides are checked: the side under test must equal after, and the other
    // side must keep what openEightByEight gave it.
    list.flipEnablement (f.row);

    const auto setup = manager->getAudioDeviceSetup();
    EXPECT_EQ (describeChannels (f.outputs ? setup.outputChannels : setup.inputChannels), f.after);
    EXPECT_EQ (describeChannels (f.outputs ? setup.inputChannels : setup.outputChannels), f.outputs ? "{0}" : "{}")
        << "the other side stays as it was";
}

// In pair mode a row stands for two channels: row 0 is channels 0 and 1, row 2 is channels 4 and
// 5. Cases: with a maximum of 2 and {2,7}, turning on 5 drops 2, the lowest channel on below it,
// giving {5,7}. Turning on 1 instead, with nothing on below it, drops 7, the highest, giving
// {1,2}. With pairs, {2} and row 0 give {0,1,2,3}: the clicked pair comes on and channel 2 is
// filled out to its pair.
INSTANTIATE_TEST_SUITE_P (Rules, ChannelSwitching, testing::Values (
    Flip { "TheLastChannelGoesOffAtMinimumZero",       false, false, 0, 256, channels ({ 0 }),    0, "{}" },
    Flip { "AtTheMinimumAChannelStaysOn",              false, false, 1, 256, channels ({ 3 }),    3, "{3}" },
    Flip { "AboveTheMinimumAChannelGoesOff",           false, false, 1, 256, channels ({ 1, 3 }), 1, "{3}" },
    Flip { "BelowTheMaximumAChannelComesOn",           false, false, 0, 256, channels ({ 1 }),    4, "{1,4}" },
    Flip { "AtTheMaximumTheLowestBelowMakesRoom",      false, false, 0, 2,   channels ({ 2, 7 }), 5, "{5,7}" },
    Flip { "AtTheMaximumOtherwiseTheHighestMakesRoom", false, false, 0, 2,   channels ({ 2, 7 }), 1, "{1,2}" },
    Flip { "OutputsFollowTheOutputLimits",             true,  false, 0, 2,   channels ({ 2, 7 }), 5, "{5,7}" },
    Flip { "APairComesOnWholeAndFillsOutOthers",       false, true,  0, 256, channels ({ 2 }),    0, "{0,1,2,3}" },
    Flip { "AClickChangingNoPairStillFillsThemOut",    false, true,  2, 256, channels ({ 2 }),    1, "{2,3}" },
    Flip { "APairGoesOffWhole",                        false, true,  0, 256, channels ({ 0, 1, 5 }), 0, "{4,5}" },
    Flip { "AMaximumOfThreeAllowsOnePair",             false, true,  0, 3,   channels ({ 0, 1 }), 2, "{4,5}" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST (ChannelSwitching, TheSetupGoesToTheManagerAlsoWhenNoChannelChanges)
{
    auto manager = makeTestManager ({ deviceWithInputs ("Mono", 1) });
    ASSERT_TRUE (manager->getAudioDeviceSetup().useDefaultInputChannels);
    ChannelList list (details (*manager, 1, 256, false), ChannelList::inputChannelList, "none");

    // The one channel is already on and the minimum of 1 keeps it on, so the mask cannot change;
    // only useDefaultInputChannels turning false shows that the setup reached the manager.
    list.flipEnablement (0);

    const auto setup = manager->getAudioDeviceSetup();
    EXPECT_EQ (describeChannels (setup.inputChannels), "{0}");
    EXPECT_FALSE (setup.useDefaultInputChannels) << "the chosen setup was not handed to the manager";
}

TEST (ChannelSwitching, RowsOutOfRangeAreIgnored)
{
    auto manager = makeTestManager ({ deviceWithInputs ("Device", 3) });
    ChannelList list (details (*manager, 0, 256, false), ChannelList::inputChannelList, "none");
    ASSERT_EQ (list.getNumRows(), 3);

    // Rows below 0, or at or past the row count, must leave the manager as it was: default
    // channels still in use and all three inputs on.
    for (const int row : { -1, 3, 1000 })
    {
        list.flipEnablement (row);
        EXPECT_TRUE (manager->getAudioDeviceSetup().useDefaultInputChannels) << "row " << row;
        EXPECT_EQ (describeChannels (manager->getAudioDeviceSetup().inputChannels), "{0,1,2}") << "row " << row;
    }
}

//==============================================================================
struct PairName
{
    // name is the pair name expected for first followed by second.
    const char *first, *second, *name;
};

void PrintTo (const PairName& p, std::ostream* s)   { *s << '"' << p.first << "\" and \"" << p.second << '"'; }

class ChannelPairNames  : public testing::TestWithParam<PairName> {};

TEST_P (ChannelPairNames, TheSecondNameLosesWhatItSharesWithTheFirstUpToASpace)
{
    const auto& p = GetParam();
    EXPECT_EQ (ChannelList::getNameForChannelPair (p.first, p.second), juce::String (p.name));
}

// The cases show the rule. The second name loses the start it shares with the first, compared
// without case and cut back to the last space, and both names are trimmed, so "analog in 2" after
// "Analog In 1" becomes "2". When the shared part holds no space, as with "Out" and "Out", the
// second name stays whole.
INSTANTIATE_TEST_SUITE_P (Names, ChannelPairNames, testing::Values (
    PairName { "Input 1",     "Input 2",     "Input 1 + 2" },
    PairName { "Input 11",    "Input 12",    "Input 11 + 12" },
    PairName { "Analog In 1", "analog in 2", "Analog In 1 + 2" },
    PairName { "Left",        "Right",       "Left + Right" },
    PairName { "Out",         "Out",         "Out + Out" },
    PairName { "Out ",        "Out 2",       "Out + Out 2" },
    PairName { " Mic 1 ",     " Mic 2 ",     "Mic 1 + 2" }));

TEST (ChannelPairRows, AnOddLastChannelGetsARowOfItsOwn)
{
    TestDeviceSpec spec;
    spec.name = "Device";
    // Three inputs in pair mode make two rows: the first two channels joined and the third alone,
    // its spaces trimmed.
    spec.inputs = { "Analog In 1", "analog in 2", " Spare " };
    auto manager = makeTestManager ({ spec });
    ChannelList list (details (*manager, 0, 256, true), ChannelList::inputChannelList, "none");

    ASSERT_EQ (list.getNumRows(), 2);
    EXPECT_EQ (Access::channelNames (list), juce::StringArray ({ "Analog In 1 + 2", "Spare" }));
}

//==============================================================================
namespace
{
    // Fill of a channel row, told apart from the list background in the corner checks.
    const juce::Colour rowColour (70, 70, 70);

    /** A channel list of the device's inputs as the panel places it: rows of 22, 300 wide. */
    struct DrawnList
    {
        // Sets the inputs to the given mask, with the default channels off, before building the
        // list, so the list starts from that mask. The height is at least two rows: one input
        // gives 300 x 44, which leaves a free row below it.
        explicit DrawnList (int numInputs, std::initializer_list<int> on = { 0 })
            : manager (makeTestManager ({ deviceWithInputs ("Device", numInputs) }))
        {
            auto setup = manager->getAudioDeviceSetup();
            setup.useDefaultInputChannels = false;
            setup.inputChannels = channels (on);
            EXPECT_EQ (manager->setAudioDeviceSetup (setup, true), "");

            list = std::make_unique<ChannelList> (details (*manager, 0, 256, false), ChannelList::inputChannelList,
                                                  "(no audio input channels found)");
            list->setRowHeight (22);
            list->setBounds (0, 0, 300, 22 * juce::jmax (2, numInputs));
        }

        juce::Image draw()                  { return Pixels::render (*list); }
        juce::Colour background() const    { return list->findColour (juce::ListBox::backgroundColourId); }

        std::unique_ptr<TestDeviceManager> manager;
        std::unique_ptr<ChannelList> list;
    };

    juce::Colour at (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y);
    }

    // Exact pixel equality with no tolerance, then equal bounds; used to show that a selection
    // changes nothing in the drawing.
    bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return a.getBounds() == b.getBounds();
    }

    /** The brightest red value in the area: the text, on the darker row. */
    int brightest (const juce::Image& image, juce::Rectangle<int> area)
    {
        int most = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                most = juce::jmax (most, (int) image.getPixelAt (x, y).getRed());

        return most;
    }
}

TEST (ChannelRows, OneRowIsRoundedAtTheTopOnly)
{
    DrawnList drawn (1);
    const auto image = drawn.draw();

    // The list's own background shows in the rounded corners.
    EXPECT_TRUE (Pixels::isNear (at (image, 0, 0), drawn.background()));
    EXPECT_TRUE (Pixels::isNear (at (image, 299, 0), drawn.background()));
    EXPECT_TRUE (Pixels::isNear (at (image, 299, 21), rowColour)) << "a square bottom-right corner";
    EXPECT_TRUE (Pixels::isNear (at (image, 0, 21), Palette::lit)) << "a square bottom-left corner of the square";
    // x 11 lies in the tick square, which ends before x 22. Lit pixels at y 0 and y 21 show the
    // square runs the whole row height.
    EXPECT_TRUE (Pixels::isNear (at (image, 11, 0), Palette::lit)) << "the square starts at the top";
    EXPECT_TRUE (Pixels::isNear (at (image, 22, 11), rowColour)) << "the square fills the tick column only";
}

TEST (ChannelRows, TwoRowsRoundTheListsCornersAndAreSplitByALine)
{
    // Two inputs with only channel 1 on. The off row shows the standing colour, and y 22 is a
    // dividing line, so row 1's square begins at y 23.
    DrawnList drawn (2, { 1 });
    const auto image = drawn.draw();

    EXPECT_TRUE (Pixels::isNear (at (image, 299, 0), drawn.background()));
    EXPECT_TRUE (Pixels::isNear (at (image, 299, 21), rowColour));
    // Both bottom corners at y 43 are rounded, at the left as well as the right.
    EXPECT_TRUE (Pixels::isNear (at (image, 299, 43), drawn.background()));
    EXPECT_TRUE (Pixels::isNear (at (image, 0, 43), drawn.background()));

    // Row 0 is off, row 1 on; row 1's square starts a pixel down, below a line of row colour.
    EXPECT_TRUE (Pixels::isNear (at (image, 11, 11), Palette::standing));
    EXPECT_TRUE (Pixels::isNear (at (image, 11, 22), rowColour));
    EXPECT_TRUE (Pixels::isNear (at (image, 11, 23), Palette::lit));
    EXPECT_TRUE (Pixels::isNear (at (image, 11, 43), Palette::lit));
}

TEST (ChannelRows, OffRowsAreDimmedAndASelectionIsNotDrawn)
{
    DrawnList drawn (2, { 0 });
    const auto before = drawn.draw();
    // Text is looked for in x 27 to 126 of each row, past the tick column. On text must be
    // brighter than 230; off text must stay below 200 but exceed the row's red of 70 by more than
    // 40, so it is dimmed yet readable.
    const auto onText = brightest (before, { 27, 0, 100, 22 });
    const auto offText = brightest (before, { 27, 22, 100, 22 });

    EXPECT_GT (onText, 230);
    EXPECT_LT (offText, 200);
    EXPECT_GT (offText, rowColour.getRed() + 40) << "the name is there, dimmed";

    // Selecting the off row must leave the drawing identical.
    drawn.list->selectRow (1);
    ASSERT_TRUE (drawn.list->isRowSelected (1));
    EXPECT_TRUE (sameImage (before, drawn.draw()));
}

TEST (ChannelRows, AnEmptyListShowsItsTextInGreyInTheUpperHalf)
{
    DrawnList drawn (2);
    // With the input side opened under no name and the list refreshed, the list has no rows and so
    // draws its empty text.
    ASSERT_EQ (drawn.manager->openInput ({}), "");
    drawn.list->refresh();
    ASSERT_EQ (drawn.list->getNumRows(), 0);

    const auto image = drawn.draw();
    const auto background = drawn.background();
    juce::Rectangle<int> text;
    juce::Colour strongest = background;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = at (image, x, y);

            // Any pixel more than 8 away from the background counts as text. Their union gives the
            // text's bounds, and the brightest of them gives its colour.
            if (Pixels::isNear (pixel, background, 8))
                continue;

            text = text.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : text.getUnion ({ x, y, 1, 1 });

            if (pixel.getBrightness() > strongest.getBrightness())
                strongest = pixel;
        }
    }

    EXPECT_TRUE (Pixels::isNear (strongest, juce::Colours::grey, 6)) << "the text is not grey";
    EXPECT_GT (text.getWidth(), 100) << "no text";
    // In the 44-high list the text must end by y 22 and be centred within 3 pixels of x 150, the
    // middle of 300.
    EXPECT_LE (text.getBottom(), image.getHeight() / 2);
    EXPECT_NEAR (text.getCentreX(), 150, 3) << "centred";
}
