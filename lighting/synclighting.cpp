/*
 * Copies one device's lighting to the other open devices and then drives their LEDs together from
 * a worker thread. captureAndApply translates the device's mode into a common effect, stores it in
 * m_settings and writes it to each open device in that family's own mode number. The worker calls
 * runPass, which takes copies of the devices and settings, asks the stepper for one packed colour
 * when a step is due and returns how long to sleep. m_lock covers only the device list and
 * m_settings, and is never held while a device is called.
 */
#include "lighting/synclighting.h"

#include <algorithm>

#include "lighting/lightingtables.h"

namespace {

// Mode number of each common effect (breathing, steady, flashing, colour cycle, off) per family.
constexpr int kFamilyModes[4][5] = {
    {46, 1, 43, 19, 48},  // keyboards
    {2, 3, 4, 1, 9},      // mice
    {2, 3, 4, 1, 8},      // mouse pads
    {2, 3, 4, 1, 8},      // headsets
};

// Both the worker's step interval and the flash interval are built on this value, so they scale
// with speed together.
int stepThresholdTicks(uint8_t speed)
{
    return mousePeriodTicks(speed);
}

}  // namespace

int syncFamilyOfKind(int kind)
{
    // A keyboard or mouse bound through its receiver belongs to its own family.
    switch (kind) {
        case 1:
        case 9:
            return SYNC_KEYBOARD;
        case 2:
        case 6:
            return SYNC_MOUSE;
        case 3:
            return SYNC_MOUSEPAD;
        case 7:
            return SYNC_HEADSET;
        default:
            return -1;
    }
}

// The search runs within one family because the numbers overlap: mode 1 is steady on a keyboard
// but colour cycle on a mouse. The first match is the effect, so a family's row must not repeat a
// number.
int syncEffectOfMode(int family, int mode)
{
    if (family < 0 || family > 3) return -1;
    for (int e = 0; e < 5; ++e)
        if (kFamilyModes[family][e] == mode) return e;
    return -1;
}

int syncModeOfEffect(int family, int effect)
{
    if (family < 0 || family > 3 || effect < 0 || effect > 4) return -1;
    return kFamilyModes[family][effect];
}

// ---- one step

bool SyncLightingStepper::step(const SyncLightingSettings& s, uint64_t nowMs, uint32_t& packed)
{
    // A brightness above 4 uses the entry for 4, which keeps the index in range.
    const uint8_t level = kBrightness[std::min<size_t>(s.brightness, 4)];
    const Rgb fixed{s.red, s.green, s.blue};
    Rgb colour{};
    uint8_t brightness = 0;
    switch (s.effect) {
        case SYNC_BREATHING:
            // The phase runs through 0 to 127 and wraps, upwards from 127 to 0 or downwards from 0
            // to 127. The test for values above 127 brings a phase set from outside back into the
            // curve.
            if (s.direction)
                breathingPhase = breathingPhase >= 127 ? 0 : breathingPhase + 1;
            else
                breathingPhase = breathingPhase == 0 || breathingPhase > 127 ? 127 : breathingPhase - 1;
            // Phases 0 and 1 both meet this test, so one full sweep of 128 steps moves the wheel
            // colour on twice. The sum is an int, so it is compared with the wheel size before
            // being narrowed to uint8_t.
            if (s.colourCycle && breathingPhase < 2)
                breathingColour = breathingColour + 16 >= kWheelSize ? 0 : breathingColour + 16;
            colour = s.colourCycle ? kColourWheel[breathingColour] : fixed;
            brightness = uint8_t(level * kBreathingCurve[breathingPhase] / 256);
            break;
        case SYNC_STEADY:
            colour = fixed;
            brightness = level;
            break;
        case SYNC_FLASHING:
            if (nowMs - lastToggleMs >= uint64_t(stepThresholdTicks(s.speed)) * 200) {
                flashOn = !flashOn;
                lastToggleMs = nowMs;
                // The colour moves on at every toggle, also when the light goes off. Starting from
                // 0, the first lit phase uses entry 14, the dark one passes 28 and the next lit
                // one uses 42, as long as the wheel has not wrapped.
                flashColour = flashColour + 14 >= kWheelSize ? 0 : flashColour + 14;
            }
            if (flashOn) {
                colour = s.colourCycle ? kColourWheel[flashColour] : fixed;
                brightness = level;
            }
            break;
        case SYNC_CYCLE:
            cycleIndex = cycleIndex + 1 >= kWheelSize ? 0 : cycleIndex + 1;
            colour = kColourWheel[cycleIndex];
            brightness = level;
            break;
        case SYNC_OFF:
            // Colour and brightness keep their zero start values, so the LEDs are written dark,
            // whereas an unknown effect returns false and leaves packed untouched.
            break;
        default:
            return false;
    }
    // The casts come before the shifts because a brightness of 128 or more shifted by 24 would not
    // fit an int. Red 255, green 128, blue 0 and brightness 64 give 0x400080FF.
    packed = uint32_t(colour.r) | (uint32_t(colour.g) << 8) | (uint32_t(colour.b) << 16) | (uint32_t(brightness) << 24);
    return true;
}

// ---- settings and devices

SyncLighting::SyncLighting(std::shared_ptr<ILightingClock> clock)
    : m_clock(clock ? std::move(clock) : steadyLightingClock()),
      m_thread([this] { return runPass(m_clock->nowMs()); }, "同步灯光线程设定退出")
{
}

SyncLighting::~SyncLighting() = default;  // the pass thread stops and waits first

void SyncLighting::addDevice(ISyncLightingDevice* device)
{
    if (!device) return;
    std::lock_guard lock(m_lock);
    // The list holds plain pointers and does not own them; adding the same device twice has no
    // effect.
    if (std::find(m_devices.begin(), m_devices.end(), device) == m_devices.end()) m_devices.push_back(device);
}

std::vector<ISyncLightingDevice*> SyncLighting::devicesSnapshot() const
{
    std::lock_guard lock(m_lock);
    return m_devices;
}

SyncLightingSettings SyncLighting::settings() const
{
    std::lock_guard lock(m_lock);
    return m_settings;
}

bool SyncLighting::captureAndApply(ISyncLightingDevice* current)
{
    if (!current) return false;
    const int family = syncFamilyOfKind(current->deviceKind());
    const LightSetting rec = current->lightingRecord();
    const int effect = syncEffectOfMode(family, rec.mode);
    // Also covers a kind without a family, since syncEffectOfMode gives -1 for family -1. Nothing
    // has been changed up to here.
    if (effect < 0) return false;
    SyncLightingSettings s;
    s.effect = uint8_t(effect);
    s.brightness = rec.brightness;
    s.speed = rec.speed;
    s.direction = rec.direction;
    s.colourCycle = rec.multiColor;
    s.red = rec.red;
    s.green = rec.green;
    s.blue = rec.blue;
    {
        std::lock_guard lock(m_lock);
        // Stored before any sync flag is set below, so a worker that sees a newly set flag already
        // reads these settings.
        m_settings = s;
    }
    const auto devices = devicesSnapshot();
    for (int f : {SYNC_KEYBOARD, SYNC_MOUSE, SYNC_MOUSEPAD, SYNC_HEADSET}) {
        for (ISyncLightingDevice* d : devices) {
            if (syncFamilyOfKind(d->deviceKind()) != f || !d->transportOpen()) continue;
            d->setSyncFlag(true);
            // The device keeps its own colour scheme, custom group and game-event mode.
            LightSetting r = d->lightingRecord();
            // A keyboard in mode 43 is flashing, effect 2, so a mouse gets mode 4. Both arguments
            // are in range here, so the result cannot be -1.
            r.mode = uint8_t(syncModeOfEffect(f, effect));
            r.brightness = s.brightness;
            // Keyboards and mice store speeds 0-3 and are sent 3 - speed: a pad's speed 4
            // would wrap, so it is held at 3 there.
            r.speed = (f == SYNC_KEYBOARD || f == SYNC_MOUSE) ? std::min<uint8_t>(s.speed, 3) : s.speed;
            r.direction = s.direction;
            r.multiColor = s.colourCycle;
            r.red = s.red;
            r.green = s.green;
            r.blue = s.blue;
            d->showOnLightPanel(r);
            d->setLightingRecord(r);
            d->saveCurrentProfile();
            d->refreshLightingPreview();
            d->writeSettings();
        }
    }
    // An idle worker may be up to a second from its next look at the flags; this makes it look at
    // once.
    wake();
    return true;
}

// Clears the flag on closed devices too. The worker is not woken and goes idle at its next pass.
void SyncLighting::leaveAll()
{
    for (ISyncLightingDevice* d : devicesSnapshot()) d->setSyncFlag(false);
}

// ---- the worker

int SyncLighting::runPass(uint64_t nowMs)
{
    const auto devices = devicesSnapshot();
    const auto takesPart = [](ISyncLightingDevice* d) { return d->transportOpen() && d->syncFlag(); };
    if (std::none_of(devices.begin(), devices.end(), takesPart)) {
        m_running = false;
        return kIdleMs;
    }
    const SyncLightingSettings s = settings();
    const uint64_t stepMs = uint64_t(stepThresholdTicks(s.speed)) * kLightingTickMs;
    if (!m_running) {
        m_running = true;
        // The first step after an idle spell comes one full interval later. The stepper is not
        // reset, so an effect goes on from where it stopped.
        m_nextStepMs = nowMs + stepMs;
    }
    // The sleep is capped at kIdleMs, so a long interval does not keep the worker from rechecking
    // the devices.
    if (nowMs < m_nextStepMs) return int(std::min<uint64_t>(m_nextStepMs - nowMs, kIdleMs));

    uint32_t packed = 0;
    if (m_stepper.step(s, nowMs, packed)) {
        ++m_steps;
        // Mice first, then mouse pads, headsets and keyboards.
        for (int f : {SYNC_MOUSE, SYNC_MOUSEPAD, SYNC_HEADSET, SYNC_KEYBOARD})
            for (ISyncLightingDevice* d : devices) {
                // Asked again for each device, since a transport may have closed or a flag changed
                // since the check above.
                if (syncFamilyOfKind(d->deviceKind()) != f || !takesPart(d)) continue;
                const int n = d->ledCount();
                for (int i = 0; i < n; ++i) d->setLedRecord(i, packed);
            }
    }
    m_nextStepMs += stepMs;
    // Counting from the due time keeps late passes from adding up: with a 10 ms step due at 100
    // and run at 103, the next is due at 110. Run at 125 instead, 110 has already passed, so the
    // missed steps are dropped and the next is due at 135.
    if (m_nextStepMs <= nowMs) m_nextStepMs = nowMs + stepMs;
    return int(std::max<uint64_t>(1, m_nextStepMs - nowMs));
}

bool SyncLighting::start()
{
    m_running = false;
    return m_thread.start();
}

LightingThread::StopResult SyncLighting::stop(int timeoutMs)
{
    return m_thread.stop(timeoutMs);
}
void SyncLighting::wake()
{
    m_thread.wake();
}
