#pragma once
// Key assignments and the constant tables behind them.
//
// Every key of a keyboard and every mouse button carries a 24-bit assignment: a type byte and two
// code bytes whose meaning depends on the type (see AssignmentType). Devices receive the three
// bytes, most significant first; profile files keep them as type * 65536 + code1 * 256 + code2.
//
// The editor tables turn a row of an option group on screen ("mouse_key_" N, "special_key_" N...)
// into an assignment and back. The recording tables turn an operating-system key or mouse event
// into a macro action: virtual-key rows (Windows virtual-key identifiers, kept as the portable key
// identifier), scan-code rows, mouse event rows, plus the Linux side (evdev key codes and X11
// button numbers).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "profiles/profiletypes.h"

namespace AssignmentType {
constexpr uint8_t MouseButton = 0x10;    // code1: button mask
constexpr uint8_t Tilt = 0x11;           // code1: delay/speed nibbles, code2: count | 0x80 for item 1
constexpr uint8_t Wheel = 0x12;          // code1: delay/speed nibbles, code2: signed step count
constexpr uint8_t Resolution = 0x13;     // code1: 1 up, 2 down, 3 cycle
constexpr uint8_t RapidFire = 0x14;      // code1: interval, code2: shots
constexpr uint8_t KeyboardKey = 0x20;    // code1: HID modifier bits, code2: HID keyboard usage
constexpr uint8_t Consumer = 0x30;       // code1/code2: HID consumer usage, low byte first
constexpr uint8_t SystemControl = 0x40;  // code1: 1 power down, 2 sleep, 4 wake up
constexpr uint8_t Macro = 0x70;          // code1: macro index, code2: end mode 0..3
constexpr uint8_t MacroRepeat = 0x71;    // code1: macro index, code2: repeat count
constexpr uint8_t RecoilKey = 0x72;      // code1: pattern index
constexpr uint8_t DeviceFunction = 0xA0;
constexpr uint8_t DeviceFunctionPage = 0xB0;
constexpr uint8_t ProgrammableKey = 0xD0;  // code1 0xA2, code2 key number 1..5 (M1..M5)
constexpr uint8_t CombinationLayer = 0xE0;
constexpr uint8_t LongPressLayer = 0xE1;
constexpr uint8_t SharedLayer = 0xE2;
}  // namespace AssignmentType

// Profile files hold an assignment as one integer; bits above 23 are ignored when reading.
uint32_t encodeAssignmentInt(uint8_t type, uint8_t code1, uint8_t code2);
KeyAssignment decodeAssignmentInt(int64_t value);

// ---------------------------------------------------------------------------------------------
// Editor tables. A row number is the number N of the editor option named prefix + N (or the item
// of the combo named for the table). Rows are found by comparing code1 and code2; the type is part
// of each row because a few tables mix types.
struct KeyRow {
    uint8_t type = 0;
    uint8_t code1 = 0;
    uint8_t code2 = 0;
    std::string_view nameKey;  // language key of the row's text; empty when the skin provides it
    KeyAssignment assignment() const { return KeyAssignment{0, type, code1, code2}; }
};

struct KeyTable {
    std::string_view optionPrefix;  // option name prefix, or the combo whose items are the rows
    std::span<const KeyRow> rows;
};

extern const KeyTable kMouseFunctionTable;     // "mouse_key_", 9 rows
extern const KeyTable kResolutionTable;        // items of "keyset_mousedpi_combo", 3 rows
extern const KeyTable kSystemKeyTable;         // items of "keyset_system_combo", 3 rows
extern const KeyTable kDeviceFunctionTable;    // "Fn_key_", 8 rows
extern const KeyTable kSpecialKeyTable;        // "special_key_", 24 rows (options 0..21 only)
extern const KeyTable kLongPressLayerTable;    // "long_VexLayer_check_", 4 rows
extern const KeyTable kCombinationLayerTable;  // "combination_VexLayer_check_", 4 rows
extern const KeyTable kKeyboardKeyTable;       // "keyboard_key_", 126 rows

// Rows of note in the tables above.
namespace KeyRows {
constexpr int MouseWheelUp = 5;
constexpr int MouseWheelDown = 6;
constexpr int MouseTiltFirst = 7;  // tilt rows 7 and 8; type 0x11 is searched from here
constexpr int SpecialDeviceFunction3 = 7;
constexpr int SpecialCtrlShiftEsc = 11;
constexpr int SpecialSystemFirst = 12;          // type 0x40 is searched from here
constexpr int SpecialDeviceFunctionFirst = 14;  // type 0xA0 is searched from here
constexpr int SpecialOptionCount = 22;          // the editor offers special options 0..21
constexpr int KeyboardFn = 110;                 // the Fn key; position 110 of a key list
}  // namespace KeyRows

// The first row at or after fromRow whose code1 and code2 match, or -1.
int findRow(const KeyTable& table, uint8_t code1, uint8_t code2, int fromRow = 0);
// The row's assignment; none for a row outside the table.
std::optional<KeyAssignment> rowAssignment(const KeyTable& table, int row);

// Image attributes of the layer keys on the device picture, by layer number 0..3.
extern const std::string_view kLongPressLayerImages[4];
extern const std::string_view kCombinationLayerImages[4];

// ---------------------------------------------------------------------------------------------
// Wheel (type 0x12) and tilt (type 0x11) parameters.
// code1 of both: delay (0..15) in the upper four bits, speed (0..15) in the lower; values are taken
// modulo 16.
uint8_t scrollDelaySpeed(int delay, int speed);
int scrollDelay(uint8_t code1);
int scrollSpeed(uint8_t code1);

// Wheel: code2 is a signed step count, positive up. Counts are limited to 0..127, the range the
// byte can carry in either direction.
struct WheelSteps {
    int count = 0;
    bool down = false;
    bool operator==(const WheelSteps&) const = default;
};
uint8_t wheelCode2(int count, bool down);
WheelSteps wheelFromCode2(uint8_t code2);

// Tilt: count in the lower seven bits (0..127), bit 7 set for item 1 of "keyset_mouseswing_combo".
uint8_t tiltCode2(int count, bool secondDirection);
int tiltCount(uint8_t code2);
bool tiltSecondDirection(uint8_t code2);

// ---------------------------------------------------------------------------------------------
// Recording tables.

// Key identifiers that are not Windows virtual-key codes.
namespace KeyId {
constexpr uint16_t None = 0x0000;  // keys that exist only on the device
constexpr uint16_t KeypadEnter = 0x0101;
constexpr uint16_t Power = 0x0103;
constexpr uint16_t Sleep = 0x0104;
constexpr uint16_t Wake = 0x0105;
constexpr uint16_t Unnamed = 0x00FF;  // keys without a virtual-key code
}  // namespace KeyId

struct VirtualKeyRow {
    uint16_t keyId = 0;
    uint8_t type = 0;
    uint8_t code1 = 0;
    uint8_t code2 = 0;
    std::string_view nameKey;
    KeyAssignment assignment() const { return KeyAssignment{0, type, code1, code2}; }
};
extern const std::span<const VirtualKeyRow> kVirtualKeyTable;  // 143 rows

// Row i belongs to row i of the virtual-key table.
struct ScanCodeRow {
    uint16_t keyId = 0;
    uint8_t scanCode = 0;  // PC scan code, set 1 make code without its prefix
    uint8_t extended = 0;  // 1 when the key sends the 0xE0 prefix
};
extern const std::span<const ScanCodeRow> kScanCodeTable;  // 113 rows

struct KeyMatch {
    int row = -1;  // row of the virtual-key table
    KeyAssignment assignment;
    std::string_view nameKey;
};

// A key event (key identifier and extended flag, as a keyboard hook reports them) to its row.
std::optional<KeyMatch> vkToAssignment(uint16_t keyId, bool extended);
// The same through the scan code and extended flag.
std::optional<KeyMatch> scanCodeToAssignment(uint8_t scanCode, bool extended);

// Linux: evdev key code (linux/input-event-codes.h KEY_*) to the scan code of the scan-code table.
// Keys the tables do not know give none. X11 key codes are evdev codes + 8.
struct ScanCode {
    uint8_t scanCode = 0;
    bool extended = false;
    bool operator==(const ScanCode&) const = default;
};
std::optional<ScanCode> evdevToScanCode(unsigned evdevCode);
std::optional<KeyMatch> evdevToAssignment(unsigned evdevCode);
constexpr unsigned x11KeycodeToEvdev(unsigned x11Keycode)
{
    return x11Keycode >= 8 ? x11Keycode - 8 : 0;
}

// Mouse events of a recording.
namespace MouseClass {
constexpr uint8_t Button = 0x10;
constexpr uint8_t Move = 0x15;
constexpr uint8_t Wheel = 0x12;
}  // namespace MouseClass

struct MouseEventRow {
    uint16_t message = 0;  // Windows mouse message (button down/up, wheel); 4 and 5 for moves
    uint8_t eventClass = 0;
    uint8_t buttonMask = 0;
    uint8_t typeByte = 0;  // packed macro type: action type, bit 7 for a press
    std::string_view nameKey;
};
extern const std::span<const MouseEventRow> kMouseEventTable;  // 15 rows
constexpr std::string_view kMouseTextNameKey = "mouse_text";

namespace MouseRows {
constexpr int MoveLeft = 10;
constexpr int MoveRight = 11;
constexpr int MoveUp = 12;
constexpr int MoveDown = 13;
constexpr int Wheel = 14;
}  // namespace MouseRows

// X11 pointer button (1 left, 2 middle, 3 right, 4/5 wheel up/down, 6/7 tilt, 8 back, 9 forward)
// to the mouse event row of its press or release. The wheel gives its row on the press only (X11
// reports each wheel step as a press and a release); tilt has no row and gives none, as do
// unknown buttons.
std::optional<int> x11ButtonToMouseRow(unsigned button, bool pressed);
// +1 for wheel up (button 4), -1 for wheel down (button 5), 0 otherwise.
int x11WheelDirection(unsigned button);
