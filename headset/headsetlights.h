#pragma once
// The headset's LEDs are not driven by light frames but by twelve 17-byte HID output reports
// (report ID 0xFF): for each colour (red, green, blue) and each of the two LED groups selected
// by byte 1 (0x22, 0x44), one report with LEDs 0..6 and one with LEDs 7..12.
#include <array>
#include <cstddef>
#include <cstdint>

#include "lighting/ledrecord.h"

inline constexpr int kHeadsetLedCount = 13;
inline constexpr int kHeadsetLightReportCount = 12;
inline constexpr int kHeadsetLightReportSize = 17;
using HeadsetLightReport = std::array<uint8_t, kHeadsetLightReportSize>;
using HeadsetLightReports = std::array<HeadsetLightReport, kHeadsetLightReportCount>;

// Builds the reports from at most 13 LED records (missing LEDs send 0). Each component is
// scaled by alpha (x * alpha >> 8) and limited to 247.
HeadsetLightReports buildHeadsetLightReports(const LedRecord* leds, size_t count);
