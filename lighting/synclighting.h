#pragma once
// Lighting kept in step across devices: one device's effect is mapped onto five common effects
// (breathing, steady, flashing, colour cycle, off), given to every open device in its own mode
// number, and a worker thread then computes one colour and brightness per step and writes it to
// every LED of every device that takes part.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "lighting/lightinghost.h"
#include "lighting/passthread.h"

// What synchronised lighting needs of a device object.
class ISyncLightingDevice {
public:
    virtual ~ISyncLightingDevice() = default;
    virtual int deviceKind() const = 0;  // 1 or 9 keyboard, 2 or 6 mouse, 3 mouse pad, 7 headset
    virtual bool transportOpen() const = 0;
    virtual bool syncFlag() const = 0;
    virtual void setSyncFlag(bool on) = 0;
    virtual LightSetting lightingRecord() const = 0;            // getLightingRecordWords
    virtual void setLightingRecord(const LightSetting& s) = 0;  // setLightingRecord
    virtual void showOnLightPanel(const LightSetting& s) = 0;   // the values the panel shows
    virtual void saveCurrentProfile() = 0;
    virtual void refreshLightingPreview() = 0;
    virtual int writeSettings() = 0;
    virtual int ledCount() const = 0;
    // Packed colour: red bits 0-7, green 8-15, blue 16-23, brightness 24-31.
    virtual void setLedRecord(int index, uint32_t packed) = 0;
};

enum SyncEffect : uint8_t { SYNC_BREATHING = 0, SYNC_STEADY = 1, SYNC_FLASHING = 2, SYNC_CYCLE = 3, SYNC_OFF = 4 };

enum SyncFamily { SYNC_KEYBOARD = 0, SYNC_MOUSE = 1, SYNC_MOUSEPAD = 2, SYNC_HEADSET = 3 };
// The family of a device kind, -1 for kinds that do not take part.
int syncFamilyOfKind(int kind);
// The common effect of a family's mode number, -1 when the mode has none.
int syncEffectOfMode(int family, int mode);
// The family's own mode number for a common effect.
int syncModeOfEffect(int family, int effect);

struct SyncLightingSettings {
    uint8_t effect = SYNC_OFF;
    uint8_t brightness = 0;   // 0-4
    uint8_t speed = 0;        // 0-4
    uint8_t direction = 0;    // non-zero: breathing counts up
    uint8_t colourCycle = 0;  // non-zero: breathing and flashing take wheel colours
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const SyncLightingSettings&) const = default;
};

// The step state and the step itself, separate from the thread so tests step it directly.
class SyncLightingStepper {
public:
    // One step of the effect at nowMs: the packed colour for every LED; false for effects above 4.
    bool step(const SyncLightingSettings& s, uint64_t nowMs, uint32_t& packed);

    uint8_t breathingPhase = 0;
    uint8_t breathingColour = 0;
    uint8_t cycleIndex = 0;
    bool flashOn = false;
    uint8_t flashColour = 0;
    uint64_t lastToggleMs = 0;
};

class SyncLighting {
public:
    explicit SyncLighting(std::shared_ptr<ILightingClock> clock = steadyLightingClock());
    ~SyncLighting();
    SyncLighting(const SyncLighting&) = delete;
    SyncLighting& operator=(const SyncLighting&) = delete;

    // Device objects join once and stay for the life of the program (the lists only grow).
    void addDevice(ISyncLightingDevice* device);

    // "Same lighting on every device": take the current device's lighting and give it to every
    // open device. False (and nothing changes) without a current device or when its mode has no
    // common effect.
    bool captureAndApply(ISyncLightingDevice* current);
    SyncLightingSettings settings() const;
    // Takes every device out of synchronised lighting (e.g. at most one device entry shown).
    void leaveAll();

    // The worker: idle (no device takes part) it looks once a second; running it performs one
    // step every threshold[speed] x 2 ms.
    bool start();
    LightingThread::StopResult stop(int timeoutMs = 1000);
    void wake();

    // One pass of the worker at nowMs; returns the milliseconds to sleep. Public for tests.
    int runPass(uint64_t nowMs);
    static constexpr int kIdleMs = 1000;
    uint64_t steps() const { return m_steps.load(); }
    uint64_t wakeUps() const { return m_thread.wakeUps(); }

private:
    std::vector<ISyncLightingDevice*> devicesSnapshot() const;

    std::shared_ptr<ILightingClock> m_clock;
    mutable std::mutex m_lock;  // devices and settings
    std::vector<ISyncLightingDevice*> m_devices;
    SyncLightingSettings m_settings;

    SyncLightingStepper m_stepper;
    bool m_running = false;  // stepping since the last idle pass
    uint64_t m_nextStepMs = 0;
    std::atomic<uint64_t> m_steps{0};
    PassThread m_thread;  // last: it stops before the state it reads goes away
};
