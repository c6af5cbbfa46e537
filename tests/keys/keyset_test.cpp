// The key set editor's rules without a window: showing an assignment fills the editor's state,
// building reads it back; key labels; the command line's assignment names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keys/keycodes.h"
#include "keys/keylabels.h"
#include "keys/keynames.h"
#include "keys/keysetstate.h"

namespace {
// Builds an assignment from its packed form, type in the high byte of the three, so A(0x200329) is
// type 20 with codes 03 29.
KeyAssignment A(uint32_t v)
{
    return KeyAssignment::fromValue(0, v);
}
uint32_t V(const KeyAssignment& a)
{
    return a.value();
}
// Serves as the key's default assignment in most calls below. It has to differ from the value
// under test where the test must tell "gave the default" from "kept the current one".
const KeyAssignment kEsc = A(0x200029);

// ---- Showing and building ----------------------------------------------------------------------

TEST(KeySetState, ShowingThenBuildingGivesTheSameAssignmentBack)
{
    // The macro cases need a count of 3 because code1 is the macro's position in the list:
    // 0x710205 names position 2, the last valid one. Its code2, here 5, has to survive the trip as
    // well.
    struct Case {
        uint32_t value;
        int category;
        int macroCount;
    };
    const Case cases[] = {
        {0x1235FD, KeySetCategory::MouseFunction, 0},  // wheel down, delay 3, speed 5, 3 steps
        {0x12FF01, KeySetCategory::MouseFunction, 0},  // wheel up row
        {0x100200, KeySetCategory::MouseFunction, 0},  // right click
        {0x140A05, KeySetCategory::MouseFunction, 0},  // rapid fire
        {0x11FFFF, KeySetCategory::MouseFunction, 0},  // tilt row 7
        {0x130300, KeySetCategory::Resolution, 0},    {0x200004, KeySetCategory::KeyboardKey, 0},
        {0x200306, KeySetCategory::KeyboardKey, 0},  // a combination: shown as a captured key
        {0x200068, KeySetCategory::KeyboardKey, 0},  // a key the table has no row for (F13)
        {0x200329, KeySetCategory::SpecialKey, 0},   // Ctrl+Shift+Esc
        {0x30E900, KeySetCategory::SpecialKey, 0},    {0x400200, KeySetCategory::SpecialKey, 0},
        {0xA00300, KeySetCategory::SpecialKey, 0},    {0x700102, KeySetCategory::Macro, 3},
        {0x710205, KeySetCategory::Macro, 3},         {0x720200, KeySetCategory::Recoil, 0},
        {0xE00002, KeySetCategory::Layer, 0},         {0xE10003, KeySetCategory::Layer, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.value);
        const KeySetState s = showAssignment(A(c.value), kEsc, c.macroCount);
        EXPECT_TRUE(s.visible);
        EXPECT_EQ(s.category, c.category);
        EXPECT_EQ(V(buildAssignment(s, A(c.value), kEsc, c.macroCount)), c.value);
    }
}

TEST(KeySetState, ExamplesOfTheEditor)
{
    // 12 35 FD: wheel delay 3, speed 5, count 3, direction item 1, mouse row 6.
    KeySetState s = showAssignment(A(0x1235FD), kEsc, 0);
    // The middle byte 0x35 splits into delay 3 and speed 5. The last byte 0xFD is -3 as a signed
    // byte, hence three steps downward.
    EXPECT_EQ(s.wheelDelay, 3);
    EXPECT_EQ(s.wheelSpeed, 5);
    EXPECT_EQ(s.wheelCount, 3);
    EXPECT_EQ(s.wheelItem, 1);
    EXPECT_EQ(s.mouseRow, 6);

    // 11 FF FF on the Fn layer: mouse row 7.
    EXPECT_EQ(showAssignment(A(0x11FFFF), A(0x20003A), 0).mouseRow, 7);

    // A horizontal scroll from the swing fields, whatever the rapid-fire fields hold.
    KeySetState swing;
    swing.category = KeySetCategory::HorizontalScroll;
    swing.swingCount = 2;
    swing.swingDelay = 1;
    swing.swingSpeed = 4;
    swing.swingItem = 1;
    swing.fireInterval = 99;
    swing.fireCount = 7;
    swing.rapidFire = true;
    EXPECT_EQ(V(buildAssignment(swing, kEsc, kEsc, 0)), 0x111482u);

    // A key showing its default: keyboard keys, nothing selected; building gives the default.
    s = showAssignment(kEsc, kEsc, 0);
    EXPECT_EQ(s.category, KeySetCategory::KeyboardKey);
    EXPECT_EQ(s.keyboardRow, -1);
    EXPECT_EQ(V(buildAssignment(s, A(0x200004), kEsc, 0)), 0x200029u);

    // The default category gives the default back.
    KeySetState def;
    EXPECT_EQ(V(buildAssignment(def, A(0x200004), kEsc, 0)), 0x200029u);

    // A macro beyond the list shows none selected and keeps the current assignment.
    s = showAssignment(A(0x700500), kEsc, 3);
    EXPECT_EQ(s.macroRow, -1);
    EXPECT_EQ(V(buildAssignment(s, A(0x700500), kEsc, 3)), 0x700500u);

    // An unknown type hides the editor; the normal layer shown in the Fn tier shows keyboard keys.
    EXPECT_FALSE(showAssignment(A(0x990000), kEsc, 0).visible);
    // The last argument overrides the category: the same 30 E9 00 is shown as a special key
    // without it.
    EXPECT_EQ(showAssignment(A(0x30E900), kEsc, 0, true).category, KeySetCategory::KeyboardKey);
}

// Captures build on the state left by the previous one, so the order of the calls matters. A key
// replaces the code and clears no modifier that is set later; a modifier changes only the option
// and returns an empty name.
TEST(KeySetState, CaptureTakesKeysAndModifiers)
{
    KeySetState s = showAssignment(kEsc, kEsc, 0);
    std::string name;
    EXPECT_FALSE(captureKey(s, 113, &name)) << "a media key is not a keyboard key";  // KEY_MUTE
    ASSERT_TRUE(captureKey(s, 48, &name));                                           // KEY_B
    EXPECT_EQ(name, "keyboard_key_B");
    EXPECT_EQ(s.modifierOption, 0);
    EXPECT_EQ(V(buildAssignment(s, kEsc, kEsc, 0)), 0x200005u);
    // Right Ctrl chooses the Ctrl option (left and right give the same options) and keeps the key.
    ASSERT_TRUE(captureKey(s, 97, &name));
    EXPECT_TRUE(name.empty());
    EXPECT_EQ(s.modifierOption, 1);
    // The option stands for the left-hand modifier bit. Right Ctrl has bit 0x10 when recorded, but
    // choosing it here builds code1 = 0x01.
    EXPECT_EQ(V(buildAssignment(s, kEsc, kEsc, 0)), 0x200105u);
    ASSERT_TRUE(captureKey(s, 125, &name));  // left Windows
    EXPECT_EQ(s.modifierOption, 4);
    // A second modifier replaces the first instead of joining it: code1 is 0x08 for Windows, not
    // 0x09 for Ctrl and Windows together.
    EXPECT_EQ(V(buildAssignment(s, kEsc, kEsc, 0)), 0x200805u);
}

TEST(KeySetState, CategoriesByDeviceKind)
{
    for (int c = 0; c < KeySetCategory::Count; ++c) {
        EXPECT_TRUE(categoryOffered(c, 2)) << c;
        EXPECT_EQ(categoryOffered(c, 1), c != KeySetCategory::Resolution && c != KeySetCategory::Recoil) << c;
    }
    // A category number beyond the last one is refused even for the kind that is offered all of
    // them.
    EXPECT_FALSE(categoryOffered(13, 2));
}

// ---- Labels -----------------------------------------------------------------------------------

std::string text(const KeyLabel& l)
{
    if (l.kind == KeyLabel::Kind::Keep) return "(keep)";
    return keyLabelText(l, [](const std::string& k) { return "<" + k + ">"; });
}

TEST(KeyLabels, LabelByAssignment)
{
    const std::vector<std::string> macros = {"one", "two", "three"};
    struct Case {
        uint32_t value;
        KeyLabelForm form;
        std::string want;
    };
    const auto K = KeyLabelForm::Keyboard;
    const auto M = KeyLabelForm::Mouse;
    // The form decides how the same value is named. 20 03 29 is the task manager for a keyboard
    // but is spelled out for a mouse, with the modifier bits 0x01 and 0x02 listed before the key.
    // Values without a label in a form fall back to a fixed text, while a macro position past the
    // list, such as 70 05 00, leaves the label alone.
    const Case cases[] = {
        {0x200329, K, "<task_manager_key>"},
        {0x200329, M, "<keyboard_key_LCtrl>+<keyboard_key_LShift>+<keyboard_key_Esc>"},
        {0x200004, K, "<keyboard_key_A>"},
        {0x200104, K, "<keyboard_key_LCtrl>+<keyboard_key_A>"},
        {0x200304, K, "<keyboard_key_LCtrl>+<keyboard_key_LShift>+<keyboard_key_A>"},
        {0x200000, K, "<close_text>"},
        {0x11FF81, M, "<mouse_key_right_Swing>"},
        {0x12FFFD, M, "<mouse_key_down_Swing>"},
        {0x100400, M, "<mouse_key_middle_click>"},
        {0x130200, M, "<mouse_key_DPI_sub>"},
        {0x140505, M, "<mouse_key_fire_key>"},
        {0x220001, M, "<custem_copy>"},
        {0x30E900, K, "<media_vol_add>"},
        {0x400200, K, "<system_sleep>"},
        {0x400200, M, "<system_sleep>"},
        {0x400400, M, "<system_wake_up>"},
        {0x700100, K, "two"},
        {0x710205, M, "three"},
        {0x700500, K, "(keep)"},
        {0x720100, M, "<gun_2_txt>"},
        {0x720100, K, "关闭"},
        {0xA00200, K, "<mouse_key_smart_key>"},
        {0xA01200, K, "<light_brightness_add_key>"},
        {0xA00100, K, "<keyboard_key_FN>"},
        {0xD0A203, K, "<keyboard_key_M3>"},
        {0xD0A203, M, "关闭"},
        {0xE00002, K, "<VexLayer2_text>"},
        {0xE10003, K, "<VexLayer3_text>"},
        {0xE20000, K, "<VexLayer1_text>"},
        {0xE00002, M, "关闭"},
        {0x600000, K, "(keep)"},
        {0x990000, K, "关闭"},
        {0x990000, M, "关闭"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.value << (c.form == M ? " mouse" : " keyboard"));
        EXPECT_EQ(text(chooseKeyLabel(A(c.value), c.form, macros)), c.want);
    }
    EXPECT_EQ(defaultKeyNameKey(A(0x200029)), "keyboard_key_Esc");
    EXPECT_EQ(defaultKeyNameKey(A(0x100100)), "");
    EXPECT_TRUE(sameLabelIgnoringCase("ESC", "esc"));
    // A shorter text that matches only the beginning does not count as the same label.
    EXPECT_FALSE(sameLabelIgnoringCase("Esc", "Es"));
}

// ---- Command-line names -----------------------------------------------------------------------

TEST(KeyNames, EveryPrintedNameReadsBack)
{
    const std::vector<std::string> macros = {"Reload", "Build all"};
    const uint32_t values[] = {0x200029, 0x200068, 0x200039, 0x200100, 0x200306, 0x220001, 0x30E900, 0x100800,
                               0x101000, 0x400100, 0x700100, 0x710003, 0xA00100, 0x200000, 0x990102, 0x200899};
    for (uint32_t v : values) {
        const std::string name = assignmentCliName(A(v), macros);
        std::string error;
        auto back = parseAssignmentCliName(name, macros, &error);
        ASSERT_TRUE(back) << name << ": " << error;
        EXPECT_EQ(V(*back), v) << name;
    }
    EXPECT_EQ(assignmentCliName(A(0x200068), macros), "F13");
    EXPECT_EQ(assignmentCliName(A(0x200306), macros), "LeftCtrl+LeftShift+C");
    EXPECT_EQ(assignmentCliName(A(0x700100), macros), "macro:Build all");
}

TEST(KeyNames, ParsingNamesAndRefusingUnknownOnes)
{
    const std::vector<std::string> macros = {"Reload"};
    struct Case {
        const char* text;
        uint32_t want;  // 0: refused
    };
    // Zero can mark a refusal because no accepted case packs to 0. Modifier names without a side
    // mean the left one: "Ctrl+C" is bit 0x01 with code 06. A repeat count changes the type from
    // 70 to 71 and goes into code2, and a count of 0 is refused. "Ctrl+C+D" fails because code2
    // has room for one ordinary key.
    const Case cases[] = {
        {"esc", 0x200029},
        {"F13", 0x200068},
        {"CapsLock", 0x200039},
        {"LeftCtrl", 0x200100},
        {"Ctrl+C", 0x200106},
        {"ctrl+shift+esc", 0x200329},
        {"Copy", 0x220001},
        {"macro:Reload", 0x700000},
        {"macro:Reload*4", 0x710004},
        {"0x30e200", 0x30E200},
        {"Disabled", 0x200000},
        {"F25", 0},
        {"macro:Nope", 0},
        {"macro:Reload*0", 0},
        {"Ctrl+C+D", 0},
        {"", 0},
        {"0x12", 0},
        {"Ctrl+Bogus", 0},
    };
    for (const Case& c : cases) {
        std::string error;
        auto got = parseAssignmentCliName(c.text, macros, &error);
        if (c.want == 0) {
            EXPECT_FALSE(got) << c.text;
            // A refusal must also explain itself, so an empty result without an error text counts
            // as a failure.
            EXPECT_FALSE(error.empty()) << c.text;
        } else {
            ASSERT_TRUE(got) << c.text << ": " << error;
            EXPECT_EQ(V(*got), c.want) << c.text;
        }
    }
}
}  // namespace
