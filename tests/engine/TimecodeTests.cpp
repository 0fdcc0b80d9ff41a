/*
 * Checks Timecode's table-driven helpers: elapsed milliseconds between two readings of a wrapping
 * 32-bit counter, frame numbers rescaled to a 30-frame base, and frame counts from a time of day.
 */
#include <gtest/gtest.h>
#include "Timecode.h"

TEST (ElapsedTime, IsTheUnsignedDifferenceAcrossTheCounterWrap)
{
    // The result is later minus earlier modulo 2^32, so 0xffffffff then 0 gives 1.
    const std::vector<std::tuple<juce::uint32, juce::uint32, juce::int64>> cases {
        { 1000u, 2001u, 1001 },
        { 0xffffff00u, 0x100u, 512 },       // 256 ms before the wrap, read 256 ms after it
        { 0xffffffffu, 0u, 1 },
        { 0u, 0xffffffffu, 0xffffffffLL },
        { 5u, 5u, 0 } };

    for (const auto& [earlier, later, expected] : cases)
        EXPECT_EQ (Timecode::millisecondsBetween (earlier, later), expected) << earlier << " " << later;
}

TEST (FrameNumbers, AreCarriedOverToTheThirtyFrameBase)
{
    // Expected values equal frame × 30 / rate rounded down (23 at 24: 690/24 → 28); rates 29, 30
    // and 0 keep the number.
    const std::vector<std::tuple<int, int, int>> cases {
        { 23, 24, 28 }, { 3, 24, 3 }, { 4, 24, 5 },
        { 24, 25, 28 }, { 5, 25, 6 },
        { 29, 30, 29 }, { 29, 29, 29 }, { 7, 0, 7 } };

    for (const auto& [frameNumber, fps, expected] : cases)
        EXPECT_EQ (Timecode::toBaseFrames (frameNumber, fps), expected) << frameNumber << " at " << fps;

    EXPECT_EQ (Timecode::toFrameCount (23, 59, 59, 29), Timecode::countsPerDay - 1);
    // 24 at 25 becomes 28; 3723 s × 30 + 28 = 111718.
    EXPECT_EQ (Timecode::toFrameCount (1, 2, 3, Timecode::toBaseFrames (24, 25)), 111718);
}
