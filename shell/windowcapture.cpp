/*
 * Watches the application's own events and passes keyboard and mouse input to a sink as
 * CapturedInput records. start installs the object as an event filter on the application,
 * eventFilter translates each event, calls the sink and decides whether the event goes on, and
 * stop removes the filter. createDesktopInputCapture chooses between this class and the X11
 * capture.
 */
#include "shell/windowcapture.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>

#include "keys/keycodes.h"
#include "platform/x11/x11capture.h"

bool CWindowInputCapture::start(bool keyboard, bool mouse, bool consume, Sink sink, std::string* error)
{
    // Ends a running capture first, so a second start replaces the sink and a failed start leaves
    // nothing running.
    stop();
    if (!keyboard && !mouse) {
        if (error) *error = "nothing to capture";
        return false;
    }
    if (!qApp) {
        if (error) *error = "no application to watch";
        return false;
    }
    m_sink = std::move(sink);
    m_keyboard = keyboard;
    m_mouse = mouse;
    m_consume = consume;
    m_running = true;
    qApp->installEventFilter(this);
    return true;
}

void CWindowInputCapture::stop()
{
    if (!m_running) return;
    // The application object may already be gone when the destructor calls this.
    if (qApp) qApp->removeEventFilter(this);
    m_running = false;
    m_sink = nullptr;
}

namespace {
// Returns 0 for a button without a number here; eventFilter then skips the event.
int captureButton(Qt::MouseButton b)
{
    switch (b) {
        case Qt::LeftButton:
            return 1;
        case Qt::RightButton:
            return 2;
        case Qt::MiddleButton:
            return 3;
        case Qt::BackButton:
            return 4;
        case Qt::ForwardButton:
            return 5;
        default:
            return 0;
    }
}
}  // namespace

bool CWindowInputCapture::eventFilter(QObject* watched, QEvent* event)
{
    // Every input event reaches the window first and then its widgets: take it once, there.
    if (!m_running || !m_sink || !qobject_cast<QWindow*>(watched)) return false;
    const auto type = event->type();
    CapturedInput in;
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && m_keyboard) {
        auto* key = static_cast<QKeyEvent*>(event);
        in.kind = type == QEvent::KeyPress ? CapturedKind::KeyDown : CapturedKind::KeyUp;
        in.evdevCode = x11KeycodeToEvdev(key->nativeScanCode());  // XKB key codes on X11 and Wayland
        // A key without a known scan code is still reported, with its evdev code and the default
        // scan code fields.
        if (auto sc = evdevToScanCode(in.evdevCode)) {
            in.scanCode = sc->scanCode;
            in.extended = sc->extended;
        }
        in.autoRepeat = key->isAutoRepeat();
        in.timeMs = key->timestamp();
        // Calls a copy, because the sink may call stop, which clears m_sink while that very
        // function is still running.
        Sink sink = m_sink;
        sink(in);
        const int k = key->key();
        const bool lock = k == Qt::Key_CapsLock || k == Qt::Key_NumLock || k == Qt::Key_ScrollLock;
        return m_consume && !lock;
    }
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) && m_mouse) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        in.kind = type == QEvent::MouseButtonPress ? CapturedKind::ButtonDown : CapturedKind::ButtonUp;
        in.button = captureButton(mouse->button());
        if (!in.button) return false;
        in.x = int(mouse->globalPosition().x());
        in.y = int(mouse->globalPosition().y());
        in.timeMs = mouse->timestamp();
        Sink sink = m_sink;
        sink(in);
        return false;
    }
    if (type == QEvent::Wheel && m_mouse) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const int dy = wheel->angleDelta().y();
        // Purely horizontal scrolling is skipped. Of the vertical amount only the direction is
        // kept: 120 and 240 both give 1.
        if (dy == 0) return false;
        in.kind = CapturedKind::Wheel;
        in.button = dy > 0 ? 1 : -1;
        in.x = int(wheel->globalPosition().x());
        in.y = int(wheel->globalPosition().y());
        in.timeMs = wheel->timestamp();
        Sink sink = m_sink;
        sink(in);
        return false;
    }
    if (type == QEvent::MouseMove && m_mouse) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        in.kind = CapturedKind::Move;
        in.x = int(mouse->globalPosition().x());
        in.y = int(mouse->globalPosition().y());
        in.timeMs = mouse->timestamp();
        Sink sink = m_sink;
        sink(in);
    }
    return false;
}

std::unique_ptr<IInputCapture> createDesktopInputCapture()
{
    // Asks for Qt's platform plugin, not the session type, so a program running with xcb under
    // Wayland also gets the X11 capture.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) return createX11InputCapture();
    return std::make_unique<CWindowInputCapture>();
}
