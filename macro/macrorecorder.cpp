/*
 * Turns captured key and button events into rows of a macro action list. A recording begins with
 * start; feed then drops repeats through the filters of the current kind, maps the event to an
 * action through the key and mouse tables, and replaces, appends or inserts a row. A row's delay
 * is the wait after it, so the gap before a new event is written to the row above the new one. The
 * caller owns the list, and feed moves its selection along as rows are inserted.
 */
#include "macro/macrorecorder.h"

#include <algorithm>

#include "keys/keycodes.h"

namespace {

// Mouse event rows of a captured button (1 left, 2 right, 3 middle, 4 back, 5 forward): the press
// row; the release row follows it.
int pressRowOfButton(int button)
{
    switch (button) {
        case 1:
            return 0;
        case 2:
            return 2;
        case 3:
            return 4;
        case 4:
            return 8;
        case 5:
            return 6;
        default:
            return -1;
    }
}

bool isSideButton(const MacroEvent& e)
{
    return e.type == MacroEventType::MouseButton && (e.button == 8 || e.button == 16);
}

// The kind values 4, 8, 16 and 32 are not usable as indexes, so they map to 0 to 3, the slots of
// m_filters. A new kind needs a slot here and a larger array.
int kindSlot(MacroRecordKind kind)
{
    switch (kind) {
        case MacroRecordKind::Append:
            return 0;
        case MacroRecordKind::InsertBefore:
            return 1;
        case MacroRecordKind::InsertAfter:
            return 2;
        case MacroRecordKind::Replace:
            return 3;
    }
    return 0;
}

}  // namespace

std::string_view macroActionNameKey(const MacroEvent& e)
{
    switch (e.type) {
        case MacroEventType::Key:
        case MacroEventType::Modifier:
            for (const VirtualKeyRow& r : kVirtualKeyTable) {
                if (r.type != AssignmentType::KeyboardKey) continue;
                if (e.type == MacroEventType::Key && r.code1 == 0 && r.code2 == uint8_t(e.button)) return r.nameKey;
                // A modifier sits in code1 and a plain key in code2. The test for a nonzero button
                // keeps an empty modifier from matching a row whose codes are both 0.
                if (e.type == MacroEventType::Modifier && r.code2 == 0 && r.code1 == uint8_t(e.button) && e.button != 0)
                    return r.nameKey;
            }
            return {};
        case MacroEventType::MouseButton:
            for (const MouseEventRow& r : kMouseEventTable)
                if (r.eventClass == MouseClass::Button && r.buttonMask == e.button) return r.nameKey;
            return {};
        case MacroEventType::MoveX:
            return e.down ? kMouseEventTable[MouseRows::MoveLeft].nameKey
                          : kMouseEventTable[MouseRows::MoveRight].nameKey;
        case MacroEventType::MoveY:
            return e.down ? kMouseEventTable[MouseRows::MoveUp].nameKey : kMouseEventTable[MouseRows::MoveDown].nameKey;
        default:
            return {};
    }
}

std::optional<MacroEvent> macroEventForCapture(const CapturedInput& in, int* message)
{
    const bool down = in.kind == CapturedKind::KeyDown || in.kind == CapturedKind::ButtonDown;
    if (in.kind == CapturedKind::KeyDown || in.kind == CapturedKind::KeyUp) {
        std::optional<KeyMatch> match;
        // The scan code wins when both codes are present; with neither, match stays empty and the
        // event gives no action.
        if (in.scanCode != 0)
            match = scanCodeToAssignment(in.scanCode, in.extended);
        else if (in.evdevCode != 0)
            match = evdevToAssignment(in.evdevCode);
        if (!match || match->row < 0 || size_t(match->row) >= kVirtualKeyTable.size()) return std::nullopt;
        return macroEventForKey(kVirtualKeyTable[size_t(match->row)], down);
    }
    if (in.kind == CapturedKind::ButtonDown || in.kind == CapturedKind::ButtonUp) {
        const int press = pressRowOfButton(in.button);
        if (press < 0) return std::nullopt;
        // The release row follows its press row: button 3 gives row 4 when pressed and row 5 when
        // released.
        const int row = down ? press : press + 1;
        if (message) *message = kMouseEventTable[size_t(row)].message;
        return macroEventForMouseRow(row);
    }
    return std::nullopt;
}

void CMacroRecorder::start(MacroRecordKind kind, MacroDelayMode mode)
{
    m_kind = kind;
    m_mode = mode;
    // This puts the default back at each constant-time start, so another gap has to be set after
    // start, not before it.
    if (mode == MacroDelayMode::Constant) m_constant = MacroLimits::ConstantDelay;
    // With no last tick, the first measured gap is taken from sinceStartMs.
    m_lastTick.reset();
    m_recording = true;
}

CMacroRecorder::Filters& CMacroRecorder::filters()
{
    return m_filters[size_t(kindSlot(m_kind))];
}

int CMacroRecorder::delayFor(const CapturedInput& in, uint64_t sinceStartMs)
{
    switch (m_mode) {
        case MacroDelayMode::Constant:
            return int(m_constant);
        case MacroDelayMode::None:
            return 0;
        case MacroDelayMode::Recorded:
            break;
    }
    uint64_t gap = sinceStartMs;
    // The subtraction is unsigned, so a time stamp older than the last one gives 0 instead of
    // wrapping to a huge gap. Ticks 1000 and 1250 give 250.
    if (m_lastTick) gap = in.timeMs >= *m_lastTick ? in.timeMs - *m_lastTick : 0;
    m_lastTick = in.timeMs;
    return int(std::min<uint64_t>(gap, uint64_t(MacroLimits::MaxDelay)));
}

MacroRecordChange CMacroRecorder::feed(const CapturedInput& in, MacroActionList& list, uint64_t sinceStartMs)
{
    MacroRecordChange change;
    if (!m_recording) return change;
    Filters& f = filters();
    const bool isKey = in.kind == CapturedKind::KeyDown || in.kind == CapturedKind::KeyUp;
    const bool isButton = in.kind == CapturedKind::ButtonDown || in.kind == CapturedKind::ButtonUp;
    if (!isKey && !isButton) return change;

    int message = 0;
    std::optional<MacroEvent> event;
    if (isKey) {
        if (in.autoRepeat) return change;
        const bool down = in.kind == CapturedKind::KeyDown;
        uint8_t scan = in.scanCode;
        bool extended = in.extended;
        // An event that carries only an evdev code is translated first, so the held-key filter
        // compares scan codes for both sources.
        if (scan == 0 && in.evdevCode != 0)
            if (auto sc = evdevToScanCode(in.evdevCode)) {
                scan = sc->scanCode;
                extended = sc->extended;
            }
        // The extended flag tells apart keys that share a scan code. Only the latest pressed key
        // is remembered: with A held and B pressed, releasing A leaves B in the filter.
        const bool same = scan == f.scanCode && extended == f.extended && scan != 0;
        if (down) {
            if (same) return change;  // held key: the keyboard repeats it
            f.scanCode = scan;
            f.extended = extended;
        } else if (same) {
            f.scanCode = 0;
            f.extended = false;
        }
        event = macroEventForCapture(in);
        if (!event) return change;
    } else {
        event = macroEventForCapture(in, &message);
        if (!event) return change;
        const bool builtIn = m_kind == MacroRecordKind::Append || m_kind == MacroRecordKind::Replace;
        // Tested before the message filter, so an ignored side button does not count as the last
        // mouse message.
        if (builtIn && isSideButton(*event)) return change;
        if (message == f.lastMouseMessage) return change;
        f.lastMouseMessage = message;
        if (event->button == 1 && m_ownButton.contains(in.x, in.y)) return change;
    }

    auto& rows = list.rows;
    if (rows.size() >= size_t(MacroLimits::MaxEvents)) return change;

    if (m_kind == MacroRecordKind::Replace) {
        if (list.selected < 0 || size_t(list.selected) >= rows.size()) return change;
        // Only the key or button and its direction change; the row keeps its delay, and no gap is
        // measured.
        MacroEvent& target = rows[size_t(list.selected)].event;
        target.button = event->button;
        target.type = event->type;
        target.down = event->down;
        change.what = MacroRecordChange::Replaced;
        change.row = list.selected;
        return change;
    }

    size_t at = rows.size();
    if (m_kind != MacroRecordKind::Append) {
        if (list.selected < 0 || size_t(list.selected) >= rows.size()) return change;
        at = m_kind == MacroRecordKind::InsertBefore ? size_t(list.selected) : size_t(list.selected) + 1;
    }
    // Measured only once the event is sure to be added, because delayFor moves the last tick. If
    // events come at 1000, 1100 and 1250 and the middle one is dropped, the last gap is 250.
    const int gap = delayFor(in, sinceStartMs);
    MacroAction action;
    action.event = *event;
    // An empty list has no row to take the gap, so it is discarded, but delayFor has already
    // stored the tick for the next event.
    if (rows.empty()) {
        action.event.delay = 0;
        action.integerDelay = true;
    } else {
        action.event.delay = m_mode == MacroDelayMode::Constant ? int(m_constant) : 0;
    }
    rows.insert(rows.begin() + std::ptrdiff_t(at), action);
    // Moving the selection keeps a run of events in recorded order. With row 2 selected,
    // InsertBefore puts events at 2, 3, 4 and InsertAfter at 3, 4, 5.
    if (m_kind == MacroRecordKind::InsertBefore)
        list.selected = int(at) + 1;  // the selected action moves down and stays selected
    else if (m_kind == MacroRecordKind::InsertAfter)
        list.selected = int(at);
    change.what = MacroRecordChange::Added;
    change.row = int(at);
    // Inserting before row 0 leaves no row above, so the gap is dropped and delayRow stays -1.
    if (at > 0) {
        MacroAction& before = rows[at - 1];
        before.event.delay = gap;
        before.integerDelay = false;
        change.delayRow = int(at) - 1;
    }
    return change;
}
