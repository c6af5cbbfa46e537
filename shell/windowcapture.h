#pragma once
// Input capture through the program's own windows, for desktops that offer no global capture
// (Wayland): keys and buttons are seen only while one of the program's windows has the focus.
// Keys other than Caps, Num and Scroll Lock are consumed (the focused control does not receive
// them); mouse input is watched only. Runs on the UI thread; the sink is called there.
#include <QObject>
#include <memory>

#include "platform/inputcapture.h"

class CWindowInputCapture final : public QObject, public IInputCapture {
    Q_OBJECT
public:
    explicit CWindowInputCapture(QObject* parent = nullptr) : QObject(parent) {}
    ~CWindowInputCapture() override { stop(); }

    bool start(bool keyboard, bool mouse, bool consume, Sink sink, std::string* error) override;
    void stop() override;
    bool running() const override { return m_running; }
    bool global() const override { return false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Sink m_sink;
    bool m_running = false;
    bool m_keyboard = false;
    bool m_mouse = false;
    bool m_consume = false;
};

// The backend for this desktop: the X11 capture on an X11 session, else the window capture.
std::unique_ptr<IInputCapture> createDesktopInputCapture();
