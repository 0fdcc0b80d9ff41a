#pragma once

#include <gtest/gtest.h>
#include "DeviceSelectorTestAccess.h"
#include "MessageLoop.h"
#include "TestDeviceType.h"

/** The selector's nine constructor arguments after the manager. */
struct SelectorArguments
{
    int minInputs = 0, maxInputs = 256, minOutputs = 0, maxOutputs = 0;
    bool midiInputs = false, midiOutput = false, stereoPairs = false, hideAdvanced = false;
};

/** What the Audio page asks for. */
inline constexpr SelectorArguments audioPageArguments {};

/** The Audio page's arguments, but asking for outputs too. */
inline SelectorArguments withOutputs (int maxOutputs)
{
    SelectorArguments arguments;
    arguments.maxOutputs = maxOutputs;
    return arguments;
}

/** A selector as wide as the Audio page, on a manager of the test's own. */
inline std::unique_ptr<VykAudioDeviceSelectorComponent> makeSelector (juce::AudioDeviceManager& manager,
                                                                      SelectorArguments a = audioPageArguments,
                                                                      int width = 500)
{
    auto selector = std::make_unique<VykAudioDeviceSelectorComponent> (manager, a.minInputs, a.maxInputs,
                                                                        a.minOutputs, a.maxOutputs,
                                                                        a.midiInputs, a.midiOutput,
                                                                        a.stereoPairs, a.hideAdvanced);
    selector->setBounds (0, 0, width, selector->getItemHeight());
    return selector;
}

/** The items of a box as "id:text" in order, with the selected id last. */
inline juce::String describeBox (const juce::ComboBox& box)
{
    juce::StringArray items;

    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (juce::String (box.getItemId (i)) + ":" + box.getItemText (i));

    return items.joinIntoString (", ") + " | selected " + juce::String (box.getSelectedId());
}

inline juce::String describe (juce::Rectangle<int> r)
{
    return r.toString().replace (" ", ",");
}
