#include "platform/scriptedcapture.h"

#include "keys/keycodes.h"

bool CScriptedInputCapture::start(bool keyboard, bool mouse, bool consume, Sink sink, std::string* error)
{
    std::lock_guard lock(m_mutex);
    if (!m_failNext.empty()) {
        if (error) *error = m_failNext;
        m_failNext.clear();
        m_running = false;
        m_sink = nullptr;
        return false;
    }
    if (!keyboard && !mouse) {
        if (error) *error = "nothing to capture";
        return false;
    }
    ++m_starts;
    m_running = true;
    m_keyboard = keyboard;
    m_mouse = mouse;
    m_consume = consume;
    m_sink = std::move(sink);
    return true;
}

void CScriptedInputCapture::stop()
{
    std::lock_guard lock(m_mutex);
    if (m_running) ++m_stops;
    m_running = false;
    m_sink = nullptr;
}

bool CScriptedInputCapture::running() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

bool CScriptedInputCapture::feed(const CapturedInput& input)
{
    Sink sink;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running) return false;
        bool isKey = input.kind == CapturedKind::KeyDown || input.kind == CapturedKind::KeyUp;
        if (isKey ? !m_keyboard : !m_mouse) return false;
        sink = m_sink;
    }
    if (sink) sink(input);
    return true;
}

bool CScriptedInputCapture::feedKey(unsigned evdevCode, uint64_t timeMs)
{
    CapturedInput in;
    in.evdevCode = evdevCode;
    if (auto sc = evdevToScanCode(evdevCode)) {
        in.scanCode = sc->scanCode;
        in.extended = sc->extended;
    }
    in.kind = CapturedKind::KeyDown;
    in.timeMs = timeMs;
    if (!feed(in)) return false;
    in.kind = CapturedKind::KeyUp;
    in.timeMs = timeMs + 1;
    return feed(in);
}
