/*
 * Stands in for a device when the lighting loop or its thread is tested. The loop asks the getters
 * for the setting, lists and pacing, renders into the records and buffer it is handed, and reports
 * through previewFrameReady and sendLightFrame, which count their calls. Tests steer it by writing
 * the public fields and then read the counters.
 */
#pragma once
// A device object stand-in for the lighting loop and thread tests.
#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "lighting/lightinghost.h"

class FakeLightingHost : public ILightingHost {
public:
    // records has room for 126 LEDs, so leds must not exceed that.
    explicit FakeLightingHost(LightingForm f = LightingForm::Keyboard, int leds = 126) : form(f), count(leds) {}

    LightingForm lightingForm() const override { return form; }
    std::string modelName() const override { return model; }
    bool modelHasLed(int led) const override { return led >= 0 && led < count; }
    int ledCount() const override { return count; }
    LedRecord* ledRecords() override { return records.data(); }
    IntensityBuffer& intensityBuffer() override { return buffer; }
    std::mutex& ledLock() override { return lock; }
    bool commandLinkOpen() const override { return linkOpen.load(); }
    bool previewPaused() const override { return paused.load(); }
    LightSetting lightSetting() const override
    {
        // Copies under the lock setMode takes, so a reader cannot see a new mode with the old
        // speed.
        std::lock_guard l(settingLock);
        return setting;
    }
    AudioLightSetting audioLightSetting() const override { return audio; }
    uint32_t lightingRevision() const override { return revision.load(); }
    std::vector<CustomColour> customColours() const override { return custom; }
    std::vector<LightSetting> lightList() const override { return list; }
    std::vector<LedEffectStep> effectSteps() const override
    {
        ++stepFetches;
        return steps;
    }
    void previewFrameReady() override
    {
        ++previews;
        frameThread = std::this_thread::get_id();
    }
    int sendLightFrame() override
    {
        ++sendCalls;
        sendThread = std::this_thread::get_id();
        // Makes a send take time, as on a slow link.
        if (sendDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sendDelayMs));
        return sendResult;
    }
    int lightFramePeriodMs() const override { return framePeriodMs; }
    int frameGatherMs() const override { return gatherMs; }

    void setMode(uint8_t mode, uint8_t speed = 0, uint8_t brightness = 4)
    {
        std::lock_guard l(settingLock);
        setting.mode = mode;
        setting.speed = speed;
        setting.brightness = brightness;
    }

    LightingForm form;
    int count;
    std::string model;
    std::array<LedRecord, 126> records{};
    IntensityBuffer buffer;
    std::mutex lock;
    std::atomic<bool> linkOpen{true}, paused{false};
    mutable std::mutex settingLock;
    LightSetting setting;
    AudioLightSetting audio;
    // Raise this after changing the steps; the loop test sees them fetched again only then.
    std::atomic<uint32_t> revision{1};
    std::vector<CustomColour> custom;
    std::vector<LightSetting> list;
    std::vector<LedEffectStep> steps;
    mutable int stepFetches = 0;
    std::atomic<int> previews{0}, sendCalls{0};
    // The threads that rendered the last frame and sent the last one.
    std::atomic<std::thread::id> frameThread{}, sendThread{};
    // 0 counts as a failed send: the loop then waits 200 ms before the next try instead of one
    // frame period.
    int sendResult = 1;
    int sendDelayMs = 0;
    int framePeriodMs = 0;  // frames are not sent unless a test streams them
    int gatherMs = 0;
};
