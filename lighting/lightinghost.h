#pragma once
// The contract between a device object and the lighting thread it owns.
//
// A device object (keyboard, mouse, mouse pad, headset) implements ILightingHost and creates one
// LightingThread over it. The thread renders the device's current effect into the device's LED
// records, tells the device when a preview frame is ready (so the page repaints), and for the
// effects the host itself drives on keyboards (29 music, 30 host-driven) asks the device to send
// the frame to the hardware.
//
// Threads: every ILightingHost call below is made on the lighting thread, except where noted.
// The getters must be cheap and safe against concurrent changes made on the UI thread (return
// copies taken under the device's own lock). The list getters are only called again after
// lightingRevision() has changed, so the device bumps the revision whenever the custom colours,
// the per-LED list or the user-defined effect steps change.
//
// LED records are indexed by the device's LED order: on keyboards the 126 page key positions
// (the sender maps them to hardware LED numbers), on other devices LED 0..ledCount()-1.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lighting/ledrecord.h"
#include "profiles/profiletypes.h"

inline constexpr int kMaxLeds = 126;
inline constexpr int kRingSize = 23;

// Per-LED state of the reactive and random effects: intensity, colour index and the pulse
// counter of each LED, plus the 23-entry ring of the ring effects.
struct IntensityBuffer {
    uint8_t intensity[kMaxLeds] = {};
    uint8_t colourIndex[kMaxLeds] = {};
    uint8_t counter[kMaxLeds] = {};
    uint8_t ring[kRingSize] = {};

    void clear();  // zero every plane and the ring
    // One decay step of one LED's intensity; how fast depends on the effect and the current value.
    void decay(int led, int effect);
    // LEDs 0..22 whose ring entry is marked get intensity 255.
    void saturateRing();
    // Rotates the first `count` ring entries (1..23) by one position, forward or backward.
    void rotateRing(bool forward, int count = kRingSize);
};

// Which lighting thread a device runs; it selects the effect numbering and the tick rules.
enum class LightingForm {
    Keyboard,  // keyboard effect numbers; periods 8,5,3,1 ticks by speed 0-3
    Mouse,     // mouse effect numbers; periods 28,23,18,13,7 by speed 0-4
    MousePad,  // mouse pad effect numbers; same periods as the mouse
    Headset,   // headset effect numbers; same periods as the mouse
};

class ILightingHost {
public:
    virtual ~ILightingHost() = default;

    virtual LightingForm lightingForm() const = 0;
    // Keyboards: the current model name ("Corin", "Ardent", "Ardent-ARGB", ...) that selects the
    // LED arrangement tables; empty for other devices or while no model is recognised.
    virtual std::string modelName() const = 0;
    // Keyboards: whether the current model has an LED at this page position (the model filter of
    // the 12x12 grid). Other devices: led < ledCount().
    virtual bool modelHasLed(int led) const = 0;
    // Number of LED records (at most kMaxLeds are rendered).
    virtual int ledCount() const = 0;

    // The device's LED records (ledCount() entries) and intensity buffer. The storage must stay
    // in place for the life of the thread. The thread writes them while holding ledLock(); the
    // UI thread takes the same lock when it copies records to the page or to a frame.
    virtual LedRecord* ledRecords() = 0;
    virtual IntensityBuffer& intensityBuffer() = 0;
    virtual std::mutex& ledLock() = 0;

    // While false the thread renders nothing and looks again every 100 ms (or at once after
    // LightingThread::wake()).
    virtual bool commandLinkOpen() const = 0;
    // The page asked to hold the preview (the device link's preview-paused flag).
    virtual bool previewPaused() const = 0;

    virtual LightSetting lightSetting() const = 0;
    // Keyboards: the audio lighting record held as the light panel's state (music effect 29).
    virtual AudioLightSetting audioLightSetting() const = 0;

    // Bumped whenever one of the three lists below changes.
    virtual uint32_t lightingRevision() const = 0;
    // Keyboards: the colours of the current custom colour group, one per LED (effect 21).
    virtual std::vector<CustomColour> customColours() const = 0;
    // Keyboards: the per-LED lighting list ("LightList"), element i for LED i.
    virtual std::vector<LightSetting> lightList() const = 0;
    // The steps of the current mode's user-defined effect (empty: all LEDs off).
    virtual std::vector<LedEffectStep> effectSteps() const = 0;

    // A new preview frame is in the LED records: arm the page repaint. Called without ledLock().
    virtual void previewFrameReady() = 0;
    // Sends the LED records to the device now. Called without ledLock(), after a pass that
    // rendered a frame and at most once per lightFramePeriodMs(). Returns the link result (1 =
    // sent). The thread streams the frames itself, so the device's own light-frame timer only
    // needs to repaint the page; after a failed send the thread holds the next frame back 200 ms
    // (the host does not sleep).
    virtual int sendLightFrame() = 0;
    // Milliseconds between two frames sent; 0 = the frames are not sent (the effect runs in the
    // device, or the link takes no frames). Host-driven effects (keyboard 29 and 30) render one
    // frame per frame sent; other effects render at their own pace and their newest frame goes
    // out.
    virtual int lightFramePeriodMs() const = 0;
    // How often the frames are read by the page's preview while the thread sends nothing: the
    // frames that come due within this many milliseconds are rendered together in one pass, each
    // as it would have been on its own. 0 = a pass per frame.
    virtual int frameGatherMs() const { return 0; }
};

// Millisecond clock; injected so that tests step time instead of sleeping.
class ILightingClock {
public:
    virtual ~ILightingClock() = default;
    virtual uint64_t nowMs() = 0;
};
std::shared_ptr<ILightingClock> steadyLightingClock();

// Seedable source of the random picks of the twinkle, pulse and reactive effects.
class LightingRandom {
public:
    explicit LightingRandom(uint32_t seed = 0x4B455354u) : m_state(seed ? seed : 1u) {}
    void seed(uint32_t seed) { m_state = seed ? seed : 1u; }
    uint32_t next()
    {
        // xorshift32: fast, small state, reproducible across platforms.
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    uint32_t below(uint32_t n) { return n ? next() % n : 0; }

private:
    uint32_t m_state;
};

// The renderers themselves (the device's renderStatic, renderBreathing, ... slots can call
// them) are in lighting/lightingengine.h; IntensityBuffer above serves decayIntensity,
// saturateRing, rotateRing and clearIntensity.

// The lighting thread of one device object. The device creates it over itself (the host must
// outlive it), starts it when its page is loaded and stops it when the device goes away.
// Between frames the thread sleeps until the next frame is due or it is woken or stopped; it
// never polls. On the steady clock the devices' loops share one worker thread, so that frames of
// several devices due together cost one wake-up; a device whose passes take long (slow to take
// its frames) is moved to a thread of its own. With a clock of its own (tests) it always has one.
class LightingThread {
public:
    explicit LightingThread(ILightingHost& host, std::shared_ptr<ILightingClock> clock = steadyLightingClock());
    ~LightingThread();  // stops the thread (waits for it to end)
    LightingThread(const LightingThread&) = delete;
    LightingThread& operator=(const LightingThread&) = delete;

    bool start();  // false when it already runs
    enum class StopResult { Ended, TimedOut, NotRunning };
    // Asks the thread to end and waits for it at most timeoutMs (writes the outcome to the
    // diagnostics). On TimedOut (the thread is
    // inside a host call, e.g. a slow frame send) it ends on its own as soon as that call
    // returns; the destructor waits for that, so it never runs against a destroyed host.
    StopResult stop(int timeoutMs = 1000);
    bool running() const;

    // Re-evaluate at once: the link opened, the preview was unpaused, the effect changed.
    void wake();
    // The effect changed or was reloaded: reset the phase state and the intensity buffer, then
    // draw the first frame on the next pass.
    void resetPreview();

    // Inputs from the device's notification thread and from the music feed (any thread).
    // Keyboard key event: page position of the key's LED, phase 1 (press) or 2 (release).
    void onKeyEvent(int led, int phase);
    // Mouse button press: restarts the reactive preview (effect 6) on every LED.
    void onButtonEvent();
    // 25 band levels; limit is the caller's level limit (capped at 500).
    void setAudioSpectrum(const uint32_t* levels, int count, int limit);
    // Up to 6 level values.
    void setAudioLevels(const uint8_t* values, int count);

    // Seeds the random source of the effects (tests, benchmarks).
    void seedRandom(uint32_t seed);

    // Statistics, for diagnostics and benchmarks.
    uint64_t framesRendered() const;
    uint64_t framesSent() const;
    uint64_t wakeUps() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
