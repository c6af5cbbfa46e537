#pragma once
// The process-wide input hook of the main window: a capture backend (IInputCapture) installed for
// one hook mode at a time. Events arrive on the backend's thread and are handed to the UI thread,
// where `onInput` receives the ones the mode reports: keys for the modes that have a keyboard
// message, and the mouse input (the window decides what it means for the mode). Keys are consumed while the hook is
// installed (Caps, Num and Scroll Lock keep working); mouse input is only watched, so the user can still click the
// program's own buttons to end a capture or a recording.
#include <QObject>
#include <functional>
#include <memory>

#include "platform/inputcapture.h"
#include "shell/inputhook.h"

// The registered message a mode's keyboard events are reported with; null for modes that report
// none (their keys are still consumed).
const char* hookKeyboardMessage(int mode);
// The message the mouse side reports with for a mode; null when the window takes no action.
const char* hookMouseMessage(int mode);

class CDeviceHook final : public QObject, public IInputHook {
    Q_OBJECT
public:
    explicit CDeviceHook(std::unique_ptr<IInputCapture> capture, QObject* parent = nullptr);
    ~CDeviceHook() override;  // uninstalls

    int install(int value, int mode, bool useKeyboard, bool useMouse) override;
    int uninstall() override;
    bool isInstalled() const override { return m_installed; }
    int mode() const override { return m_mode; }
    int value() const { return m_value; }

    // False when only the program's own window is watched (no global capture on this desktop).
    bool global() const override { return m_capture && m_capture->global(); }
    IInputCapture* capture() const { return m_capture.get(); }
    // The last reason an install failed ("" when none).
    const std::string& lastError() const { return m_error; }

    // Every event the installed mode reports, on the UI thread: the mode and the event.
    std::function<void(int mode, const CapturedInput& input)> onInput;

private:
    void deliver(uint64_t generation, const CapturedInput& input);

    std::unique_ptr<IInputCapture> m_capture;
    bool m_installed = false;
    bool m_keyboard = false;
    int m_mode = 0;
    int m_value = 0;
    uint64_t m_generation = 0;  // events of an earlier installation are dropped
    std::string m_error;
};
