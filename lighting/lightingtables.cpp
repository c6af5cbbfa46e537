/*
 * Builds the fixed data behind the lighting effects: brightness curves, the colour wheel, LED
 * orders for paths, twinkles and sweeps, and an arrangement per keyboard model. Tables are const
 * and filled once, so threads can read them without a lock. kLayout is the source for whatever
 * depends on where a key sits: the arrangements, the sweep's column steps and the row and column
 * lookups derive from it, while the three key paths are written out by hand. Empty slots hold
 * kNoLed, because 0 names a real LED. The functions at the end advance a position through a table
 * and choose how many ticks a frame lasts.
 */
#include "lighting/lightingtables.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

constexpr uint8_t N = kNoLed;

constexpr std::array<uint8_t, 32> kRise = {1,  3,  5,  7,   10,  14,  18,  22,  26,  32,  38,  44,  50,  57,  65,  73,
                                           81, 89, 99, 109, 119, 129, 140, 152, 164, 176, 188, 200, 213, 227, 241, 255};
constexpr std::array<uint8_t, 32> kFall = {248, 234, 220, 206, 194, 182, 170, 158, 146, 134, 124, 114, 104, 94, 85, 77,
                                           69,  61,  53,  47,  41,  35,  29,  24,  20,  16,  12,  8,   6,   4,  2,  0};

// Joins six 32-step ramps, in each of which one channel moves while the other two hold. kRise
// starts at 1 and kFall at 248, so no colour repeats where ramps meet: entry 31 is {255, 255, 0}
// and entry 32 is {248, 255, 0}.
constexpr std::array<Rgb, 256> makeWheel()
{
    std::array<Rgb, 256> w{};
    for (int i = 0; i < 32; ++i) {
        const uint8_t u = kRise[size_t(i)], d = kFall[size_t(i)];
        w[size_t(i)] = {255, u, 0};        // red -> yellow
        w[size_t(32 + i)] = {d, 255, 0};   // yellow -> green
        w[size_t(64 + i)] = {0, 255, u};   // green -> cyan
        w[size_t(96 + i)] = {0, d, 255};   // cyan -> blue
        w[size_t(128 + i)] = {u, 0, 255};  // blue -> magenta
        w[size_t(160 + i)] = {255, 0, d};  // magenta -> red
    }
    // Must follow the loop above, as it copies finished entries: 200 takes entry 8, {255, 26, 0}.
    // A running position still has to wrap at 192; going from 255 to 0 would jump from green (the
    // copy of entry 63) to red.
    for (int i = 192; i < 256; ++i) w[size_t(i)] = w[size_t(i - 192)];
    return w;
}

constexpr std::array<uint8_t, 64> kBreathingRise = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  12,  14,  16,  18,  20,  22,  24,  27,  30,  33,  36,
    39,  42,  45,  49,  53,  57,  61,  65,  69,  73,  77,  81,  85,  89,  94,  99,  104, 109, 114, 119, 124, 129,
    134, 140, 146, 152, 158, 164, 170, 176, 182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255};

// Writes the rise from both ends towards the middle, so the peak 255 stands twice, at 63 and 64,
// and the 0 at 127 meets the 0 at entry 0 when the curve repeats.
constexpr std::array<uint8_t, 128> makeBreathing()
{
    std::array<uint8_t, 128> c{};
    for (int i = 0; i < 64; ++i) {
        c[size_t(i)] = kBreathingRise[size_t(i)];
        c[size_t(127 - i)] = kBreathingRise[size_t(i)];
    }
    return c;
}

// Skips the 16 darkest steps of the rise, so the wave starts and ends at 22 and never goes fully
// dark; its peak 255 is at 47 and 48.
constexpr std::array<uint8_t, 96> makeWave()
{
    std::array<uint8_t, 96> c{};
    for (int i = 0; i < 48; ++i) {
        c[size_t(i)] = kBreathingRise[size_t(16 + i)];
        c[size_t(95 - i)] = kBreathingRise[size_t(16 + i)];
    }
    return c;
}

constexpr std::array<uint8_t, 89> kPulseShape = {
    0,   4,   8,   14,  22,  33,  45,  61,  77,  84,  100, 110, 120, 130, 140, 150, 158, 166, 175, 182, 191, 204, 220,
    234, 255, 248, 241, 234, 227, 220, 213, 206, 200, 194, 188, 182, 176, 170, 164, 158, 152, 146, 140, 134, 129, 124,
    119, 114, 109, 104, 99,  94,  89,  85,  81,  77,  73,  69,  65,  61,  57,  53,  49,  45,  42,  39,  36,  33,  30,
    27,  24,  22,  20,  18,  16,  14,  12,  10,  9,   8,   7,   6,   5,   4,   3,   2,   2,   1,   0};

// The shape peaks at entry 24 and is back to 0 at entry 88; the zero-initialised rest keeps the
// LED dark until entry 191. A longer shape shortens that pause.
constexpr std::array<uint8_t, 192> makePulse()
{
    std::array<uint8_t, 192> c{};
    for (size_t i = 0; i < kPulseShape.size(); ++i) c[i] = kPulseShape[i];
    return c;
}

// Appends first..last (either direction) to a path under construction.
template <size_t S>
struct PathBuilder {
    std::array<uint8_t, S> a{};
    size_t n = 0;
    // Both ends are included, and equal ends append one value. The exit test sits after the write
    // for that reason. Nothing checks n against S, so the calls on one builder must not append
    // more than S values in total.
    constexpr PathBuilder& run(int first, int last)
    {
        const int step = first <= last ? 1 : -1;
        for (int v = first;; v += step) {
            a[n++] = uint8_t(v);
            if (v == last) break;
        }
        return *this;
    }
    constexpr PathBuilder& add(std::initializer_list<int> values)
    {
        for (int v : values) a[n++] = uint8_t(v);
        return *this;
    }
    // Pads the unused tail with kNoLed; left at zero, those entries would each name LED 0.
    constexpr std::array<uint8_t, S> fill()
    {
        while (n < S) a[n++] = N;
        return a;
    }
};

// Spirals inwards: left along the top row, down the left edge, right along the bottom, then round
// again. It names 109 positions, so entries 109-125 are padding.
constexpr std::array<uint8_t, 126> makeCommonKeyPath()
{
    PathBuilder<126> p;
    p.add({14,  56,  13,  19,  18,  12,  11,  10,  9,   8,   7,   6,   5,  4,  3,   2,   1,  0,  21, 42, 63, 84,
           105, 106, 107, 108, 109, 125, 110, 111, 112, 113, 114, 115, 57, 36, 58,  37,  34, 33, 32, 31, 30, 29,
           28,  27,  26,  25,  24,  23,  22,  43,  64,  102, 85,  86,  87, 88, 89,  90,  91, 92, 93, 94, 95, 96,
           75,  55,  54,  53,  52,  51,  50,  49,  48,  47,  46,  45,  44, 65, 66,  67,  68, 69, 70, 71, 72, 73,
           74,  62,  119, 117, 35,  41,  40,  97,  98,  99,  78,  61,  60, 59, 118, 116, 15, 38, 39, 76, 77});
    return p.fill();
}

// Runs along the rows in alternating directions. Entries 66 and 80 are kNoLed in the middle of the
// path, so a reader has to skip such an entry rather than take it for the end; the real tail
// starts at 110.
constexpr std::array<uint8_t, 126> makeSnakePath()
{
    PathBuilder<126> p;
    p.run(0, 15).add({17, 18, 19, 20}).run(41, 21).run(42, 61).add({119, 78, 77, 76, 75, N}).run(74, 63);
    p.add({84, N}).run(85, 99).run(118, 105);
    return p.fill();
}

// Names 107 different positions, so entries 107-111 are empty and an index picked from 0-111 can
// land on no LED.
constexpr std::array<uint8_t, 112> makeTwinkleMap()
{
    PathBuilder<112> p;
    p.run(15, 0).add({21, 42, 63, 84, 105, 106, 107, 108, 109, 125}).run(110, 119).run(41, 22);
    p.add({43, 64, 102}).run(85, 99).add({78}).run(61, 44).run(65, 74).add({62, 75, 76, 77});
    return p.fill();
}

// A fixed shuffle of 0..111 (Fisher-Yates over a fixed xorshift sequence), so that the twinkle
// picks spread over the board without visible order.
constexpr std::array<uint8_t, 112> makeShuffle()
{
    std::array<uint8_t, 112> s{};
    for (int i = 0; i < 112; ++i) s[size_t(i)] = uint8_t(i);
    // The start value must not be zero: xorshift turns 0 into 0, and j would then be 0 on each
    // round. Changing it, or the shifts below, gives a different fixed order.
    uint32_t x = 0x2545F491u;
    for (int i = 111; i > 0; --i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // The modulus is i + 1 so that an entry may also stay where it is. The swap merely
        // exchanges entries, which keeps each of 0-111 present exactly once.
        const int j = int(x % uint32_t(i + 1));
        const uint8_t t = s[size_t(i)];
        s[size_t(i)] = s[size_t(j)];
        s[size_t(j)] = t;
    }
    return s;
}

// The reference keyboard, row by row, 23 columns: which page key position sits in each cell.
// Column 0 holds the macro keys, columns 18-21 the number pad; row 5 carries the bottom row
// with the international keys between the modifiers.
constexpr uint8_t kLayout[6][23] = {
    {N, 0, N, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
    {120, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, N},
    {121, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 119, N},
    {122, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 62, 75, 101, N, N, 76, 77, 78, N, N},
    {123, 84, 102, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 100, 95, 103, 96, 104, 97, 98, 99, 118, N},
    {124, 105, 106, 107, 79, 80, 108, 81, 82, 83, 109, 110, 125, 111, 112, 113, 114, 115, 116, N, 117, N, N},
};

// The reverse of kLayout, from position to cell. The layout holds each of the 126 positions once,
// so no entry overwrites another and no -1 is left after construction.
struct LayoutIndex {
    std::array<int8_t, 126> row{}, column{};
    LayoutIndex()
    {
        row.fill(-1);
        column.fill(-1);
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 23; ++c)
                if (kLayout[r][c] < N) {
                    row[kLayout[r][c]] = int8_t(r);
                    column[kLayout[r][c]] = int8_t(c);
                }
    }
};
// Built on the first call, which C++ makes safe across threads, so it does not depend on the order
// in which static objects are set up.
const LayoutIndex& layoutIndex()
{
    static const LayoutIndex index;
    return index;
}

// Builds a model's arrangement from the reference keyboard without the model's missing keys:
// empty columns close up to the left, the 12x12 grid takes two columns per group, and the key
// path runs row by row, turning at each end. The placeholders 103 and 104 stay off the path.
KeyboardArrangement buildArrangement(std::initializer_list<std::pair<int, int>> missingRuns)
{
    std::array<bool, 126> present;
    present.fill(true);
    // Both ends of a run are missing, so {62, 62} removes one key. The ends must lie within 0-125,
    // the size of present.
    for (auto [first, last] : missingRuns)
        for (int v = first; v <= last; ++v) present[size_t(v)] = false;

    std::vector<std::array<uint8_t, 6>> columns;
    for (int c = 0; c < 23; ++c) {
        std::array<uint8_t, 6> col;
        bool any = false;
        for (int r = 0; r < 6; ++r) {
            const uint8_t led = kLayout[r][c];
            col[size_t(r)] = (led < N && present[led]) ? led : N;
            any = any || col[size_t(r)] < N;
        }
        // Dropping an empty column shifts the later ones left. For Corin, columns 0 and 18-22
        // empty out, 17 remain, and reference column 1 becomes column 0. Column numbers here
        // therefore differ from those of layoutColumn.
        if (any) columns.push_back(col);
    }
    while (columns.size() < 23) columns.push_back({N, N, N, N, N, N});

    KeyboardArrangement a;
    for (int c = 0; c < 23; ++c)
        for (int r = 0; r < 6; ++r) a.columnGrid[size_t(6 * c + r)] = columns[size_t(c)][size_t(r)];
    // These are rows 4 and 5 of column 22, which kLayout leaves empty, so no LED is lost even when
    // all 23 columns are kept.
    a.columnGrid[136] = N;  // the two marker bytes close the list
    a.columnGrid[137] = N;

    a.grid12.fill(N);
    for (int g = 0; g < 12; ++g)
        for (int k = 0; k < 12; ++k) {
            const int c = 2 * g + k / 6;
            // Group 11 would need a column 23, which does not exist, so the grid's last six
            // entries stay kNoLed.
            if (c < 23) a.grid12[size_t(12 * g + k)] = a.columnGrid[size_t(6 * c + k % 6)];
        }

    a.keyPath.fill(N);
    size_t n = 0;
    for (int r = 0; r < 6; ++r)
        for (int i = 0; i < 23; ++i) {
            const int c = (r % 2 == 0) ? i : 22 - i;
            const uint8_t led = a.columnGrid[size_t(6 * c + r)];
            // The cap of 124 keeps the last two entries at kNoLed. The common arrangement fills
            // the path exactly: 126 positions less 103 and 104.
            if (led < N && led != 103 && led != 104 && n < 124) a.keyPath[n++] = led;
        }
    return a;
}

std::array<std::array<uint8_t, 12>, 52> makeSweep()
{
    std::array<std::array<uint8_t, 12>, 52> t;
    for (auto& step : t) step.fill(N);
    // Packs the column's LEDs to the front of the step and writes nothing after them, relying on
    // the fill with N above.
    const auto setColumn = [&](int s, int c) {
        int k = 0;
        for (int r = 0; r < 6; ++r)
            if (kLayout[r][c] < N) t[size_t(s)][size_t(k++)] = kLayout[r][c];
    };
    // Out to the right over steps 0-25, back to the left over 26-51, one column per step.
    for (int s = 1; s < 25; ++s) setColumn(s, (s - 1) * 23 / 24);
    // Integer division spreads 25 steps over 23 columns without skipping one: steps 26 and 27 both
    // show column 22, steps 38 and 39 column 11, and step 50 reaches column 0. Steps 0, 25 and 51
    // lie outside both loops and are set by hand below.
    for (int s = 26; s < 51; ++s) setColumn(s, 22 - (s - 26) * 23 / 25);
    t[0] = {N, 25, 26, 50, 51, N, N, N, N, N, N, N};
    t[25] = {119, 61, 60, 59, 58, 57, 56, 62, 54, 53, 52, N};
    t[51] = {51, 21, 22, 23, 24, 48, 49, 50, 120, N, N, N};
    return t;
}

}  // namespace

const std::array<uint8_t, 5> kBrightness = {0, 80, 135, 195, 255};
const std::array<uint8_t, 128> kBreathingCurve = makeBreathing();
const std::array<uint8_t, 96> kWaveCurve = makeWave();
const std::array<uint8_t, 192> kPulseCurve = makePulse();
const std::array<Rgb, 256> kColourWheel = makeWheel();
const std::array<Rgb, 4> kFourColours = {Rgb{0, 255, 180}, Rgb{0, 255, 0}, Rgb{255, 255, 255}, Rgb{255, 0, 0}};
const std::array<uint8_t, 126> kCommonKeyPath = makeCommonKeyPath();
const std::array<uint8_t, 126> kSnakePath = makeSnakePath();
const std::array<uint8_t, 112> kTwinkleMap = makeTwinkleMap();
const std::array<uint8_t, 112> kTwinkleShuffle = makeShuffle();
// makeSweep is not constexpr, so this table may be filled during program start; static
// initialisers in other source files must not read it.
const std::array<std::array<uint8_t, 12>, 52> kSweepTable = makeSweep();

// All four arrangements are built on the first call and live until the program ends, so callers
// may keep the reference. Names must match exactly, including case.
const KeyboardArrangement& keyboardArrangement(std::string_view modelName)
{
    // Corin: tenkeyless, no macro column, no media keys. Ardent: full size, ANSI. Ardent-ARGB:
    // full size, ISO, with the media keys over the number pad.
    static const KeyboardArrangement common = buildArrangement({});
    static const KeyboardArrangement corin =
        buildArrangement({{16, 20}, {38, 41}, {59, 62}, {76, 83}, {97, 104}, {116, 124}});
    static const KeyboardArrangement ardent = buildArrangement({{62, 62}, {79, 83}, {100, 104}, {120, 124}});
    // Differs from Ardent in keeping 62 and 102.
    static const KeyboardArrangement ardentArgb = buildArrangement({{79, 83}, {100, 101}, {103, 104}, {120, 124}});
    if (modelName == "Corin") return corin;
    if (modelName == "Ardent") return ardent;
    if (modelName == "Ardent-ARGB") return ardentArgb;
    return common;
}

// Answers for the reference keyboard, whatever the model; -1 means led is outside 0-125.
int layoutRow(int led)
{
    return (led >= 0 && led < 126) ? layoutIndex().row[size_t(led)] : -1;
}
int layoutColumn(int led)
{
    return (led >= 0 && led < 126) ? layoutIndex().column[size_t(led)] : -1;
}

// Overshoot is dropped, not carried over: with limit 192 and step 5, forward goes from 190 to 0,
// not 3, and backward from 2 to 187. A value left beyond a smaller limit is brought back inside
// the same way. The result is a byte, so limit must not exceed 256.
uint8_t stepPhase(uint8_t direction, int limit, int value, int step)
{
    if (limit <= 0) return 0;
    if (direction) {
        const int r = value + step;
        return uint8_t(r >= limit || r < 0 ? 0 : r);
    }
    const int r = value - step;
    if (r < 0 || r >= limit) return uint8_t(std::max(0, limit - step));
    return uint8_t(r);
}

// The effects tested by number ignore speed. For the rest, speed 0 gives 8 ticks (16 ms) and speed
// 3 gives 1 tick (2 ms); speeds outside 0-3 take the nearest end.
int keyboardPeriodTicks(int effect, int speed)
{
    static constexpr int kPeriods[4] = {8, 5, 3, 1};
    if (effect == 29) return 2;  // renders once the count exceeds 1
    if (effect == 30) return 1;  // every tick
    if (effect == 7 || effect == 9) return 3;
    return kPeriods[std::clamp(speed, 0, 3)];
}

// Has five speeds where the keyboard has four: 28 ticks (56 ms) at 0 down to 7 ticks (14 ms) at 4,
// clamped likewise.
int mousePeriodTicks(int speed)
{
    static constexpr int kPeriods[5] = {28, 23, 18, 13, 7};
    return kPeriods[std::clamp(speed, 0, 4)];
}
