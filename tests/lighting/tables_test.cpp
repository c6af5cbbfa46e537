/*
 * Pins down the constant lighting tables and the small helpers that step through them: colour
 * wheel, brightness curves, LED paths, keyboard grids, phase stepping and frame periods. Entries
 * at the ends and turning points are compared exactly, while loops and sets check properties of
 * whole tables, such as symmetry or the absence of repeated LEDs. kNoLed marks an empty slot
 * throughout, so the checks must tell it apart from a real LED number.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "lighting/lightingtables.h"

TEST(LightingTables, ColourWheelAnchorsAndRepeat)
{
    struct Case {
        int index;
        Rgb colour;
    } cases[] = {{0, {255, 1, 0}},   {31, {255, 255, 0}}, {64, {0, 255, 1}},   {128, {1, 0, 255}},
                 {191, {255, 0, 0}}, {96, {0, 248, 255}}, {160, {255, 0, 248}}};
    for (const Case& c : cases) EXPECT_EQ(kColourWheel[size_t(c.index)], c.colour) << c.index;
    // The wheel has 192 entries before it repeats, so 192 to 255 hold the same colours as 0 to 63.
    for (int i = 192; i < 256; ++i) EXPECT_EQ(kColourWheel[size_t(i)], kColourWheel[size_t(i - 192)]) << i;
}

TEST(LightingTables, CurvesHaveTheirShapes)
{
    EXPECT_EQ(kBreathingCurve[0], 0);
    EXPECT_EQ(kBreathingCurve[63], 255);
    EXPECT_EQ(kBreathingCurve[64], 255);
    EXPECT_EQ(kBreathingCurve[127], 0);
    EXPECT_EQ(kBreathingCurve[18], 27);
    // The curve is a mirror image: entry 18 equals entry 109, and the two peaks at 63 and 64 sit
    // side by side.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(kBreathingCurve[size_t(i)], kBreathingCurve[size_t(127 - i)]);

    EXPECT_EQ(kWaveCurve[0], 22);
    EXPECT_EQ(kWaveCurve[47], 255);
    EXPECT_EQ(kWaveCurve[48], 255);
    EXPECT_EQ(kWaveCurve[95], 22);

    EXPECT_EQ(kPulseCurve[0], 0);
    EXPECT_EQ(kPulseCurve[24], 255);
    EXPECT_EQ(kPulseCurve[25], 248);
    EXPECT_EQ(kPulseCurve[87], 1);
    EXPECT_EQ(kPulseCurve[88], 0);
    // The pulse fades out by entry 88 and the rest of the table stays at zero, which leaves a dark
    // pause before the next pulse.
    EXPECT_TRUE(std::all_of(kPulseCurve.begin() + 89, kPulseCurve.end(), [](uint8_t v) { return v == 0; }));
}

namespace {
// Every LED number of a path appears at most once and is a page position or "no LED".
void expectDistinctLeds(const uint8_t* begin, const uint8_t* end, const char* what)
{
    std::set<int> seen;
    for (const uint8_t* p = begin; p != end; ++p) {
        // Empty slots may occur many times, so they are skipped before the set can report them as
        // repeats.
        if (*p >= kNoLed) continue;
        EXPECT_TRUE(seen.insert(*p).second) << what << " repeats " << int(*p);
    }
}
}  // namespace

TEST(LightingTables, PathsTraceTheLayout)
{
    EXPECT_EQ(kCommonKeyPath[0], 14);
    EXPECT_EQ(kCommonKeyPath[108], 77);
    EXPECT_EQ(kCommonKeyPath[109], kNoLed);
    expectDistinctLeds(kCommonKeyPath.data(), kCommonKeyPath.data() + 126, "common key path");

    // 0-15, 17-20, 41..21, 42..61, 119, 78..75, none, 74..63, 84, none, 85..99, 118..105
    EXPECT_EQ(kSnakePath[15], 15);
    // The indexes follow from the run lengths listed above: 0-15 fills 16 slots and 17-20 fills
    // four, so 41 lands at index 20. The 21 entries down to 21 then end at index 40.
    EXPECT_EQ(kSnakePath[16], 17);
    EXPECT_EQ(kSnakePath[20], 41);
    EXPECT_EQ(kSnakePath[40], 21);
    EXPECT_EQ(kSnakePath[61], 119);
    EXPECT_EQ(kSnakePath[66], kNoLed);
    EXPECT_EQ(kSnakePath[67], 74);
    EXPECT_EQ(kSnakePath[79], 84);
    EXPECT_EQ(kSnakePath[80], kNoLed);
    EXPECT_EQ(kSnakePath[109], 105);
    EXPECT_EQ(kSnakePath[110], kNoLed);
    expectDistinctLeds(kSnakePath.data(), kSnakePath.data() + 126, "snake path");

    EXPECT_EQ(kTwinkleMap[0], 15);
    EXPECT_EQ(kTwinkleMap[106], 77);
    EXPECT_EQ(kTwinkleMap[107], kNoLed);
    // With no negative entries, 112 distinct values whose largest is 111 can only be 0 to 111, so
    // no position is left out of the shuffle.
    std::set<int> shuffled(kTwinkleShuffle.begin(), kTwinkleShuffle.end());
    EXPECT_EQ(shuffled.size(), 112u);
    EXPECT_EQ(*shuffled.rbegin(), 111);

    // This row begins with an empty slot and has LEDs after it, so code reading a row must skip
    // kNoLed rather than stop at the first one.
    const std::array<uint8_t, 12> step0 = {kNoLed, 25,     26,     50,     51,     kNoLed,
                                           kNoLed, kNoLed, kNoLed, kNoLed, kNoLed, kNoLed};
    const std::array<uint8_t, 12> step25 = {119, 61, 60, 59, 58, 57, 56, 62, 54, 53, 52, kNoLed};
    const std::array<uint8_t, 12> step51 = {51, 21, 22, 23, 24, 48, 49, 50, 120, kNoLed, kNoLed, kNoLed};
    EXPECT_EQ(kSweepTable[0], step0);
    EXPECT_EQ(kSweepTable[25], step25);
    EXPECT_EQ(kSweepTable[51], step51);
}

TEST(LightingTables, ModelArrangements)
{
    for (const char* model : {"", "Corin", "Ardent", "Ardent-ARGB", "Tundra"}) {
        SCOPED_TRACE(model);
        const KeyboardArrangement& a = keyboardArrangement(model);
        EXPECT_EQ(a.columnGrid[136], kNoLed);
        EXPECT_EQ(a.columnGrid[137], kNoLed);
        EXPECT_EQ(a.keyPath[124], kNoLed);
        EXPECT_EQ(a.keyPath[125], kNoLed);
        expectDistinctLeds(a.columnGrid.data(), a.columnGrid.data() + a.columnGrid.size(), "column grid");
        expectDistinctLeds(a.grid12.data(), a.grid12.data() + a.grid12.size(), "12x12 grid");
        expectDistinctLeds(a.keyPath.data(), a.keyPath.data() + a.keyPath.size(), "key path");
        // The grids hold the same LEDs; the first column is never empty.
        std::multiset<int> grid(a.columnGrid.begin(), a.columnGrid.end()), groups(a.grid12.begin(), a.grid12.end());
        // Erasing by value removes every copy of kNoLed. The two grids may carry different amounts
        // of padding, and only their real LEDs should be compared.
        grid.erase(kNoLed);
        groups.erase(kNoLed);
        EXPECT_EQ(grid, groups);
        EXPECT_TRUE(std::any_of(a.columnGrid.begin(), a.columnGrid.begin() + 6, [](uint8_t l) { return l < kNoLed; }));
    }
    // The common set covers every page position; Corin has no number pad.
    const auto& common = keyboardArrangement("Wren");
    // This name gets the common set, where 126 slots hold a real LED. Leftover slots hold kNoLed
    // and are not counted.
    EXPECT_EQ(std::count_if(common.columnGrid.begin(), common.columnGrid.end(), [](uint8_t l) { return l < kNoLed; }),
              126);
    const auto& corin = keyboardArrangement("Corin");
    for (int numpadKey : {38, 59, 76, 97, 116, 119})
        EXPECT_EQ(std::count(corin.columnGrid.begin(), corin.columnGrid.end(), numpadKey), 0) << numpadKey;
    // One name is the beginning of the other, so the lookup must not treat them as the same model.
    // Comparing addresses shows that each has its own arrangement.
    EXPECT_NE(&keyboardArrangement("Ardent"), &keyboardArrangement("Ardent-ARGB"));
}

TEST(LightingTables, StepPhase)
{
    // Stepping past either end restarts instead of carrying the remainder: forward from 94 by 3
    // with limit 96 gives 0, not 1, and backward from 1 by 3 gives 96 - 3 = 93. A backward step
    // from an out-of-range 150 likewise restarts at 95.
    struct Case {
        uint8_t direction;
        int limit, value, step, expected;
    } cases[] = {
        {1, 128, 0, 1, 1},   {1, 128, 126, 1, 127}, {1, 128, 127, 1, 0}, {1, 96, 94, 3, 0},
        {1, 192, 200, 1, 0},  // out of range wraps to the start
        {0, 128, 0, 1, 127},  // backward from 0 restarts at limit - step
        {0, 128, 5, 1, 4},   {0, 96, 1, 3, 93},     {0, 96, 150, 1, 95}, {0, 52, 0, 1, 51},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stepPhase(c.direction, c.limit, c.value, c.step), c.expected)
            << int(c.direction) << " " << c.limit << " " << c.value << " " << c.step;
}

TEST(LightingTables, FramePeriods)
{
    // Speed 9 lies beyond the listed speeds and still yields a period of one tick, so an odd
    // stored speed cannot produce a zero period here.
    struct Case {
        int effect, speed, ticks;
    } keyboard[] = {{1, 0, 8}, {1, 1, 5},  {1, 2, 3},  {28, 3, 1}, {7, 0, 3},
                    {9, 3, 3}, {29, 0, 2}, {30, 0, 1}, {41, 0, 8}, {1, 9, 1}};
    for (const Case& c : keyboard)
        EXPECT_EQ(keyboardPeriodTicks(c.effect, c.speed), c.ticks) << c.effect << "/" << c.speed;
    const int mouse[] = {28, 23, 18, 13, 7};
    for (int s = 0; s < 5; ++s) EXPECT_EQ(mousePeriodTicks(s), mouse[s]);
    // A speed past the end of the table gets the last entry, 7, the same as speed 4.
    EXPECT_EQ(mousePeriodTicks(200), 7);
}
