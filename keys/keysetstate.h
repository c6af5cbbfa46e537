#pragma once
// What the key set editor shows, as plain data: which category page, which row of each option
// table, the combo items and the numbers in the edits. Showing an assignment fills it in;
// building reads an assignment back out of it. The window's editor mirrors it onto its controls,
// so every rule of showing and building is here, testable without a window.
#include <cstdint>
#include <optional>

#include "profiles/profiletypes.h"

// Categories: the user data of the items of "keyset_function_combo" and the pages of
// "function_switch_tablayout".
namespace KeySetCategory {
constexpr int Default = 0;
constexpr int MouseFunction = 1;
constexpr int HorizontalScroll = 2;
constexpr int Wheel = 3;
constexpr int Resolution = 4;
constexpr int RapidFire = 5;
constexpr int KeyboardKey = 6;
constexpr int SpecialKey = 7;
constexpr int System = 8;
constexpr int Macro = 9;
constexpr int Recoil = 10;
constexpr int DeviceFunction = 11;
constexpr int Layer = 12;
constexpr int Count = 13;
}  // namespace KeySetCategory

// The macro end modes: 0 to 3 are the options "keyset_macro_over_" N; 4 repeats the macro a given
// number of times (item 4 of "keyset_macro_over_combo").
constexpr int kMacroRepeatEndMode = 4;

struct KeySetState {
    bool visible = true;  // "keyset_layout"
    int category = KeySetCategory::Default;
    int keyboardRow = -1;        // "keyboard_key_" N
    int mouseRow = -1;           // "mouse_key_" N
    int specialRow = -1;         // "special_key_" N
    int deviceFunctionRow = -1;  // "Fn_key_" N
    int longPressRow = -1;       // "long_VexLayer_check_" N
    int combinationRow = -1;     // "combination_VexLayer_check_" N
    bool rapidFire = false;      // "turbo_function_check"
    int swingItem = 0, swingCount = 0, swingDelay = 0, swingSpeed = 0;
    int wheelItem = 0, wheelCount = 0, wheelDelay = 0, wheelSpeed = 0;
    int fireInterval = 0, fireCount = 0;
    int resolutionItem = -1, systemItem = -1, recoilItem = -1;
    int macroRow = -1;        // "keyset_macro_list" selection
    int macroEndMode = -1;    // 0..3 the options, 4 repeat; -1 none
    int macroRepeat = 0;      // "keyset_macro_cycle_edit"
    int modifierOption = -1;  // "key_ComBox_check_" N: 0 none, 1 Ctrl, 2 Shift, 3 Alt, 4 Windows
    // A key taken by the key capture: its usage (code2 of a keyboard-key assignment); 0 when none.
    uint8_t capturedUsage = 0;
    uint8_t capturedModifiers = 0;  // modifier bits held with it (the option shows one of them)
    bool hasCapture = false;

    bool operator==(const KeySetState&) const = default;
};

// Showing an assignment: the state for it, compared with the entry's default. `macroCount` is the
// number of the device's macros; `normalLayerInFnTier` is set when the normal layer is shown while
// the Fn tier is on (the keyboard-key page is then shown, whatever the category). A state with
// visible false hides the editor (the assignment's type matches no rule).
KeySetState showAssignment(const KeyAssignment& a, const KeyAssignment& def, int macroCount,
                           bool normalLayerInFnTier = false);

// Building: the assignment the state describes. `current` is the entry's assignment before the
// change (kept where the state names nothing new), `def` its default.
KeyAssignment buildAssignment(const KeySetState& s, const KeyAssignment& current, const KeyAssignment& def,
                              int macroCount);

// The key capture: a key pressed while the capture field has the focus, as an evdev code. A
// modifier chooses the modifier option; any other keyboard key becomes the captured key. False
// when the key is ignored (unknown, or not a keyboard key). `nameKey` receives the language key of
// the key's name for the capture field (empty for a modifier: the field is cleared).
bool captureKey(KeySetState& s, unsigned evdevCode, std::string* nameKey);

// The modifier bits of option "key_ComBox_check_" N (1 Ctrl, 2 Shift, 3 Alt, 4 Windows: the left
// keys); 0 for option 0 and anything else.
uint8_t modifierOptionBits(int option);

// The category each combo item offers on a device kind (1 keyboard: no resolution, no recoil).
bool categoryOffered(int category, int deviceKind);
