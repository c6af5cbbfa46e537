#pragma once
// One device's lighting loop without the thread around it: each pass reads the device's state
// through ILightingHost, renders a frame when one is due, streams host-driven frames, and says
// how long to sleep before the next pass. LightingThread runs it; tests run it with a stepped
// clock.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "lighting/lightingengine.h"

class LightingLoop {
public:
    explicit LightingLoop(ILightingHost& host);

    // Idle passes (link closed, preview paused) look again after this long unless woken.
    static constexpr int kIdleMs = 100;
    // A failed host-driven frame holds the next one back this long.
    static constexpr int kSendRetryMs = 200;
    // Host-driven effects streamed at this period or faster render once per frame sent; streamed
    // more slowly (the 16 ms light-frame period) they keep their own pace like any effect.
    static constexpr int kAlignedStreamMaxMs = 8;
    // Frames read less often than this are rendered one pass each.
    static constexpr int kMaxGatherMs = 100;
    // Frames a late loop may make up; beyond that the schedule starts again from now.
    static constexpr int kCatchUpFrames = 4;
    // At most this many frames are rendered in one gathering pass.
    static constexpr int kMaxGatheredFrames = 64;

    // One pass at nowMs; returns the milliseconds to sleep before the next pass (at least 1).
    int runPass(uint64_t nowMs);

    // Inputs from any thread; applied at the start of the next pass.
    void postKeyEvent(int led, int phase);
    void postButtonEvent();
    void postAudioSpectrum(const uint32_t* levels, int count, int limit);
    void postAudioLevels(const uint8_t* values, int count);
    void requestReset();
    void seedRandom(uint32_t seed);

    LightingEngine& engine() { return m_engine; }
    uint64_t framesRendered() const { return m_frames.load(); }
    uint64_t framesSent() const { return m_sent.load(); }
    // How often the loop has (re)started its effect: the first frame after an idle spell, an
    // effect change or a reset. Read on the thread that runs the passes.
    uint64_t starts() const { return m_starts; }

private:
    void refreshState();
    void applyInputs();

    ILightingHost& m_host;
    LightingEngine m_engine;
    bool m_haveState = false;
    uint32_t m_revision = 0;
    int m_mode = -1;
    bool m_active = false;  // rendering (link open, not paused) since the last idle pass
    bool m_streaming = false;
    uint64_t m_nextFrameMs = 0;
    uint64_t m_nextSendMs = 0;
    uint64_t m_starts = 0;
    std::atomic<uint64_t> m_frames{0};
    std::atomic<uint64_t> m_sent{0};

    std::mutex m_inputLock;
    struct KeyEvent {
        int led, phase;
    };
    std::vector<KeyEvent> m_keys;
    bool m_button = false;
    bool m_reset = false;
    bool m_haveSpectrum = false;
    std::vector<uint32_t> m_spectrum;
    int m_spectrumLimit = 0;
    bool m_haveLevels = false;
    std::vector<uint8_t> m_levels;
    bool m_haveSeed = false;
    uint32_t m_seed = 0;
};
