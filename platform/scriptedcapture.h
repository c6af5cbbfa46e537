#pragma once
// A capture backend driven by a script instead of a desktop: tests (and the emulated program
// under --simulate without a display) feed it the events a user would type and click.
#include <mutex>
#include <string>
#include <vector>

#include "platform/inputcapture.h"

class CScriptedInputCapture final : public IInputCapture {
public:
    bool start(bool keyboard, bool mouse, bool consume, Sink sink, std::string* error) override;
    void stop() override;
    bool running() const override;
    bool global() const override { return m_global; }

    // Delivers one event to the running capture's sink on the calling thread, as the backend's
    // thread would. False (nothing delivered) when no capture runs or the event's side (keyboard
    // or mouse) is not captured.
    bool feed(const CapturedInput& input);
    // A key press and release of an evdev key (scan code filled in from the key tables).
    bool feedKey(unsigned evdevCode, uint64_t timeMs = 0);

    // The next start fails with this error (once).
    void failNextStart(std::string error) { m_failNext = std::move(error); }
    void setGlobal(bool global) { m_global = global; }

    // What the program asked for.
    int startCount() const { return m_starts; }
    int stopCount() const { return m_stops; }
    bool keyboard() const { return m_keyboard; }
    bool mouse() const { return m_mouse; }
    bool consuming() const { return m_consume; }

private:
    mutable std::mutex m_mutex;
    Sink m_sink;
    bool m_running = false;
    bool m_keyboard = false;
    bool m_mouse = false;
    bool m_consume = false;
    bool m_global = true;
    int m_starts = 0;
    int m_stops = 0;
    std::string m_failNext;
};
