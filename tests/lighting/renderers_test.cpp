#include <gtest/gtest.h>

#include <algorithm>

#include "lighting/lightingengine.h"

namespace {

// An engine with its LED records and intensity buffer; frames at a stepped time.
struct Rig {
    explicit Rig(LightingForm form = LightingForm::Keyboard, int count = 126) : engine(form), count(count) {}
    LightingEngine engine;
    std::array<LedRecord, 130> leds{};  // 4 guard records past the last LED
    IntensityBuffer ib;
    int count;
    uint64_t now = 0;

    void use(uint8_t mode, uint8_t brightness = 4, uint8_t speed = 0, uint8_t direction = 1, uint8_t multi = 0)
    {
        engine.setting = LightSetting{};
        engine.setting.mode = mode;
        engine.setting.brightness = brightness;
        engine.setting.speed = speed;
        engine.setting.direction = direction;
        engine.setting.multiColor = multi;
        engine.setting.red = 10;
        engine.setting.green = 20;
        engine.setting.blue = 30;
        engine.reset(ib);
    }
    void frame(uint64_t at) { engine.renderFrame(leds.data(), count, ib, now = at); }
    void frame() { frame(now + 2); }
    Rgb colour(int led) const { return {leds[size_t(led)].red, leds[size_t(led)].green, leds[size_t(led)].blue}; }
};

}  // namespace

TEST(BaseRenderers, BreathingAlphaFollowsTheCurve)
{
    struct Case {
        uint8_t brightness;
        int frames;
        uint8_t alpha;
    } cases[] = {
        {4, 1, 0},     // phase 1: 1 x 255 / 256
        {4, 2, 1},     // phase 2
        {4, 63, 254},  // phase 63: the peak, 255 x 255 / 256
        {4, 127, 0},   // phase 127
        {4, 128, 0},   // back at phase 0
        {1, 63, 79},   // the peak at brightness 1: 255 x 80 / 256
        {0, 63, 0},
    };
    for (const Case& c : cases) {
        Rig r;
        r.use(43);  // any mode; the base renderer is called directly
        LightingEngine::Frame f{r.leds.data(), 126, r.ib, 0};
        LightSetting s = r.engine.setting;
        s.brightness = c.brightness;
        for (int i = 0; i < c.frames; ++i) r.engine.renderBreathing(f, s);
        EXPECT_EQ(r.leds[0].alpha, c.alpha) << int(c.brightness) << " after " << c.frames;
        EXPECT_EQ(r.leds[125].alpha, c.alpha);
        EXPECT_EQ(r.colour(0), (Rgb{10, 20, 30}));
    }
}

TEST(BaseRenderers, BreathingBackwardAndMulticolour)
{
    Rig r;
    r.use(1);
    LightingEngine::Frame f{r.leds.data(), 126, r.ib, 0};
    LightSetting s = r.engine.setting;
    s.direction = 0;
    r.engine.renderBreathing(f, s);
    EXPECT_EQ(r.engine.phase, 127);

    // Multicolour: the wheel index moves on by 16 each time the phase comes back to 0.
    s.direction = 1;
    s.multiColor = 1;
    r.engine.phase = 0;
    r.engine.colourIndex = 176;
    for (int i = 0; i < 128; ++i) r.engine.renderBreathing(f, s);
    EXPECT_EQ(r.engine.colourIndex, 0);  // 176 + 16 = 192 -> 0
    for (int i = 0; i < 128; ++i) r.engine.renderBreathing(f, s);
    EXPECT_EQ(r.engine.colourIndex, 16);
    EXPECT_EQ(r.colour(7), kColourWheel[16]);
}

TEST(BaseRenderers, SpectrumWalksTheWheelBothWays)
{
    Rig r;
    r.use(19, 4, 0, 1);
    r.frame();
    EXPECT_EQ(r.colour(3), kColourWheel[1]);
    r.use(19, 4, 0, 0);
    r.frame();
    EXPECT_EQ(r.engine.phase, 191);
    r.frame();
    EXPECT_EQ(r.colour(3), kColourWheel[190]);
    EXPECT_EQ(r.leds[3].alpha, 255);
}

TEST(BaseRenderers, BlinkTogglesAfterSpeedTimesTwoHundredMs)
{
    struct Case {
        uint8_t speed;
        uint64_t toggleMs;
    } cases[] = {{0, 5600}, {1, 4600}, {2, 3600}, {3, 2600}};
    for (const Case& c : cases) {
        Rig r;
        r.use(43, 4, c.speed);
        r.frame(1000);
        EXPECT_TRUE(r.engine.blinkOn);
        EXPECT_EQ(r.leds[0].alpha, 255);
        r.frame(1000 + c.toggleMs - 1);
        EXPECT_TRUE(r.engine.blinkOn) << int(c.speed);
        r.frame(1000 + c.toggleMs);
        EXPECT_FALSE(r.engine.blinkOn) << int(c.speed);
        EXPECT_EQ(r.leds[0], LedRecord{});
    }
}

TEST(BaseRenderers, FourColourEffectsStepThroughTheTable)
{
    Rig r;
    r.use(47, 4, 3);
    r.frame(0);
    EXPECT_EQ(r.colour(0), kFourColours[0]);
    r.frame(2600);  // off
    r.frame(5200);  // on again, in the next colour
    EXPECT_EQ(r.colour(0), kFourColours[1]);
    r.frame(7800);
    r.frame(10400);
    EXPECT_EQ(r.colour(0), kFourColours[2]);

    r.use(3);
    for (int i = 0; i < 128 * 4; ++i) r.frame();
    EXPECT_EQ(r.engine.colourIndex, 0);  // four breaths later, back at the first colour
}

TEST(KeyboardRenderers, GridEffects)
{
    const KeyboardArrangement& a = keyboardArrangement("");
    const auto firstLed = [&](int group) {
        for (int k = 0; k < 12; ++k)
            if (a.grid12[size_t(12 * group + k)] < kNoLed) return int(a.grid12[size_t(12 * group + k)]);
        return -1;
    };
    Rig r;
    r.use(1, 4, 0, 1, 1);
    r.frame();
    EXPECT_EQ(r.colour(firstLed(0)), kColourWheel[138]);
    EXPECT_EQ(r.colour(firstLed(11)), kColourWheel[6]);

    // Effect 9 forward from phase 189: the phase becomes 190 and the groups show 5, 12, 19...
    r.use(9, 4, 0, 1);
    r.engine.phase = 189;
    r.frame();
    EXPECT_EQ(r.engine.phase, 190);
    for (int g = 0; g < 3; ++g) EXPECT_EQ(r.colour(firstLed(g)), kColourWheel[size_t(5 + 7 * g)]) << g;

    // The model filter: LEDs the model lacks stay dark.
    std::bitset<kMaxLeds> leds;
    leds.set();
    leds.reset(size_t(firstLed(2)));
    r.engine.setModel("Tundra", leds);
    r.frame();
    EXPECT_EQ(r.leds[size_t(firstLed(2))].alpha, 0);
    EXPECT_EQ(r.leds[size_t(firstLed(3))].alpha, 255);
}

TEST(KeyboardRenderers, RowsAndColumns)
{
    Rig r;
    const KeyboardArrangement& a = keyboardArrangement("");
    // Effect 12: each row 24 wheel entries on from the one above.
    r.use(12, 4, 0, 1);
    r.frame();
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(r.colour(a.columnGrid[size_t(6 * 3 + row)]), kColourWheel[size_t(2 + 24 * row)]) << row;

    // Effect 18 multicolour: each column 7 entries on.
    r.use(18, 4, 0, 1, 1);
    r.frame();
    EXPECT_EQ(r.colour(a.columnGrid[6 * 1 + 2]), kColourWheel[2 + 7]);
    // Effect 18 single colour: a brightness wave, column 0 at wave entry 2.
    r.use(18, 4, 0, 1, 0);
    r.frame();
    EXPECT_EQ(r.leds[a.columnGrid[6 * 0 + 1]].alpha, 255 * kWaveCurve[2] / 256);
    EXPECT_EQ(r.leds[a.columnGrid[6 * 1 + 1]].alpha, 255 * kWaveCurve[9] / 256);

    // Effect 46: every column breathes together.
    r.use(46, 2, 0, 1, 1);
    for (int i = 0; i < 63; ++i) r.frame();
    EXPECT_EQ(r.leds[a.columnGrid[6 * 4]].alpha, 255 * 135 / 256);
    EXPECT_EQ(r.colour(a.columnGrid[6 * 4]), kColourWheel[28]);
}

TEST(KeyboardRenderers, SnakeWalksItsPath)
{
    Rig r;
    r.use(41, 4, 0, 1);
    for (int i = 0; i < 5; ++i) r.frame();
    EXPECT_EQ(r.engine.phase, 5);
    EXPECT_EQ(r.ib.intensity[kSnakePath[4]], 254 - 10);  // lit this frame, one decay step
    EXPECT_GT(r.ib.intensity[kSnakePath[0]], 0);
    EXPECT_LT(r.ib.intensity[kSnakePath[0]], r.ib.intensity[kSnakePath[4]]);

    r.engine.phase = 125;
    r.frame();
    EXPECT_EQ(r.engine.phase, 126);
    r.frame();
    EXPECT_EQ(r.engine.phase, 0);  // starts again after position 125

    // Backward from 0 it first jumps to 126, which names no LED, then walks down.
    r.use(41, 4, 0, 0);
    r.frame();
    EXPECT_EQ(r.engine.phase, 126);
    r.frame();
    EXPECT_EQ(r.engine.phase, 125);
    EXPECT_TRUE(std::all_of(std::begin(r.ib.intensity), std::end(r.ib.intensity), [](uint8_t v) { return v == 0; }));
    r.frame();
    EXPECT_EQ(r.ib.intensity[kSnakePath[109]], 0);  // position 125 is past the path's LEDs
    for (int i = 0; i < 16; ++i) r.frame();
    EXPECT_GT(r.ib.intensity[kSnakePath[109]], 0);
}

TEST(KeyboardRenderers, SchemeByColourSchemeMode)
{
    const std::pair<uint8_t, int> cases[] = {{1, 25}, {2, 70}, {3, 95}, {0, 174}, {9, 174}};
    for (auto [scheme, entry] : cases) {
        Rig r;
        r.use(26, 3);
        r.engine.setting.zzccMode = scheme;
        r.frame();
        EXPECT_EQ(r.colour(60), kColourWheel[size_t(entry)]) << int(scheme);
        EXPECT_EQ(r.leds[60].alpha, 195);
    }
}

TEST(KeyboardRenderers, SweepTrailsFadeAndShiftColour)
{
    Rig r;
    r.use(44, 4, 0, 1, 1);
    // Colour indices run up to 255 and then stay; those past 191 name the repeated part of the wheel.
    r.ib.colourIndex[104] = 250;
    r.engine.phase = 2;
    r.frame();
    EXPECT_EQ(r.ib.colourIndex[104], 253);
    EXPECT_EQ(r.colour(104), kColourWheel[253]);
    r.frame();
    EXPECT_EQ(r.ib.colourIndex[104], 255);
    r.frame();
    EXPECT_EQ(r.ib.colourIndex[104], 255);

    // Single colour: the bar fades by 5 per frame.
    r.use(44, 4, 0, 1, 0);
    r.engine.phase = 24;
    r.frame();  // step 25
    EXPECT_EQ(r.ib.intensity[119], 250);
    r.frame();
    EXPECT_EQ(r.ib.intensity[119], 245);
    EXPECT_EQ(r.leds[119].alpha, 245 * 255 / 256);
}

TEST(KeyboardRenderers, CustomColoursAndOff)
{
    Rig r;
    r.use(21);
    r.engine.customColours = {0x80302010u, 0xFF0000FFu};
    r.frame();
    EXPECT_EQ(r.leds[0], (LedRecord{0x10, 0x20, 0x30, 0x80}));
    EXPECT_EQ(r.leds[1], (LedRecord{0xFF, 0, 0, 0xFF}));
    EXPECT_EQ(r.leds[2], LedRecord{});  // beyond the group: off
    r.use(48);
    r.frame();
    EXPECT_EQ(r.leds[1], LedRecord{});
}

TEST(KeyboardRenderers, RandomEffectsRepeatWithTheSameSeed)
{
    for (uint8_t effect : {10, 17, 42}) {
        Rig a, b;
        a.engine.random.seed(7);
        b.engine.random.seed(7);
        a.use(effect, 4, 0, 1, 1);
        b.use(effect, 4, 0, 1, 1);
        for (int i = 0; i < 50; ++i) {
            a.frame();
            b.frame();
        }
        EXPECT_TRUE(std::equal(a.leds.begin(), a.leds.end(), b.leds.begin())) << int(effect);
        EXPECT_TRUE(std::any_of(a.leds.begin(), a.leds.begin() + 126, [](const LedRecord& l) { return l.alpha > 0; }));
    }
}

TEST(KeyboardRenderers, EveryEffectStaysInsideTheLedCount)
{
    for (int effect = 0; effect < 64; ++effect) {
        Rig r(LightingForm::Keyboard, 40);
        r.use(uint8_t(effect), 4, 3, uint8_t(effect % 2), uint8_t(effect % 3 == 0));
        r.engine.steps = {LedEffectStep{0, 4, 0, 1, 0, 1, 2, 3, 100, 0}};
        for (int i = 0; i < 300; ++i) r.frame();
        for (size_t g = 40; g < r.leds.size(); ++g) EXPECT_EQ(r.leds[g], LedRecord{}) << "effect " << effect;
    }
}

TEST(ReactiveEffects, KeyEventsLightAndDecay)
{
    Rig r;
    r.use(4);
    r.engine.keyEvent(r.ib, 50, 1);
    EXPECT_EQ(r.ib.intensity[50], 255);
    r.frame();
    EXPECT_EQ(r.ib.intensity[50], 243);
    EXPECT_EQ(r.leds[50].alpha, 243 * 255 / 256);
    for (int i = 0; i < 100; ++i) r.frame();
    EXPECT_EQ(r.ib.intensity[50], 0);

    // Ignored: positions without an LED, release phases, and effects that do not react.
    const IntensityBuffer before = r.ib;
    for (int led : {-1, 126, 255}) r.engine.keyEvent(r.ib, led, 1);
    r.engine.keyEvent(r.ib, 50, 2);
    EXPECT_TRUE(std::equal(std::begin(before.intensity), std::end(before.intensity), std::begin(r.ib.intensity)));
    r.use(19);
    r.engine.keyEvent(r.ib, 50, 1);
    EXPECT_EQ(r.ib.intensity[50], 0);
}

TEST(ReactiveEffects, HeldKeysAndSpreadingEffects)
{
    Rig r;
    r.use(45);
    r.engine.keyEvent(r.ib, 30, 1);
    for (int i = 0; i < 10; ++i) r.frame();
    EXPECT_EQ(r.ib.intensity[30], 255);  // held
    r.engine.keyEvent(r.ib, 30, 2);
    r.frame();
    EXPECT_LT(r.ib.intensity[30], 255);

    r.use(5);                            // the key's row and column
    r.engine.keyEvent(r.ib, 66, 1);      // D
    EXPECT_EQ(r.ib.intensity[64], 255);  // A, same row
    EXPECT_EQ(r.ib.intensity[45], 255);  // E, same column
    EXPECT_EQ(r.ib.intensity[0], 0);

    r.use(6);  // a ripple: the neighbours light on the next frame
    r.engine.keyEvent(r.ib, 66, 1);
    EXPECT_EQ(r.ib.intensity[67], 0);
    r.frame();
    EXPECT_GT(r.ib.intensity[67], 200);
    EXPECT_EQ(r.ib.intensity[70], 0);
}

TEST(RingEffects, LightsTravelAndFade)
{
    for (uint8_t effect : {7, 25, 27}) {
        Rig r;
        r.use(effect, 4, 0, 1, 1);
        int litFrames = 0;
        for (int i = 0; i < 200; ++i) {
            r.frame();
            if (std::any_of(r.leds.begin(), r.leds.begin() + 126, [](const LedRecord& l) { return l.alpha > 0; }))
                ++litFrames;
        }
        EXPECT_GT(litFrames, 150) << int(effect);
        // Some keys are dark at any time: the lights move.
        EXPECT_TRUE(std::any_of(r.leds.begin(), r.leds.begin() + 126, [](const LedRecord& l) { return l.alpha == 0; }));
    }
}

TEST(UserDefinedEffects, StepPlayerTiming)
{
    Rig r;
    r.use(35);  // no renderer of its own
    r.frame(1000);
    EXPECT_EQ(r.leds[0], LedRecord{});  // no steps: all off

    r.engine.steps = {LedEffectStep{0, 4, 0, 1, 0, 255, 0, 0, 500, 0}, LedEffectStep{0, 4, 0, 1, 0, 0, 255, 0, 300, 0}};
    r.frame(2000);
    EXPECT_EQ(r.colour(0), (Rgb{255, 0, 0}));
    r.frame(2500);  // 500 ms after it began: still the first step
    EXPECT_EQ(r.engine.currentStep(), 0u);
    r.frame(2502);  // the first pass after that moves on
    EXPECT_EQ(r.engine.currentStep(), 1u);
    EXPECT_EQ(r.colour(0), (Rgb{0, 255, 0}));
    r.frame(2803);  // after the last step, the first again
    EXPECT_EQ(r.engine.currentStep(), 0u);
    // The loop is woken for the next move: 500 ms + 1 after the step began.
    EXPECT_EQ(r.engine.frameIntervalMs(2803), 16);  // the step's own period comes first
    r.frame(2819);
    EXPECT_LE(r.engine.frameIntervalMs(3290), 14);
}

TEST(UserDefinedEffects, StepModes)
{
    struct Case {
        uint8_t mode;
        bool lit;
    } cases[] = {{0, true}, {1, true}, {2, false /* breathing starts dark */}, {4, true}, {5, false}};
    for (const Case& c : cases) {
        Rig r(LightingForm::MousePad, 15);
        r.use(12);
        r.engine.steps = {LedEffectStep{c.mode, 4, 0, 1, 0, 9, 9, 9, 100, 0}};
        r.frame(10);
        EXPECT_EQ(r.leds[0].alpha > 0, c.lit) << int(c.mode);
    }
    // A step of a mode without a renderer leaves the LEDs as they were.
    Rig r(LightingForm::MousePad, 15);
    r.use(12);
    r.leds[3] = LedRecord{1, 2, 3, 4};
    r.engine.steps = {LedEffectStep{3, 4, 0, 1, 0, 9, 9, 9, 100, 0}};
    r.frame(10);
    EXPECT_EQ(r.leds[3], (LedRecord{1, 2, 3, 4}));
}

TEST(LightList, AnimatesPresentElementsOnly)
{
    Rig r;
    r.use(1, 4);
    LightSetting breathe;
    breathe.present = 1;
    breathe.mode = 0;
    breathe.brightness = 4;
    breathe.red = 200;
    LightSetting absent = breathe;
    absent.present = 0;
    LightSetting blink = breathe;
    blink.mode = 2;
    blink.blue = 7;
    r.engine.lightList = {breathe, absent, blink};
    r.frame(100);
    EXPECT_EQ(r.colour(0), (Rgb{200, 0, 0}));
    EXPECT_EQ(r.leds[0].alpha, 0);              // breathing phase 1
    EXPECT_EQ(r.colour(1), (Rgb{10, 20, 30}));  // the effect's own colour
    EXPECT_EQ(r.leds[2].alpha, 255);
    r.frame(100 + 5600);
    EXPECT_EQ(r.leds[2], LedRecord{});  // blink off
}

TEST(MusicEffect, SpectrumMapping)
{
    struct Case {
        uint32_t level;
        int mapped;
    } cases[] = {{0, 600}, {1000, 300}, {2000, 0}, {2003, 0}, {2004, 500}, {100000, 500}};
    for (const Case& c : cases) {
        LightingEngine e;
        const std::vector<uint32_t> levels(25, c.level);
        e.setAudioSpectrum(levels.data(), 25, 9999);
        EXPECT_EQ(e.musicAverage(), c.mapped) << c.level;
    }
    LightingEngine e;
    e.setAudioSpectrum(nullptr, 25, 500);
    e.setAudioSpectrum(std::vector<uint32_t>(3, 0).data(), 0, 500);
    EXPECT_EQ(e.musicAverage(), 600);
}

TEST(MusicEffect, FillsFromTheLeftAsItGetsLouder)
{
    Rig r;
    r.use(29, 4);
    r.engine.audio.audioMode = 2;
    r.engine.audio.fgRed = 255;
    r.engine.audio.bkBlue = 255;
    const KeyboardArrangement& a = keyboardArrangement("");
    r.frame();
    EXPECT_EQ(r.colour(a.columnGrid[6 * 1 + 1]), (Rgb{0, 0, 255}));  // silence: background
    const std::vector<uint32_t> loud(25, 1000);                      // half way
    r.engine.setAudioSpectrum(loud.data(), 25, 500);
    r.frame();
    EXPECT_EQ(r.colour(a.columnGrid[6 * 1 + 1]), (Rgb{255, 0, 0}));
    EXPECT_EQ(r.colour(a.columnGrid[6 * 20 + 1]), (Rgb{0, 0, 255}));

    // Other audio modes show the six level values, one per row.
    r.engine.audio.audioMode = 0;
    const uint8_t levels[6] = {255, 0, 0, 0, 0, 0};
    r.engine.setAudioLevels(levels, 6);
    r.frame();
    EXPECT_EQ(r.colour(a.columnGrid[6 * 20 + 0]), (Rgb{255, 0, 0}));
    EXPECT_EQ(r.colour(a.columnGrid[6 * 1 + 1]), (Rgb{0, 0, 255}));
}

TEST(DeviceRenderers, WaveRingAndButton)
{
    Rig r(LightingForm::Mouse, 15);
    r.use(0, 4, 0, 1, 1);
    r.frame();
    EXPECT_EQ(r.colour(0), kColourWheel[2]);
    EXPECT_EQ(r.colour(1), kColourWheel[18]);

    r.use(6, 4, 0, 1, 0);
    r.engine.buttonEvent(r.ib);
    EXPECT_EQ(r.ib.intensity[14], 255);
    r.use(1);  // only effect 6 reacts to buttons
    r.engine.buttonEvent(r.ib);
    EXPECT_EQ(r.ib.intensity[14], 0);

    // Effect 7 lights pairs of LEDs facing each other.
    r.use(7, 4, 0, 1, 0);
    for (int i = 0; i < 4; ++i) r.frame();
    for (int p = 0; p < 7; ++p) EXPECT_EQ(r.leds[size_t(1 + p)].alpha, r.leds[size_t(14 - p)].alpha) << p;
}

TEST(DeviceRenderers, EffectNumbersPerForm)
{
    struct Case {
        LightingForm form;
        uint8_t mode;
        bool userDefined;
    } cases[] = {
        {LightingForm::Mouse, 9, false},   {LightingForm::Mouse, 10, true},  {LightingForm::MousePad, 8, false},
        {LightingForm::MousePad, 5, true}, {LightingForm::Headset, 5, true}, {LightingForm::Headset, 9, true},
    };
    for (const Case& c : cases) {
        Rig r(c.form, 15);
        r.use(c.mode);
        r.engine.steps = {LedEffectStep{0, 4, 0, 1, 0, 1, 1, 1, 100, 0}};
        r.frame(10);
        EXPECT_EQ(r.leds[0].alpha == 255, c.userDefined) << int(c.mode);
    }
}

TEST(Robustness, AnyRecordAnyPhaseAnyInput)
{
    // Records straight from a damaged profile, phase state left by another effect, key events
    // for any position: every form renders inside its LEDs and the tables.
    LightingRandom pick(99);
    for (LightingForm form :
         {LightingForm::Keyboard, LightingForm::Mouse, LightingForm::MousePad, LightingForm::Headset}) {
        const int count = form == LightingForm::Keyboard ? 126 : 15;
        Rig r(form, count);
        for (int round = 0; round < 3000; ++round) {
            if (round % 20 == 0) {
                r.engine.setting = LightSetting{uint8_t(pick.below(256)),
                                                uint8_t(pick.below(256)),
                                                uint8_t(pick.below(256)),
                                                uint8_t(pick.below(3)),
                                                uint8_t(pick.below(2)),
                                                1,
                                                2,
                                                3,
                                                1,
                                                uint8_t(pick.below(256)),
                                                uint8_t(pick.below(256)),
                                                0};
                r.engine.audio.audioMode = uint8_t(pick.below(4));
                r.engine.steps.assign(pick.below(3),
                                      LedEffectStep{uint8_t(pick.below(8)), uint8_t(pick.below(256)),
                                                    uint8_t(pick.below(256)), 1, 1, 4, 5, 6, int32_t(pick.next()), 0});
                r.engine.lightList.assign(pick.below(130),
                                          LightSetting{uint8_t(pick.below(5)), uint8_t(pick.below(256)),
                                                       uint8_t(pick.below(256)), 0, 1, 7, 8, 9, 1});
                r.engine.reset(r.ib);
            }
            r.engine.phase = uint8_t(pick.below(256));
            r.engine.colourIndex = uint8_t(pick.below(256));
            r.engine.keyEvent(r.ib, int(pick.below(300)) - 20, int(pick.below(4)));
            if (round % 7 == 0) r.engine.buttonEvent(r.ib);
            r.frame(r.now + pick.below(3000));
        }
        for (size_t g = size_t(count); g < r.leds.size(); ++g) EXPECT_EQ(r.leds[g], LedRecord{});
    }
}
