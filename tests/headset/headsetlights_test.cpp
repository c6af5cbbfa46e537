// The twelve LED output reports of the headset.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "headset/headsetlights.h"
#include "sim/emulator.h"

namespace {

// A report's index is 4 * colour + 2 * group + half, so report 6 is green, group 0x44, first half.
// A null pointer with a count of zero is accepted: the headers are still filled in and bytes 3 to
// 16 stay zero.
TEST(HeadsetLights, ReportHeadersFollowColourGroupHalf)
{
    HeadsetLightReports r = buildHeadsetLightReports(nullptr, 0);
    const uint8_t expected[12][2] = {{0x22, 0xAA}, {0x22, 0xAD}, {0x44, 0xAA}, {0x44, 0xAD},
                                     {0x22, 0xAB}, {0x22, 0xAE}, {0x44, 0xAB}, {0x44, 0xAE},
                                     {0x22, 0xAC}, {0x22, 0xAF}, {0x44, 0xAC}, {0x44, 0xAF}};
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(r[i][0], 0xFF) << i;
        EXPECT_EQ(r[i][1], expected[i][0]) << i;
        EXPECT_EQ(r[i][2], expected[i][1]) << i;
        for (size_t b = 3; b < 17; ++b) EXPECT_EQ(r[i][b], 0) << i << ":" << b;
    }
}

// A component is sent as value * alpha >> 8 and then held to at most 247. Red of LED 0 gives 200 *
// 128 >> 8 = 100; LED 1 gives 255 * 255 >> 8 = 254, which the limit lowers to 247.
TEST(HeadsetLights, ComponentsScaledByAlphaAndLimited)
{
    std::vector<LedRecord> leds(13);
    leds[0] = {200, 100, 50, 128};
    leds[1] = {255, 255, 255, 255};
    leds[12] = {10, 20, 30, 0};
    HeadsetLightReports r = buildHeadsetLightReports(leds.data(), leds.size());
    EXPECT_EQ(r[0][4], 100);  // red, group 0x22
    EXPECT_EQ(r[2][4], 100);  // red, group 0x44
    EXPECT_EQ(r[4][4], 50);   // green
    EXPECT_EQ(r[8][4], 25);   // blue
    for (size_t i : {0u, 4u, 8u}) EXPECT_EQ(r[i][5], 247);
    // LEDs 7 to 12 take bytes 4 to 9 of a second half, so LED 12 sits at 4 + (12 - 7) = 9.
    EXPECT_EQ(r[1][9], 0);  // LED 12 with alpha 0
}

TEST(HeadsetLights, SecondHalfCarriesLedsSevenToTwelveAndKeepsLedSix)
{
    std::vector<LedRecord> leds(20);
    for (size_t i = 0; i < leds.size(); ++i) leds[i] = {uint8_t(i + 1), uint8_t(i + 101), uint8_t(i + 201), 255};
    HeadsetLightReports r = buildHeadsetLightReports(leds.data(), leds.size());  // only 13 are sent
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r[1][4 + i], (8 + i) * 255 >> 8);
    EXPECT_EQ(r[1][10], 7 * 255 >> 8);     // LED 6 red, left from the first half
    EXPECT_EQ(r[11][10], 207 * 255 >> 8);  // LED 6 blue
    EXPECT_EQ(r[1][11], 0);

    // With seven LEDs the second halves are empty in bytes 4..9.
    HeadsetLightReports seven = buildHeadsetLightReports(leds.data(), 7);
    // Byte 10 is left out of this check because LED 6 is among the seven given.
    for (size_t rep : {1u, 3u, 5u, 7u, 9u, 11u})
        for (size_t b = 4; b <= 9; ++b) EXPECT_EQ(seven[rep][b], 0) << rep << ":" << b;
}

}  // namespace

namespace {

// The emulated headset takes the reports and shows the LEDs they describe.
TEST(HeadsetLights, EmulatedHeadsetShowsTheReportedColours)
{
    auto emulator = std::make_shared<sim::CEmulator>();
    ASSERT_EQ(emulator->plug("headset"), 1);
    std::string path;
    for (const HidDeviceRecord& r : emulator->enumerate())
        if (r.vendorId == 0x0C76 && r.interfaceNumber == 3) path = r.path;
    ASSERT_FALSE(path.empty());
    HidOpenOptions options;
    options.write = true;
    auto connection = emulator->open(path, options);
    ASSERT_NE(connection, nullptr);

    std::vector<LedRecord> leds(13);
    // Red ends at 120 and green at 112, so only blue can reach the limit: LED 0 gives 250 * 255 >>
    // 8 = 249 and is expected as 247.
    for (size_t i = 0; i < leds.size(); ++i) leds[i] = {uint8_t(10 * i), uint8_t(100 + i), uint8_t(250 - i), 255};
    for (const HeadsetLightReport& report : buildHeadsetLightReports(leds.data(), leds.size()))
        ASSERT_EQ(connection->write(report.data(), report.size(), 100), kHeadsetLightReportSize);

    auto headset = emulator->device(1);
    // Every colour goes out once for group 0x22 and once for group 0x44, so both banks must end up
    // with the same LEDs.
    for (int bank : {0, 1}) {
        for (int i = 0; i < 13; ++i) {
            const LedRecord& l = leds[static_cast<size_t>(i)];
            std::array<uint8_t, 3> expected{uint8_t(l.red * 255 >> 8), uint8_t(l.green * 255 >> 8),
                                            uint8_t(std::min(l.blue * 255 >> 8, 247))};
            EXPECT_EQ(headset->headsetLed(bank, i), expected) << "bank " << bank << " LED " << i;
        }
    }
}

}  // namespace
