/*
 * Runs one input capture at a time and carries its events from the backend's thread to onInput on
 * the object's own thread. install gives its sink a fresh generation number, and the sink queues a
 * copy of each event together with that number. deliver compares it with the current one, so an
 * event queued under an ended capture is dropped even when a new capture is already running.
 */
#include "shell/devicehook.h"

#include <QMetaObject>
#include <QPointer>

#include "platform/debugout.h"

// Doubles as the key filter in deliver: a mode that yields null here has its key events dropped
// before onInput, so a new mode that reports keys needs a case.
const char* hookKeyboardMessage(int mode)
{
    switch (mode) {
        case HOOK_SINGLE_KEY:
            return "WM_HOOK_KEY_SINGLEKEY_MSG";
        case HOOK_HIT_KEY:
            return "WM_HOOK_KEY_HITKEY_MSG";
        case HOOK_MACRO:
            return "WM_HOOK_KEY_KBMACRO_MSG";
        case HOOK_MACRO_BEFORE:
            return "WM_HOOK_KEY_KBMACROPREVIOUS_MSG";
        case HOOK_MACRO_AFTER:
            return "WM_HOOK_KEY_KBMACROLATER_MSG";
        case HOOK_MACRO_REPLACE:
            return "WM_HOOK_KEY_KBMACROSINGLE_MSG";
        case HOOK_MOUSE_SINGLE_KEY:
            return "WM_HOOK_MOU_SINGLEKEY_MSG";
        case HOOK_MOUSE_HIT_KEY:
            return "WM_HOOK_MOU_HITKEY_MSG";
        case HOOK_MOUSE_MACRO:
            return "WM_HOOK_MOU_KBMACRO_MSG";
        default:
            return nullptr;
    }
}

const char* hookMouseMessage(int mode)
{
    switch (mode) {
        case HOOK_MACRO:
            return "WM_HOOK_KEY_MSMACRO_MSG";
        case HOOK_MACRO_BEFORE:
            return "WM_HOOK_KEY_MSMACROPREVIOUS_MSG";
        case HOOK_MACRO_AFTER:
            return "WM_HOOK_KEY_MSMACROLATER_MSG";
        case HOOK_MACRO_REPLACE:
            return "WM_HOOK_KEY_MSMACROSINGLE_MSG";
        default:
            return nullptr;
    }
}

CDeviceHook::CDeviceHook(std::unique_ptr<IInputCapture> capture, QObject* parent)
    : QObject(parent), m_capture(std::move(capture))
{
}

CDeviceHook::~CDeviceHook()
{
    uninstall();
}

int CDeviceHook::install(int value, int mode, bool useKeyboard, bool useMouse)
{
    // Installing replaces whatever ran before.
    if (m_installed) uninstall();
    m_error.clear();
    if (!m_capture) {
        m_error = "no input capture on this desktop";
        return 0;
    }
    if (!useKeyboard && !useMouse) {
        m_error = "nothing to capture";
        return 0;
    }
    // When a capture was running, uninstall has already raised the number: from 1 it goes to 2
    // there and to 3 here, so events marked 1 no longer match.
    const uint64_t generation = ++m_generation;
    QPointer<CDeviceHook> self(this);
    auto sink = [self, generation](const CapturedInput& input) {
        // The backend's thread: hand the event to the UI thread.
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, input] {
                if (self) self->deliver(generation, input);
            },
            Qt::QueuedConnection);
    };
    // Keys are consumed (the keyboard hook passes only the lock keys on); the mouse is watched.
    if (!m_capture->start(useKeyboard, useMouse, useKeyboard, sink, &m_error)) {
        debugOut("input hook: " + m_error);
        return 0;
    }
    // Set only after a successful start, so a failed one leaves uninstall nothing to stop.
    m_installed = true;
    m_keyboard = useKeyboard;
    m_mode = mode;
    m_value = value;
    return 1;
}

int CDeviceHook::uninstall()
{
    ++m_generation;  // whatever is still queued belongs to the capture that ends here
    if (!m_installed) return 0;
    if (m_capture) m_capture->stop();
    m_installed = false;
    // Tells whether keys were being captured: ending a mouse-only capture gives 0, the same as
    // when nothing was installed.
    return m_keyboard ? 1 : 0;
}

void CDeviceHook::deliver(uint64_t generation, const CapturedInput& input)
{
    if (generation != m_generation || !m_installed || !onInput) return;
    // Keys only for modes that report them; the window decides what the mouse means for a mode.
    const bool key = input.kind == CapturedKind::KeyDown || input.kind == CapturedKind::KeyUp;
    if (key && hookKeyboardMessage(m_mode) == nullptr) return;
    onInput(m_mode, input);
}
