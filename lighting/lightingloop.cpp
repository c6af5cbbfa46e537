#include "lighting/lightingloop.h"

#include <algorithm>
#include <utility>

LightingLoop::LightingLoop(ILightingHost& host) : m_host(host), m_engine(host.lightingForm()) {}

void LightingLoop::postKeyEvent(int led, int phase)
{
    std::lock_guard lock(m_inputLock);
    if (m_keys.size() < 256) m_keys.push_back({led, phase});  // a burst beyond this is dropped
}

void LightingLoop::postButtonEvent()
{
    std::lock_guard lock(m_inputLock);
    m_button = true;
}

void LightingLoop::postAudioSpectrum(const uint32_t* levels, int count, int limit)
{
    if (!levels || count <= 0) return;
    std::lock_guard lock(m_inputLock);
    m_spectrum.assign(levels, levels + std::min(count, 25));
    m_spectrumLimit = std::min(limit, 500);
    m_haveSpectrum = true;
}

void LightingLoop::postAudioLevels(const uint8_t* values, int count)
{
    if (!values || count <= 0) return;
    std::lock_guard lock(m_inputLock);
    m_levels.assign(values, values + std::min(count, 6));
    m_haveLevels = true;
}

void LightingLoop::requestReset()
{
    std::lock_guard lock(m_inputLock);
    m_reset = true;
}

void LightingLoop::seedRandom(uint32_t seed)
{
    std::lock_guard lock(m_inputLock);
    m_haveSeed = true;
    m_seed = seed;
}

void LightingLoop::refreshState()
{
    LightingEngine& e = m_engine;
    e.form = m_host.lightingForm();
    e.setting = m_host.lightSetting();
    e.audio = m_host.audioLightSetting();
    const uint32_t revision = m_host.lightingRevision();
    const bool listsChanged = !m_haveState || revision != m_revision;
    if (listsChanged) {
        m_revision = revision;
        e.customColours = m_host.customColours();
        e.lightList = m_host.lightList();
        e.steps = m_host.effectSteps();
    }
    if (e.form == LightingForm::Keyboard) {
        std::string model = m_host.modelName();
        if (listsChanged || model != e.modelName()) {
            std::bitset<kMaxLeds> leds;
            for (int i = 0; i < kMaxLeds; ++i) leds[size_t(i)] = m_host.modelHasLed(i);
            e.setModel(model, leds);
        }
    }
    m_haveState = true;
}

void LightingLoop::applyInputs()
{
    std::vector<KeyEvent> keys;
    bool button, reset;
    {
        std::lock_guard lock(m_inputLock);
        keys.swap(m_keys);
        button = std::exchange(m_button, false);
        reset = std::exchange(m_reset, false);
        if (m_haveSpectrum) {
            m_engine.setAudioSpectrum(m_spectrum.data(), int(m_spectrum.size()), m_spectrumLimit);
            m_haveSpectrum = false;
        }
        if (m_haveLevels) {
            m_engine.setAudioLevels(m_levels.data(), int(m_levels.size()));
            m_haveLevels = false;
        }
        if (m_haveSeed) {
            m_engine.random.seed(m_seed);
            m_haveSeed = false;
        }
    }
    const bool modeChanged = m_engine.setting.mode != m_mode;
    if (!reset && !modeChanged && keys.empty() && !button) return;
    std::lock_guard leds(m_host.ledLock());
    IntensityBuffer& ib = m_host.intensityBuffer();
    if (reset || modeChanged) {
        m_mode = m_engine.setting.mode;
        m_engine.reset(ib);
        m_active = false;  // draw the new effect's first frame now
    }
    for (const KeyEvent& k : keys) m_engine.keyEvent(ib, k.led, k.phase);
    if (button) m_engine.buttonEvent(ib);
}

int LightingLoop::runPass(uint64_t nowMs)
{
    if (!m_host.commandLinkOpen() || m_host.previewPaused()) {
        m_active = false;
        return kIdleMs;
    }
    refreshState();
    applyInputs();
    if (!m_active) {
        m_active = true;
        m_nextFrameMs = nowMs;
        ++m_starts;
    }
    if (nowMs < m_nextFrameMs) return int(std::min<uint64_t>(m_nextFrameMs - nowMs, kIdleMs));

    // The host says whether the frames go to the device and how often at most. While host-driven
    // frames stream every few milliseconds, every frame rendered is a frame sent: frames in
    // between would reach neither the device nor (at 60 Hz) the screen.
    const int sendPeriod = std::max(0, m_host.lightFramePeriodMs());
    const bool aligned = m_engine.hostDriven() && sendPeriod > 0 && sendPeriod <= kAlignedStreamMaxMs;
    // Otherwise the effect keeps its own pace and its frames are only read every so often (by
    // the next send, or by the page's preview): those due by then are rendered in one pass
    // (effects step once per frame, so each is still rendered) and the thread sleeps between,
    // instead of waking for every frame.
    int gather = sendPeriod > 0 ? sendPeriod : m_host.frameGatherMs();
    if (aligned || gather > kMaxGatherMs) gather = 0;
    {
        std::lock_guard leds(m_host.ledLock());
        const int count = std::clamp(m_host.ledCount(), 0, kMaxLeds);
        LedRecord* records = m_host.ledRecords();
        for (int rendered = 0;;) {
            // A gathered frame is drawn at the time it was due.
            const uint64_t frameMs = gather > 0 ? std::min(m_nextFrameMs, nowMs) : nowMs;
            if (records) m_engine.renderFrame(records, count, m_host.intensityBuffer(), frameMs);
            ++m_frames;
            int interval = std::max(1, m_engine.frameIntervalMs(frameMs));
            if (aligned) interval = sendPeriod;
            m_nextFrameMs += uint64_t(interval);
            // A pass that came a little late is made up by the next one coming sooner; after a
            // long stall (a suspended machine, a slow device) the schedule starts afresh instead
            // of bursting.
            if (m_nextFrameMs + uint64_t(kCatchUpFrames * interval + gather) <= nowMs)
                m_nextFrameMs = nowMs + uint64_t(interval);
            if (gather <= 0 || m_nextFrameMs > nowMs || ++rendered >= kMaxGatheredFrames) break;
        }
    }
    m_host.previewFrameReady();

    if (sendPeriod <= 0) {
        m_streaming = false;
    } else {
        if (!m_streaming) {
            m_streaming = true;
            m_nextSendMs = nowMs;
        }
        if (nowMs >= m_nextSendMs) {
            const int result = m_host.sendLightFrame();
            if (result == 1) {
                ++m_sent;
                m_nextSendMs += uint64_t(sendPeriod);
                if (m_nextSendMs + uint64_t(kCatchUpFrames * sendPeriod) <= nowMs)
                    m_nextSendMs = nowMs + uint64_t(sendPeriod);
            } else {
                m_nextSendMs = nowMs + kSendRetryMs;
            }
        }
    }
    if (gather > 0 && m_nextFrameMs > nowMs)
        return int(std::min<uint64_t>(std::max<uint64_t>(m_nextFrameMs - nowMs, uint64_t(gather)), kIdleMs));
    return m_nextFrameMs > nowMs ? int(std::min<uint64_t>(m_nextFrameMs - nowMs, kIdleMs)) : 1;
}
