#pragma once
// Recording a macro from live input: captured key and button events become macro actions in an
// editor's action list.
//
// Four kinds of recording: appending to the list (the built-in editor), inserting before or after
// the selected action (the macro page) and replacing the key or button of the selected action
// (the built-in editor). Three delay modes: the measured gap between events, a constant gap (50 ms)
// or no gap. Each kind keeps its own filters: a key press repeated while the key is held is one
// action; the same mouse message twice in a row is one action; a left click on the editor's own
// start or stop button is not recorded; the built-in editor ignores the back and forward buttons.
// A list holds at most MacroLimits::MaxEvents actions and a delay is at most 65535 ms.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "macro/macroevent.h"
#include "platform/inputcapture.h"

enum class MacroRecordKind : int {
    Append = 4,        // at the end of the built-in editor's list
    InsertBefore = 8,  // before the selected action of the macro page
    InsertAfter = 16,  // after the selected action of the macro page
    Replace = 32,      // the key or button of the built-in editor's selected action
};

enum class MacroDelayMode : int {
    Recorded = 1,  // the measured gap
    Constant = 2,  // the constant delay
    None = 3,      // no gap
};

// One row of an action list.
struct MacroAction {
    MacroEvent event;
    // The first action of a fresh recording keeps "Delay" as the integer 0 in its file.
    bool integerDelay = false;
    bool operator==(const MacroAction&) const = default;
};

struct MacroActionList {
    std::vector<MacroAction> rows;
    int selected = -1;  // -1: none
};

// What one captured event did to the list.
struct MacroRecordChange {
    enum What { None, Added, Replaced } what = None;
    int row = -1;       // the row added or replaced
    int delayRow = -1;  // the row before it whose delay was set, -1 when none
};

// The label (language key) of an action: the key's name for types 9 and 10, the button's for type
// 1, the move's for types 4 and 5; empty when the tables do not know it.
std::string_view macroActionNameKey(const MacroEvent& event);

// The action a captured event stands for (key or button events; none for other kinds and for keys
// the tables do not know). `message` receives the mouse message number of a button event.
std::optional<MacroEvent> macroEventForCapture(const CapturedInput& input, int* message = nullptr);

class CMacroRecorder {
public:
    struct Area {
        int x = 0, y = 0, width = 0, height = 0;
        bool contains(int px, int py) const
        {
            return width > 0 && height > 0 && px >= x && py >= y && px < x + width && py < y + height;
        }
    };

    // Starts (or restarts) a recording. The gap before the first event is the time since the
    // start as the caller measures it (see feed).
    void start(MacroRecordKind kind, MacroDelayMode mode);
    void stop() { m_recording = false; }
    bool recording() const { return m_recording; }
    MacroRecordKind kind() const { return m_kind; }
    MacroDelayMode delayMode() const { return m_mode; }
    // The constant delay of constant-time recording (50 unless set; clamped to 65535).
    void setConstantDelay(uint32_t ms) { m_constant = ms > 65535 ? 65535 : ms; }
    uint32_t constantDelay() const { return m_constant; }
    // The screen rectangle of the button that starts or stops this recording: left clicks inside
    // it are not recorded.
    void setOwnButtonArea(const Area& area) { m_ownButton = area; }

    // One captured event. `sinceStartMs` is the time since start() on the caller's clock; it is
    // used for the gap before the first event only (later gaps come from the events' own time
    // stamps). Nothing happens while not recording.
    MacroRecordChange feed(const CapturedInput& input, MacroActionList& list, uint64_t sinceStartMs);

private:
    struct Filters {
        uint8_t scanCode = 0;
        bool extended = false;
        int lastMouseMessage = 0;
    };
    Filters& filters();
    int delayFor(const CapturedInput& input, uint64_t sinceStartMs);

    bool m_recording = false;
    MacroRecordKind m_kind = MacroRecordKind::Append;
    MacroDelayMode m_mode = MacroDelayMode::Recorded;
    uint32_t m_constant = MacroLimits::ConstantDelay;
    std::optional<uint64_t> m_lastTick;
    Area m_ownButton;
    std::array<Filters, 4> m_filters{};
};
