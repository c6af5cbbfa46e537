/*
 * Turns LED records into the headset's twelve reports by first filling a table of levels per
 * colour and then copying it out, ordered by colour, then group, then half, so that both groups
 * carry the same levels.
 */
#include "headset/headsetlights.h"

#include <algorithm>

namespace {
constexpr uint8_t kReportId = 0xFF;
constexpr uint8_t kGroups[2] = {0x22, 0x44};
// Byte 2 per colour: first half (LEDs 0..6), second half (LEDs 7..12).
constexpr uint8_t kColourCodes[3][2] = {{0xAA, 0xAD}, {0xAB, 0xAE}, {0xAC, 0xAF}};
constexpr uint8_t kMaxLevel = 247;
}  // namespace

HeadsetLightReports buildHeadsetLightReports(const LedRecord* leds, size_t count)
{
    uint8_t levels[3][kHeadsetLedCount] = {};
    size_t n = leds ? std::min(count, static_cast<size_t>(kHeadsetLedCount)) : 0;
    for (size_t i = 0; i < n; ++i) {
        const LedRecord& l = leds[i];
        const uint8_t components[3] = {l.red, l.green, l.blue};
        // At alpha 255 a component of 255 gives 65025 >> 8 = 254, which the limit cuts to 247,
        // while 128 gives 127.
        for (int c = 0; c < 3; ++c)
            levels[c][i] = static_cast<uint8_t>(std::min<int>((components[c] * l.alpha) >> 8, kMaxLevel));
    }

    // Bytes 3 and 11 to 16 are not written below and stay zero.
    HeadsetLightReports reports{};
    int r = 0;
    for (int colour = 0; colour < 3; ++colour) {
        for (uint8_t group : kGroups) {
            HeadsetLightReport& first = reports[static_cast<size_t>(r++)];
            first[0] = kReportId;
            first[1] = group;
            first[2] = kColourCodes[colour][0];
            for (int i = 0; i < 7; ++i) first[static_cast<size_t>(4 + i)] = levels[colour][i];

            HeadsetLightReport& second = reports[static_cast<size_t>(r++)];
            second = first;  // byte 10 keeps LED 6 of the first half
            second[2] = kColourCodes[colour][1];
            for (int i = 0; i < 6; ++i) second[static_cast<size_t>(4 + i)] = levels[colour][7 + i];
        }
    }
    return reports;
}
