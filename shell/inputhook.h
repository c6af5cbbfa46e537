#pragma once
// The global input hook as the main window drives it: capturing the next key for the key set
// editor and recording macros need the user's keys and mouse buttons wherever the focus is. The
// capture itself (keyboard hook and mouse hook library) lives behind this interface; the window
// only installs it for a mode and uninstalls it.

// Hook modes: what the captured input is for.
enum InputHookMode : int {
    HOOK_SINGLE_KEY = 1,  // the next key, for the key set editor
    HOOK_HIT_KEY = 2,
    HOOK_MACRO = 4,  // recording into the built-in macro editor
    HOOK_MACRO_BEFORE = 8,
    HOOK_MACRO_AFTER = 16,
    HOOK_MACRO_REPLACE = 32,
    HOOK_MOUSE_SINGLE_KEY = 256,
    HOOK_MOUSE_HIT_KEY = 512,
    HOOK_MOUSE_MACRO = 1024,
};

// The window's own message that installs (wParam 1: capture one key) or uninstalls (wParam 0) it.
inline constexpr int UWM_INPUT_HOOK_MSG = 1054;

class IInputHook {
public:
    virtual ~IInputHook() = default;
    // Replaces whatever was installed. `value` is kept with the mode. 1 on success, 0 when the
    // keyboard capture could not be set up (nothing else changed then).
    virtual int install(int value, int mode, bool useKeyboard, bool useMouse) = 0;
    // Ends the capture; the result of removing the keyboard capture (0 when none was installed).
    virtual int uninstall() = 0;
    virtual bool isInstalled() const = 0;
    virtual int mode() const = 0;
    // False when input is seen only while the program's own window has the focus (no global
    // capture on this desktop).
    virtual bool global() const { return true; }
};
