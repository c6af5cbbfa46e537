#pragma once
// The lighting preview engine: renders one frame of a device's effect into its LED records.
// Every operation runs on the device's lighting thread (LightingThread); the engine holds the
// effect's phase state and reads the device's current records from its public fields, which
// the thread refreshes before each frame. Tests and benchmarks drive it directly with a
// stepped clock.
#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "lighting/lightingtables.h"

class LightingEngine {
public:
    explicit LightingEngine(LightingForm form = LightingForm::Keyboard);

    // ---- the device's state, refreshed by the lighting thread before each frame
    LightingForm form;
    LightSetting setting;
    AudioLightSetting audio;
    std::vector<CustomColour> customColours;  // keyboards, effect 21
    std::vector<LightSetting> lightList;      // keyboards, per-LED list
    std::vector<LedEffectStep> steps;         // user-defined effect of the current mode
    // Keyboards: the model's arrangement and which page positions the model lights.
    void setModel(const std::string& name, const std::bitset<kMaxLeds>& leds);
    const std::string& modelName() const { return m_modelName; }

    // ---- frames
    // Clears the phase state and the intensity buffer (effect change, preview reset).
    void reset(IntensityBuffer& ib);
    // One frame of the current effect, then (keyboards) the per-LED list, at time nowMs.
    void renderFrame(LedRecord* leds, int count, IntensityBuffer& ib, uint64_t nowMs);
    // Milliseconds from a frame rendered at nowMs to the next one.
    int frameIntervalMs(uint64_t nowMs) const;
    // The effect numbers the host drives on keyboards (their frames go to the device).
    bool hostDriven() const { return form == LightingForm::Keyboard && (setting.mode == 29 || setting.mode == 30); }

    // ---- inputs (applied on the lighting thread)
    void keyEvent(IntensityBuffer& ib, int led, int phase);  // keyboard key, phase 1 press / 2 release
    void buttonEvent(IntensityBuffer& ib);                   // mouse button (reactive effect 6)
    void setAudioSpectrum(const uint32_t* levels, int count, int limit);
    void setAudioLevels(const uint8_t* values, int count);
    // The average of the 25 mapped spectrum levels (600 silent .. 0 loud) that drives effect 29.
    int musicAverage() const { return m_musicAverage; }

    LightingRandom random;

    // ---- base renderers (all LEDs), also used for the steps of user-defined effects
    struct Frame {
        LedRecord* leds;
        int count;
        IntensityBuffer& ib;
        uint64_t nowMs;
    };
    void renderStatic(Frame& f, const LightSetting& s);
    void renderBreathing(Frame& f, const LightSetting& s);
    void renderBreathingFourColours(Frame& f, const LightSetting& s);
    void renderSpectrum(Frame& f, const LightSetting& s);
    void renderBlink(Frame& f, const LightSetting& s);
    void renderBlinkFourColours(Frame& f, const LightSetting& s);
    void renderOff(Frame& f);

    // ---- phase state (read by tests)
    uint8_t phase = 0;
    uint8_t colourIndex = 0;
    bool blinkOn = false;
    size_t currentStep() const { return m_stepIndex; }

private:
    void renderKeyboardEffect(Frame& f);
    void renderMouseEffect(Frame& f);
    void renderUserDefined(Frame& f);
    bool renderStepMode(Frame& f, const LedEffectStep& step);
    void renderLightList(Frame& f);

    // keyboard renderers
    void renderGridStatic(Frame& f, uint8_t bright);          // 1
    void renderGridWheel(Frame& f, uint8_t bright);           // 9
    void renderColumns(Frame& f, uint8_t bright);             // 18
    void renderRows(Frame& f, uint8_t bright);                // 12
    void renderColumnPulse(Frame& f, uint8_t bright);         // 23
    void renderColumnBreathing(Frame& f, uint8_t bright);     // 46
    void renderKeyPath(Frame& f, uint8_t bright);             // 8
    void renderSnake(Frame& f, uint8_t bright);               // 41
    void renderPulse(Frame& f, uint8_t bright, bool common);  // 42, 17
    void renderTwinkle(Frame& f, uint8_t bright);             // 10
    void renderCycleEach(Frame& f, uint8_t bright);           // 22
    void renderScheme(Frame& f, uint8_t bright);              // 26
    void renderSweep(Frame& f, uint8_t bright);               // 44
    void renderReactive(Frame& f, uint8_t bright);            // 4, 5, 6, 45
    void renderRing(Frame& f, uint8_t bright);                // 7, 25, 27
    void renderCustom(Frame& f);                              // 21
    void renderMusic(Frame& f, uint8_t bright);               // 29
    void renderHostWave(Frame& f, uint8_t bright);            // 30
    // mouse, mouse pad and headset renderers of effects 0, 6, 7
    void renderDeviceWave(Frame& f, uint8_t bright);              // 0
    void renderDeviceRing(Frame& f, uint8_t bright, bool pairs);  // 7 (pairs), 6

    void colourFromPlanes(Frame& f, int led, uint8_t bright);
    int effectPeriodTicks(int effect, int speed) const;

    const KeyboardArrangement* m_arrangement;
    std::string m_modelName;
    std::bitset<kMaxLeds> m_modelLeds;

    uint64_t m_blinkChangedMs = 0;
    bool m_blinkStarted = false;
    uint32_t m_calls = 0;  // frames since the reset, for effects that move every few frames
    int m_ringStage = 0, m_ringStep = 0;
    std::bitset<kMaxLeds> m_held;  // effect 45: keys held down
    struct Ripple {
        int row, column, radius;
        uint8_t colour;
    };
    std::vector<Ripple> m_ripples;

    // user-defined steps
    size_t m_stepIndex = 0;
    bool m_stepStarted = false;
    uint64_t m_stepStartMs = 0;
    uint64_t m_stepNextRenderMs = 0;

    // per-LED list
    struct ListState {
        uint8_t phase = 0, colour = 0;
        bool blinkOn = false, started = false;
        uint64_t lastMs = 0, blinkMs = 0;
    };
    std::array<ListState, kMaxLeds> m_list{};

    // music
    int m_musicAverage = 600;
    std::array<uint8_t, 6> m_levels{};
    int m_levelCount = 0;
};
