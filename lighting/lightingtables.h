#pragma once
// The lookup tables of the lighting effects, in one place: brightness levels, the breathing,
// wave and pulse curves, the colour wheel, the four-colour table, the keyboard paths and the
// per-model LED arrangements, and the frame periods.
#include <array>
#include <cstdint>
#include <string_view>

#include "lighting/lightinghost.h"

inline constexpr uint8_t kNoLed = 126;  // an arrangement entry of 126 or more names no LED

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

extern const std::array<uint8_t, 5> kBrightness;        // by brightness level 0-4
extern const std::array<uint8_t, 128> kBreathingCurve;  // rises over 0-63, falls over 64-127
extern const std::array<uint8_t, 96> kWaveCurve;        // breathing entries 16-63, then back down
extern const std::array<uint8_t, 192> kPulseCurve;      // a quick rise, a long tail, then dark
extern const std::array<Rgb, 256> kColourWheel;         // 192 hues; 192-255 repeat 0-63
extern const std::array<Rgb, 4> kFourColours;

inline constexpr int kWheelSize = 192;

// Keyboard paths over the 126 page key positions (model independent).
extern const std::array<uint8_t, 126> kCommonKeyPath;
extern const std::array<uint8_t, 126> kSnakePath;
extern const std::array<uint8_t, 112> kTwinkleMap;
extern const std::array<uint8_t, 112> kTwinkleShuffle;  // a fixed permutation of 0-111
extern const std::array<std::array<uint8_t, 12>, 52> kSweepTable;

// The LED arrangement of one keyboard model.
struct KeyboardArrangement {
    std::array<uint8_t, 144> grid12;      // 12 groups of 12 LEDs, left to right
    std::array<uint8_t, 138> columnGrid;  // 23 columns of 6 LEDs (rows top to bottom); ends 126, 126
    std::array<uint8_t, 126> keyPath;     // 124 LEDs row by row, ends 126, 126
};
// Corin, Ardent and Ardent-ARGB have arrangements of their own; every other name the common one.
const KeyboardArrangement& keyboardArrangement(std::string_view modelName);
// The reference keyboard: row (0-5) and column (0-22) of every page key position.
int layoutRow(int led);
int layoutColumn(int led);

// forward: value + step, 0 once it reaches limit. backward: value - step, limit - step when the
// result is not inside 0..limit-1.
uint8_t stepPhase(uint8_t direction, int limit, int value, int step);

// Frame periods in ticks (one tick = kLightingTickMs).
inline constexpr int kLightingTickMs = 2;
int keyboardPeriodTicks(int effect, int speed);
int mousePeriodTicks(int speed);  // mice, mouse pads, headsets; also the blink timing
