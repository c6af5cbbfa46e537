#pragma once
// Global keyboard and mouse capture: what capturing the next key and recording a macro read.
// A backend observes (and, when asked, consumes) the user's keys and mouse buttons wherever the
// focus is and reports each event with the key's scan code, its evdev code and a millisecond time
// stamp. Backends: X11 (a grab to consume, XInput2 or RECORD to observe), the program's own window
// where no global capture exists (Wayland), and a scripted one for tests.
#include <cstdint>
#include <functional>
#include <string>

enum class CapturedKind : uint8_t {
    KeyDown,
    KeyUp,
    ButtonDown,
    ButtonUp,
    Wheel,  // `button` +1 away from the user, -1 towards
    Move,   // pointer moved to `x`, `y`
};

struct CapturedInput {
    CapturedKind kind = CapturedKind::KeyDown;
    unsigned evdevCode = 0;    // keys: linux/input-event-codes.h KEY_*; 0 when unknown
    uint8_t scanCode = 0;      // keys: PC scan code, set-1 make code without its prefix; 0 when none
    bool extended = false;     // keys: the scan code carries the E0 prefix
    bool autoRepeat = false;   // keys: a repeat of a key already down
    int button = 0;            // buttons: 1 left, 2 right, 3 middle, 4 back, 5 forward; wheel: +1/-1
    int x = 0;                 // pointer position in screen pixels (buttons, moves)
    int y = 0;
    uint64_t timeMs = 0;       // monotonic milliseconds, comparable between events of one capture
};

class IInputCapture {
public:
    using Sink = std::function<void(const CapturedInput&)>;
    virtual ~IInputCapture() = default;

    // Starts delivering events to `sink`, on the backend's own thread (callers marshal to theirs).
    // `consume`: other programs do not see the captured keys (Caps, Num and Scroll Lock always
    // pass). Mouse input is only watched, never taken away: the user must still be able to click
    // the program's own buttons to end a capture or a recording. Starting again replaces the
    // running capture. False with `error` set when nothing could be captured; nothing is left
    // running then.
    virtual bool start(bool keyboard, bool mouse, bool consume, Sink sink, std::string* error) = 0;
    // Ends the capture and releases every grab; no sink call starts after it returns.
    virtual void stop() = 0;
    virtual bool running() const = 0;
    // False when only input to the program's own window can be seen (no global capture).
    virtual bool global() const = 0;
};
