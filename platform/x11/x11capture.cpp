#include "platform/x11/x11capture.h"

// The project's headers first: Xlib defines macros (None, Bool, Status) that clash with names in them.
#include "keys/keycodes.h"
#include "platform/debugout.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <bitset>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// X11 pointer buttons to the capture's numbering (1 left, 2 right, 3 middle, 4 back, 5 forward).
int captureButton(int x11Button)
{
    switch (x11Button) {
        case 1:
            return 1;
        case 2:
            return 3;
        case 3:
            return 2;
        case 8:
            return 4;
        case 9:
            return 5;
        default:
            return 0;
    }
}

class CX11InputCapture final : public IInputCapture {
public:
    explicit CX11InputCapture(std::string displayName) : m_displayName(std::move(displayName)) {}
    ~CX11InputCapture() override { stop(); }

    bool start(bool keyboard, bool mouse, bool consume, Sink sink, std::string* error) override
    {
        std::lock_guard lock(m_control);
        stopLocked();
        auto fail = [&](const char* text) {
            if (error) *error = text;
            closeDisplay();
            return false;
        };
        if (!keyboard && !mouse) return fail("nothing to capture");
        m_display = XOpenDisplay(m_displayName.empty() ? nullptr : m_displayName.c_str());
        if (!m_display) return fail("cannot open the X display");
        int event = 0, errorBase = 0;
        if (!XQueryExtension(m_display, "XInputExtension", &m_xiOpcode, &event, &errorBase))
            return fail("the X server has no XInput extension");
        int major = 2, minor = 2;
        if (XIQueryVersion(m_display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1))
            return fail("the X server's XInput is older than 2.1");

        Window root = DefaultRootWindow(m_display);
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        if (keyboard) {
            XISetMask(bits, XI_RawKeyPress);
            XISetMask(bits, XI_RawKeyRelease);
        }
        if (mouse) {
            XISetMask(bits, XI_RawButtonPress);
            XISetMask(bits, XI_RawButtonRelease);
            XISetMask(bits, XI_RawMotion);
        }
        XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
        XISelectEvents(m_display, root, &mask, 1);

        if (consume && keyboard) {
            // Another client (an open menu, a screen locker) may hold the keyboard for a moment.
            int status = GrabNotViewable;
            for (int attempt = 0; attempt < 10; ++attempt) {
                status = XGrabKeyboard(m_display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
                if (status == GrabSuccess) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (status != GrabSuccess) return fail("another program holds the keyboard");
            m_grabbed = true;
        }
        XSync(m_display, False);

        m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_wake < 0) return fail("cannot create the capture's wake-up event");
        m_sink = std::move(sink);
        m_down.reset();
        m_lastX = m_lastY = -1;
        m_running = true;
        m_thread = std::thread([this] { run(); });
        debugOut("input capture: X11 started (keyboard " + std::to_string(keyboard) + ", mouse " +
                 std::to_string(mouse) + ", consume " + std::to_string(consume) + ")");
        return true;
    }

    void stop() override
    {
        std::lock_guard lock(m_control);
        stopLocked();
    }

    bool running() const override { return m_running; }
    bool global() const override { return true; }

private:
    void stopLocked()
    {
        if (m_thread.joinable()) {
            uint64_t one = 1;
            [[maybe_unused]] auto written = write(m_wake, &one, sizeof one);
            m_thread.join();
            debugOut("input capture: X11 stopped");
        }
        closeDisplay();
        m_running = false;
        m_sink = nullptr;
    }

    void closeDisplay()
    {
        if (m_display) {
            if (m_grabbed) XUngrabKeyboard(m_display, CurrentTime);
            XCloseDisplay(m_display);  // the server drops whatever the connection still held
            m_display = nullptr;
        }
        m_grabbed = false;
        if (m_wake >= 0) close(m_wake);
        m_wake = -1;
    }

    void run()
    {
        pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_wake, POLLIN, 0}};
        for (;;) {
            while (XPending(m_display)) {
                XEvent ev;
                XNextEvent(m_display, &ev);
                handle(ev);
            }
            if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
            if (fds[1].revents) break;
            if (fds[0].revents & (POLLERR | POLLHUP)) {
                debugOut("input capture: the X connection closed");
                break;
            }
        }
    }

    void handle(XEvent& ev)
    {
        // While the keyboard is grabbed its keys come to the grab as core events (raw events go
        // to grabbing clients only for grabs of their own kind).
        if (ev.type == KeyPress || ev.type == KeyRelease) {
            if (m_grabbed) key(ev.type == KeyPress, ev.xkey.keycode, ev.xkey.time);
            return;
        }
        if (ev.type != GenericEvent || ev.xcookie.extension != m_xiOpcode) return;
        if (!XGetEventData(m_display, &ev.xcookie)) return;
        const auto* raw = static_cast<const XIRawEvent*>(ev.xcookie.data);
        CapturedInput in;
        in.timeMs = raw->time;
        bool deliver = true;
        switch (ev.xcookie.evtype) {
            case XI_RawKeyPress:
            case XI_RawKeyRelease: {
                const bool down = ev.xcookie.evtype == XI_RawKeyPress;
                const unsigned keycode = static_cast<unsigned>(raw->detail);
                const Time time = raw->time;
                XFreeEventData(m_display, &ev.xcookie);
                if (!m_grabbed) key(down, keycode, time);
                return;
            }
            case XI_RawButtonPress:
            case XI_RawButtonRelease: {
                bool down = ev.xcookie.evtype == XI_RawButtonPress;
                int button = raw->detail;
                if (button == 4 || button == 5) {
                    // Each wheel step is a press and a release: one step, reported on the press.
                    in.kind = CapturedKind::Wheel;
                    in.button = button == 4 ? 1 : -1;
                    deliver = down;
                } else {
                    in.kind = down ? CapturedKind::ButtonDown : CapturedKind::ButtonUp;
                    in.button = captureButton(button);
                    deliver = in.button != 0;
                }
                pointer(in.x, in.y);
                break;
            }
            case XI_RawMotion: {
                in.kind = CapturedKind::Move;
                pointer(in.x, in.y);
                deliver = in.x != m_lastX || in.y != m_lastY;
                m_lastX = in.x;
                m_lastY = in.y;
                break;
            }
            default:
                deliver = false;
        }
        XFreeEventData(m_display, &ev.xcookie);
        if (deliver && m_sink) m_sink(in);
    }

    void key(bool down, unsigned keycode, Time time)
    {
        keycode &= 0xFF;
        CapturedInput in;
        in.timeMs = time;
        in.kind = down ? CapturedKind::KeyDown : CapturedKind::KeyUp;
        in.evdevCode = x11KeycodeToEvdev(keycode);
        if (auto sc = evdevToScanCode(in.evdevCode)) {
            in.scanCode = sc->scanCode;
            in.extended = sc->extended;
        }
        in.autoRepeat = down && m_down.test(keycode);
        m_down.set(keycode, down);
        if (m_sink) m_sink(in);
    }

    void pointer(int& x, int& y)
    {
        Window rootRet = 0, child = 0;
        int wx = 0, wy = 0;
        unsigned mask = 0;
        if (!XQueryPointer(m_display, DefaultRootWindow(m_display), &rootRet, &child, &x, &y, &wx, &wy, &mask))
            x = y = 0;
    }

    std::string m_displayName;
    std::mutex m_control;  // start and stop
    Display* m_display = nullptr;
    int m_xiOpcode = 0;
    int m_wake = -1;
    bool m_grabbed = false;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
    Sink m_sink;
    std::bitset<256> m_down;
    int m_lastX = -1;
    int m_lastY = -1;
};

}  // namespace

std::unique_ptr<IInputCapture> createX11InputCapture(std::string displayName)
{
    return std::make_unique<CX11InputCapture>(std::move(displayName));
}

bool x11DisplayAvailable(const std::string& displayName)
{
    Display* d = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (!d) return false;
    XCloseDisplay(d);
    return true;
}
