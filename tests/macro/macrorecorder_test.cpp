/*
 * Drives the macro recorder with made-up input and compares the resulting action list. Captured
 * events go through feed one at a time, and the recorder edits the caller's list in place: it
 * adds, inserts or replaces rows, sets delays and moves the selection. A table of cases runs
 * through one parameterized test that reduces the list to a short text. Separate tests cover the
 * size limit, the idle state, evdev codes and name keys.
 */
#include "macro/macrorecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint8_t kScanA = 0x1E, kScanB = 0x30, kScanLeftCtrl = 0x1D;

CapturedInput key(bool down, uint8_t scan, uint64_t t, bool extended = false)
{
    CapturedInput in;
    in.kind = down ? CapturedKind::KeyDown : CapturedKind::KeyUp;
    in.scanCode = scan;
    in.extended = extended;
    in.timeMs = t;
    return in;
}

// The default position lies outside the recorder's own button, so such clicks are recorded. Button
// numbers become bits in the rows: 1, 2, 3, 4, 5 appear as 1, 2, 4, 8, 16.
CapturedInput button(bool down, int b, uint64_t t, int x = 500, int y = 500)
{
    CapturedInput in;
    in.kind = down ? CapturedKind::ButtonDown : CapturedKind::ButtonUp;
    in.button = b;
    in.x = x;
    in.y = y;
    in.timeMs = t;
    return in;
}

// "A+120" style summary of the rows: key or button, direction, delay.
std::string summary(const MacroActionList& list)
{
    std::string out;
    for (const MacroAction& a : list.rows) {
        if (!out.empty()) out += ' ';
        // "v" is a press, "^" a release, and a trailing "i" marks a delay kept as an integer.
        // "10:4v50" is thus a press of type 10, button 4, with delay 50.
        out += std::to_string(a.event.type) + ":" + std::to_string(a.event.button) + (a.event.down ? "v" : "^") +
               std::to_string(a.event.delay) + (a.integerDelay ? "i" : "");
    }
    return out;
}

// The parameters follow the order of the summary text, not that of MacroEvent, which takes down,
// button, type, delay.
MacroAction row(int type, int button, bool down, int delay)
{
    return MacroAction{MacroEvent{down, button, type, delay}, false};
}

struct Step {
    CapturedInput input;
    // Time since recording began, handed to feed separately from the event's own timestamp. It
    // matters for the first event only when the list already has a row to carry the delay.
    uint64_t sinceStart = 0;
};

struct Case {
    const char* name;
    MacroRecordKind kind;
    MacroDelayMode mode;
    // The list and selection before recording; -1 means no row is selected.
    std::vector<MacroAction> before;
    int selected;
    std::vector<Step> steps;
    std::string expected;
    int selectedAfter;
};

class MacroRecorderCases : public ::testing::TestWithParam<Case> {};

TEST_P(MacroRecorderCases, RowsAndDelays)
{
    const Case& c = GetParam();
    MacroActionList list{c.before, c.selected};
    // A new recorder for each case, so no held key or earlier timestamp carries over.
    CMacroRecorder rec;
    // Left, top, width and height: it covers x 100 to 179 and y 100 to 129. The click at 179, 129
    // in the table is therefore the last point still inside.
    rec.setOwnButtonArea({100, 100, 80, 30});
    rec.start(c.kind, c.mode);
    for (const Step& s : c.steps) rec.feed(s.input, list, s.sinceStart);
    EXPECT_EQ(summary(list), c.expected);
    EXPECT_EQ(list.selected, c.selectedAfter);
}

const MacroAction kZ = row(10, 29, true, 7);  // a row already in the list
const MacroAction kY = row(10, 28, false, 9);

// A delay belongs to the row before the new one. In MeasuredDelays the old row changes from 7 to
// 300, the time since the start, and the press gets 5420 - 5300 = 120. The newest row has 0 until
// another event follows, except in Constant mode, where it gets 50 at once. InsertBefore leaves
// the delay of the row it pushes down, and the selection follows that row from 0 to 2. InsertAfter
// selects the last inserted row, so the next one lands behind it.
INSTANTIATE_TEST_SUITE_P(
    Table, MacroRecorderCases,
    ::testing::Values(
        // Held A: the repeats of the keyboard add nothing.
        Case{"HeldKeyGivesTwoRows",
             MacroRecordKind::Append,
             MacroDelayMode::Recorded,
             {},
             -1,
             {{key(true, kScanA, 1000), 0},
              {key(true, kScanA, 1500), 0},
              {key(true, kScanA, 1530), 0},
              {key(false, kScanA, 2000), 0}},
             "10:4v1000 10:4^0",
             -1},
        // A pressed 300 ms after the start, released 120 ms later, after a row already there.
        Case{"MeasuredDelays",
             MacroRecordKind::Append,
             MacroDelayMode::Recorded,
             {kZ},
             -1,
             {{key(true, kScanA, 5300), 300}, {key(false, kScanA, 5420), 420}},
             "10:29v300 10:4v120 10:4^0",
             -1},
        Case{"ConstantDelays",
             MacroRecordKind::Append,
             MacroDelayMode::Constant,
             {},
             -1,
             {{key(true, kScanA, 10), 0}, {key(false, kScanA, 900), 0}, {key(true, kScanLeftCtrl, 5000), 0}},
             "10:4v50 10:4^50 9:1v50",
             -1},
        Case{"FirstRowIntegerZeroWithoutTimes",
             MacroRecordKind::Append,
             MacroDelayMode::None,
             {},
             -1,
             {{key(true, kScanB, 10), 0}},
             "10:5v0i",
             -1},
        Case{"LongGapCapped",
             MacroRecordKind::Append,
             MacroDelayMode::Recorded,
             {},
             -1,
             {{key(true, kScanA, 0), 0}, {key(false, kScanA, 70000), 0}},
             "10:4v65535 10:4^0",
             -1},
        // The click that stops the recording lands on the stop button; the one elsewhere counts.
        Case{"OwnButtonClicksDropped",
             MacroRecordKind::Append,
             MacroDelayMode::None,
             {},
             -1,
             {{button(true, 1, 10, 120, 110), 0},
              {button(false, 1, 20, 120, 110), 0},
              {button(true, 1, 30), 0},
              {button(false, 1, 40), 0},
              {button(true, 1, 50, 179, 129), 0}},
             "1:1v0 1:1^0",
             -1},
        Case{"BuiltInEditorIgnoresSideButtons",
             MacroRecordKind::Append,
             MacroDelayMode::None,
             {},
             -1,
             {{button(true, 4, 10), 0}, {button(false, 5, 20), 0}, {button(true, 2, 30), 0}},
             "1:2v0i",
             -1},
        Case{"MacroPageKeepsSideButtons",
             MacroRecordKind::InsertAfter,
             MacroDelayMode::None,
             {kZ},
             0,
             {{button(true, 4, 10), 0}, {button(false, 4, 20), 0}, {button(true, 5, 30), 0}},
             "10:29v0 1:8v0 1:8^0 1:16v0",
             3},
        Case{"SameMouseMessageTwiceDropped",
             MacroRecordKind::Append,
             MacroDelayMode::None,
             {},
             -1,
             {{button(true, 2, 10), 0}, {button(true, 2, 20), 0}, {button(false, 2, 30), 0}},
             "1:2v0 1:2^0",
             -1},
        Case{"InsertBeforeKeepsOrderAndSelection",
             MacroRecordKind::InsertBefore,
             MacroDelayMode::Constant,
             {kZ, kY},
             0,
             {{key(true, kScanA, 10), 0}, {key(false, kScanA, 20), 0}},
             "10:4v50 10:4^50 10:29v7 10:28^9",
             2},
        Case{"InsertAfterKeepsOrder",
             MacroRecordKind::InsertAfter,
             MacroDelayMode::Constant,
             {kZ, kY},
             0,
             {{key(true, kScanA, 10), 0}, {key(false, kScanA, 20), 0}},
             "10:29v50 10:4v50 10:4^50 10:28^9",
             2},
        Case{"InsertWithoutSelectionDropped",
             MacroRecordKind::InsertAfter,
             MacroDelayMode::None,
             {kZ},
             -1,
             {{key(true, kScanA, 10), 0}},
             "10:29v7",
             -1},
        // A click replaces the selected row twice and leaves it at the release; the delay stays.
        Case{"ReplaceSelectedRow",
             MacroRecordKind::Replace,
             MacroDelayMode::None,
             {kZ, kY},
             1,
             {{button(true, 3, 10), 0}, {button(false, 3, 20), 0}},
             "10:29v7 1:4^9",
             1},
        Case{"UnknownKeysAndWheelIgnored",
             MacroRecordKind::Append,
             MacroDelayMode::None,
             {},
             -1,
             {{key(true, 0x7F, 10, true), 0}, {CapturedInput{CapturedKind::Wheel, 0, 0, false, false, 1}, 0}},
             "",
             -1}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(MacroRecorder, ListLimitAndIdle)
{
    MacroActionList list;
    // Starts with a full list, so an event fed to the started recorder must be dropped without
    // growing it.
    list.rows.assign(size_t(MacroLimits::MaxEvents), row(10, 4, true, 0));
    CMacroRecorder rec;
    EXPECT_EQ(rec.feed(key(true, kScanA, 1), list, 0).what, MacroRecordChange::None);  // not started
    rec.start(MacroRecordKind::Append, MacroDelayMode::None);
    EXPECT_EQ(rec.feed(key(true, kScanB, 1), list, 0).what, MacroRecordChange::None);
    EXPECT_EQ(list.rows.size(), size_t(MacroLimits::MaxEvents));
    list.rows.pop_back();
    // With one place free the row is accepted. It lands at the last index, MaxEvents - 1, and the
    // delay goes to the row above, MaxEvents - 2.
    const MacroRecordChange c = rec.feed(key(false, kScanB, 2), list, 0);
    EXPECT_EQ(c.what, MacroRecordChange::Added);
    EXPECT_EQ(c.row, MacroLimits::MaxEvents - 1);
    EXPECT_EQ(c.delayRow, MacroLimits::MaxEvents - 2);
}

TEST(MacroRecorder, EvdevCodesAndNames)
{
    // The scan code is 0, so the key can only be found through the evdev code.
    CapturedInput in = key(true, 0, 0);
    in.evdevCode = 30;  // KEY_A
    auto e = macroEventForCapture(in);
    ASSERT_TRUE(e);
    EXPECT_EQ(*e, (MacroEvent{true, 4, MacroEventType::Key, 0}));
    EXPECT_FALSE(macroActionNameKey(*e).empty());
    EXPECT_FALSE(macroActionNameKey(MacroEvent{false, 2, MacroEventType::MouseButton, 0}).empty());
    EXPECT_FALSE(macroActionNameKey(MacroEvent{true, 1, MacroEventType::Modifier, 0}).empty());
    // For a move the name depends on the axis and direction; a press on MoveX means left.
    EXPECT_EQ(macroActionNameKey(MacroEvent{true, 4, MacroEventType::MoveX, 0}), "mouse_move_to_left_text");
    // An unknown type gives an empty key rather than a made-up name.
    EXPECT_TRUE(macroActionNameKey(MacroEvent{true, 0, 77, 0}).empty());
}

}  // namespace
