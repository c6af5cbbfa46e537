/*
 * Converts key and pointer input into three-byte assignments (type, code 1, code 2) and holds
 * tables of assignments that are searched by code or addressed by row. An evdev code first becomes
 * a scan code with an extended flag; that pair is searched in the scan-code table, and the row
 * number found there picks the assignment and name from the virtual-key table. This works because
 * the first 113 rows of both tables describe the same keys in the same order. X11 buttons lead to
 * rows of the mouse-event table, and small helpers pack wheel and tilt settings into single bytes.
 */
#include "keys/keycodes.h"

#include <algorithm>
#include <array>

// Packs the three bytes with the type highest: type 0x20 with codes 0x03 and 0x29 gives 0x200329,
// which is 2097961. The top byte of the result is 0, so the value also fits a signed 32-bit
// integer.
uint32_t encodeAssignmentInt(uint8_t type, uint8_t code1, uint8_t code2)
{
    return (uint32_t(type) << 16) | (uint32_t(code1) << 8) | code2;
}

// Keeps the low 24 bits and drops the rest, so input outside that range is cut rather than
// refused. The detour through uint64_t makes the masking well defined for negative input: -1
// becomes 0xFFFFFF.
KeyAssignment decodeAssignmentInt(int64_t value)
{
    return KeyAssignment::fromValue(0, static_cast<uint32_t>(static_cast<uint64_t>(value) & 0xFFFFFFu));
}

// ---------------------------------------------------------------------------------------------
// Editor tables

namespace {

// The vertical and sideways rows share their codes: rows 5 and 8 both hold 0xFF, 0x01 and rows 6
// and 7 both hold 0xFF, 0xFF. Only the type, 0x12 or 0x11, tells them apart, and findRow does not
// compare it. Rows can also be addressed by number through rowAssignment, so inserting a row
// changes what the later numbers mean.
constexpr KeyRow kMouseFunctionRows[] = {
    {0x10, 0x01, 0x00, "mouse_key_left_click"},     {0x10, 0x02, 0x00, "mouse_key_right_click"},
    {0x10, 0x04, 0x00, "mouse_key_middle_click"},   {0x10, 0x10, 0x00, "mouse_key_left_douclick"},
    {0x10, 0x08, 0x00, "mouse_key_right_douclick"}, {0x12, 0xFF, 0x01, "mouse_key_up_whell"},
    {0x12, 0xFF, 0xFF, "mouse_key_down_whell"},     {0x11, 0xFF, 0xFF, "mouse_key_left_whell"},
    {0x11, 0xFF, 0x01, "mouse_key_right_whell"},
};

constexpr KeyRow kResolutionRows[] = {{0x13, 0x01, 0x00, ""}, {0x13, 0x02, 0x00, ""}, {0x13, 0x03, 0x00, ""}};

// Code 1 holds one bit per key. The same triples stand in the recording table under KeyId::Power,
// KeyId::Sleep and KeyId::Wake.
constexpr KeyRow kSystemKeyRows[] = {
    {0x40, 0x01, 0x00, "keyboard_key_Power"},
    {0x40, 0x02, 0x00, "keyboard_key_Sleep"},
    {0x40, 0x04, 0x00, "keyboard_key_Wakeup"},
};

constexpr KeyRow kDeviceFunctionRows[] = {
    {0xA0, 0xAD, 0x00, ""}, {0xA0, 0x12, 0x00, ""}, {0xA0, 0x13, 0x00, ""}, {0xA0, 0x14, 0x00, ""},
    {0xA0, 0x15, 0x00, ""}, {0xA0, 0x10, 0x00, ""}, {0xA0, 0xB6, 0x00, ""}, {0xA0, 0x16, 0x00, ""},
};

// Rows of type 0x30 hold a 16-bit consumer usage with the low byte in code 1, so 0x83, 0x01 means
// usage 0x183, the same split vconsumer makes below. In the type 0x20 row code 1 is a mask of
// modifier bits and code 2 the key usage: 0x03 is 0x01 + 0x02, held together with usage 0x29.
constexpr KeyRow kSpecialKeyRows[] = {
    {0x30, 0x83, 0x01, "keyboard_key_Launch Media Select"},
    {0x30, 0xCD, 0x00, "media_play"},
    {0x30, 0xB6, 0x00, "keyboard_key_Media Prev Track"},
    {0x30, 0xB5, 0x00, "keyboard_key_Media Next Track"},
    {0x30, 0xE2, 0x00, "media_mute"},
    {0x30, 0xEA, 0x00, "keyboard_key_Volume Down"},
    {0x30, 0xE9, 0x00, "keyboard_key_Volume Up"},
    {0xA0, 0x03, 0x00, ""},
    {0x30, 0x23, 0x02, "keyboard_key_Browaer Home"},
    {0x30, 0x94, 0x01, "keyboard_key_Computer"},
    {0x30, 0x92, 0x01, "keyboard_key_Launch App2"},
    {0x20, 0x03, 0x29, ""},  // left Ctrl + left Shift + Escape
    {0x40, 0x01, 0x00, "keyboard_key_Power"},
    {0x40, 0x02, 0x00, "keyboard_key_Sleep"},
    {0xA0, 0xA9, 0x00, ""},
    {0xA0, 0xAA, 0x00, ""},
    {0xA0, 0xA8, 0x01, ""},
    {0xA0, 0xA8, 0x02, ""},
    {0xA0, 0xA8, 0x03, ""},
    {0xA0, 0xA7, 0x00, ""},
    {0xA0, 0xAB, 0x00, "power_viewing_key"},
    {0xA0, 0x0C, 0x00, ""},
    {0x30, 0x70, 0x00, ""},  // display brightness down
    {0x30, 0x6F, 0x00, ""},  // display brightness up
};

// Code 2 is not the row number: rows 0, 2 and 3 carry 1, 2 and 3. Row 1 has a different type and
// is the same triple that the keyboard table names keyboard_key_FN.
constexpr KeyRow kLongPressLayerRows[] = {
    {0xE1, 0x00, 0x01, ""}, {0xA0, 0x01, 0x00, ""}, {0xE1, 0x00, 0x02, ""}, {0xE1, 0x00, 0x03, ""}};
// Built like the long-press table, with row 1 again the odd one: it has type 0xE2 and both codes
// zero, so a search for 0, 0 finds this row.
constexpr KeyRow kCombinationLayerRows[] = {
    {0xE0, 0x00, 0x01, ""}, {0xE2, 0x00, 0x00, ""}, {0xE0, 0x00, 0x02, ""}, {0xE0, 0x00, 0x03, ""}};

// One row per key position of a full-size keyboard picture.
constexpr KeyRow key(uint8_t usage, std::string_view name)
{
    // A plain key leaves the modifier mask in code 1 empty and puts its keyboard usage in code 2.
    return KeyRow{0x20, 0x00, usage, name};
}
constexpr KeyRow modifier(uint8_t bit, std::string_view name)
{
    // A modifier pressed alone is the reverse: one mask bit and usage 0. The left-hand Ctrl,
    // Shift, Alt and Win take 0x01, 0x02, 0x04 and 0x08, the right-hand four follow in the same
    // order from 0x10 to 0x80.
    return KeyRow{0x20, bit, 0x00, name};
}
// Fills a position that has no key, so that later rows keep their numbers. Its codes are 0, 0, and
// a search for them from the start stops at row 16, the first filler.
constexpr KeyRow kNoKey{0x20, 0x00, 0x00, ""};

// The row number is the key's position, so rows must not be moved or removed. LCtrl in row 105 and
// FN in row 110 share the codes 0x01, 0x00 and differ only in type; a search by code from row 0
// stops at 105.
constexpr KeyRow kKeyboardKeyRows[] = {
    key(0x29, "keyboard_key_Esc"),  // 0
    key(0x3A, "keyboard_key_F1"),
    key(0x3B, "keyboard_key_F2"),
    key(0x3C, "keyboard_key_F3"),
    key(0x3D, "keyboard_key_F4"),
    key(0x3E, "keyboard_key_F5"),
    key(0x3F, "keyboard_key_F6"),
    key(0x40, "keyboard_key_F7"),
    key(0x41, "keyboard_key_F8"),
    key(0x42, "keyboard_key_F9"),
    key(0x43, "keyboard_key_F10"),  // 10
    key(0x44, "keyboard_key_F11"),
    key(0x45, "keyboard_key_F12"),
    key(0x46, "keyboard_key_Print Scr"),
    key(0x47, "keyboard_key_Scroll Lock"),
    key(0x48, "keyboard_key_Pause"),
    kNoKey,  // 16
    kNoKey,
    kNoKey,
    kNoKey,
    kNoKey,  // 20
    key(0x35, "keyboard_key_`"),
    key(0x1E, "keyboard_key_1"),
    key(0x1F, "keyboard_key_2"),
    key(0x20, "keyboard_key_3"),
    key(0x21, "keyboard_key_4"),
    key(0x22, "keyboard_key_5"),
    key(0x23, "keyboard_key_6"),
    key(0x24, "keyboard_key_7"),
    key(0x25, "keyboard_key_8"),
    key(0x26, "keyboard_key_9"),  // 30
    key(0x27, "keyboard_key_0"),
    key(0x2D, "keyboard_key_-"),
    key(0x2E, "keyboard_key_="),
    key(0x2A, "keyboard_key_BackSpace"),
    key(0x49, "keyboard_key_Insert"),
    key(0x4A, "keyboard_key_Home"),
    key(0x4B, "keyboard_key_Page Up"),
    key(0x49, "keyboard_key_Insert"),  // 38: same code as row 35, so row 35 is always found first
    key(0x54, "keyboard_key_Num /"),
    key(0x55, "keyboard_key_Num *"),  // 40
    key(0x56, "keyboard_key_Num -"),
    key(0x2B, "keyboard_key_Tab"),
    key(0x14, "keyboard_key_Q"),
    key(0x1A, "keyboard_key_W"),
    key(0x08, "keyboard_key_E"),
    key(0x15, "keyboard_key_R"),
    key(0x17, "keyboard_key_T"),
    key(0x1C, "keyboard_key_Y"),
    key(0x18, "keyboard_key_U"),
    key(0x0C, "keyboard_key_I"),  // 50
    key(0x12, "keyboard_key_O"),
    key(0x13, "keyboard_key_P"),
    key(0x2F, "keyboard_key_["),
    key(0x30, "keyboard_key_]"),
    key(0x31, "keyboard_key_xiegang"),
    key(0x4C, "keyboard_key_Delete"),
    key(0x4D, "keyboard_key_End"),
    key(0x4E, "keyboard_key_Page Down"),
    key(0x5F, "keyboard_key_Num 7"),
    key(0x60, "keyboard_key_Num 8"),  // 60
    key(0x61, "keyboard_key_Num 9"),
    key(0x57, "keyboard_key_Num +"),
    key(0x39, "keyboard_key_Caplk"),
    key(0x04, "keyboard_key_A"),
    key(0x16, "keyboard_key_S"),
    key(0x07, "keyboard_key_D"),
    key(0x09, "keyboard_key_F"),
    key(0x0A, "keyboard_key_G"),
    key(0x0B, "keyboard_key_H"),
    key(0x0D, "keyboard_key_J"),  // 70
    key(0x0E, "keyboard_key_K"),
    key(0x0F, "keyboard_key_L"),
    key(0x33, "keyboard_key_;"),
    key(0x34, "keyboard_key_'"),
    key(0x28, "keyboard_key_Enter"),
    key(0x5C, "keyboard_key_Num 4"),
    key(0x5D, "keyboard_key_Num 5"),
    key(0x5E, "keyboard_key_Num 6"),
    kNoKey,
    kNoKey,  // 80
    kNoKey,
    kNoKey,
    kNoKey,
    modifier(0x02, "keyboard_key_LShift"),
    key(0x1D, "keyboard_key_Z"),
    key(0x1B, "keyboard_key_X"),
    key(0x06, "keyboard_key_C"),
    key(0x19, "keyboard_key_V"),
    key(0x05, "keyboard_key_B"),
    key(0x11, "keyboard_key_N"),  // 90
    key(0x10, "keyboard_key_M"),
    key(0x36, "keyboard_key_<"),
    key(0x37, "keyboard_key_."),
    key(0x38, "keyboard_key_/"),
    modifier(0x20, "keyboard_key_RShift"),
    key(0x52, "keyboard_key_Up"),
    key(0x59, "keyboard_key_Num 1"),
    key(0x5A, "keyboard_key_Num 2"),
    key(0x5B, "keyboard_key_Num 3"),
    key(0x87, "keyboard_key_K56"),  // 100
    key(0x89, "keyboard_key_K14"),
    key(0x64, "keyboard_key_K45"),
    key(0x85, "keyboard_key_K107"),
    kNoKey,
    modifier(0x01, "keyboard_key_LCtrl"),
    modifier(0x08, "keyboard_key_LWin"),
    modifier(0x04, "keyboard_key_LAlt"),
    key(0x2C, "keyboard_key_Space"),
    modifier(0x40, "keyboard_key_RAlt"),
    KeyRow{0xA0, 0x01, 0x00, "keyboard_key_FN"},  // 110
    key(0x65, "keyboard_key_App"),
    modifier(0x10, "keyboard_key_RCtrl"),
    key(0x50, "keyboard_key_Left"),
    key(0x51, "keyboard_key_Down"),
    key(0x4F, "keyboard_key_Right"),
    key(0x62, "keyboard_key_Num 0"),
    key(0x63, "keyboard_key_Decimal"),
    key(0x58, "keyboard_key_Num Enter"),
    kNoKey,
    KeyRow{0xD0, 0xA2, 0x01, "keyboard_key_M1"},  // 120
    KeyRow{0xD0, 0xA2, 0x02, "keyboard_key_M2"},
    KeyRow{0xD0, 0xA2, 0x03, "keyboard_key_M3"},
    KeyRow{0xD0, 0xA2, 0x04, "keyboard_key_M4"},
    KeyRow{0xD0, 0xA2, 0x05, "keyboard_key_M5"},
    modifier(0x80, "keyboard_key_RWin"),  // 125
};
// Catches a lost or extra row at compile time; two rows that swapped places would still pass.
static_assert(std::size(kKeyboardKeyRows) == 126);
static_assert(std::size(kSpecialKeyRows) == 24);

}  // namespace

const KeyTable kMouseFunctionTable{"mouse_key_", kMouseFunctionRows};
const KeyTable kResolutionTable{"keyset_mousedpi_combo", kResolutionRows};
const KeyTable kSystemKeyTable{"keyset_system_combo", kSystemKeyRows};
const KeyTable kDeviceFunctionTable{"Fn_key_", kDeviceFunctionRows};
const KeyTable kSpecialKeyTable{"special_key_", kSpecialKeyRows};
const KeyTable kLongPressLayerTable{"long_VexLayer_check_", kLongPressLayerRows};
const KeyTable kCombinationLayerTable{"combination_VexLayer_check_", kCombinationLayerRows};
const KeyTable kKeyboardKeyTable{"keyboard_key_", kKeyboardKeyRows};

// Each text is a complete attribute with a trailing space, so another attribute can follow it
// directly. The index is the layer number in the file name.
const std::string_view kLongPressLayerImages[4] = {
    "file='keyset/VexLayer/keyset_ico/icon_Long_layer0.png' ",
    "file='keyset/VexLayer/keyset_ico/icon_Long_layer1.png' ",
    "file='keyset/VexLayer/keyset_ico/icon_Long_layer2.png' ",
    "file='keyset/VexLayer/keyset_ico/icon_Long_layer3.png' ",
};
const std::string_view kCombinationLayerImages[4] = {
    "file='keyset/VexLayer/keyset_ico/icon_Combination_layer0.png' ",
    "file='keyset/VexLayer/keyset_ico/icon_Combination_layer1.png' ",
    "file='keyset/VexLayer/keyset_ico/icon_Combination_layer2.png' ",
    "file='keyset/VexLayer/keyset_ico/icon_Combination_layer3.png' ",
};

// Returns the first matching row from fromRow on, or -1. A negative fromRow counts as 0, and one
// past the end gives -1 because the loop does not run. To reach a later row with the same codes,
// call again with the last result plus 1: in the keyboard table 0x00, 0x49 gives row 35, and a
// search from row 36 gives row 38. The type is not compared, so a caller to whom it matters must
// check the row it gets.
int findRow(const KeyTable& table, uint8_t code1, uint8_t code2, int fromRow)
{
    const int n = static_cast<int>(table.rows.size());
    for (int i = std::max(fromRow, 0); i < n; ++i) {
        const KeyRow& r = table.rows[static_cast<size_t>(i)];
        if (r.code1 == code1 && r.code2 == code2) return i;
    }
    return -1;
}

// Accepts the -1 of findRow and answers with no value, so the two can be chained without a test
// between them. The sign is tested before the cast, which would turn a negative row into a huge
// number.
std::optional<KeyAssignment> rowAssignment(const KeyTable& table, int row)
{
    if (row < 0 || static_cast<size_t>(row) >= table.rows.size()) return std::nullopt;
    return table.rows[static_cast<size_t>(row)].assignment();
}

// ---------------------------------------------------------------------------------------------
// Wheel and tilt

namespace {
// 127 is the largest count that leaves bit 7 free, which both the wheel and the tilt code use for
// the direction.
int clampCount(int count)
{
    return std::clamp(count, 0, 127);
}
// Wraps into 0..15 instead of clamping: 17 becomes 1. The added 16 is needed because % keeps the
// sign in C++, so -1 % 16 is -1 and only the later steps make it 15.
uint8_t nibble(int v)
{
    return static_cast<uint8_t>(((v % 16) + 16) % 16);
}
}  // namespace

// Delay goes to the high four bits and speed to the low four: delay 3 and speed 10 give 0x3A, from
// which scrollDelay and scrollSpeed read 3 and 10 again. Values outside 0..15 do not spill into
// the other half, but they come back wrapped.
uint8_t scrollDelaySpeed(int delay, int speed)
{
    return static_cast<uint8_t>((nibble(delay) << 4) | nibble(speed));
}
int scrollDelay(uint8_t code1)
{
    return code1 >> 4;
}
int scrollSpeed(uint8_t code1)
{
    return code1 & 0x0F;
}

// Steps down are a negative number in two's complement: 3 down give 256 - 3 = 253, or 0xFD, and 3
// up give 0x03. A count of 0 gives 0 for both directions, so the direction is lost there. The
// clamp keeps the results to 0..127 for up and 129..255 for down, so 0x80 is not produced.
uint8_t wheelCode2(int count, bool down)
{
    const int n = clampCount(count);
    if (down && n > 0) return static_cast<uint8_t>(256 - n);
    return static_cast<uint8_t>(n);
}

// Undoes wheelCode2: 0xFD has bit 7 set and 0x7D = 125 below it, so the count is 128 - 125 = 3,
// down. The byte 0x80, which wheelCode2 does not produce, reads as 128 steps down; encoding that
// again clamps it to 127 and gives 0x81.
WheelSteps wheelFromCode2(uint8_t code2)
{
    if (code2 & 0x80) return WheelSteps{128 - (code2 & 0x7F), true};
    return WheelSteps{code2, false};
}

// Keeps the count and the direction in separate bits, unlike wheelCode2: 3 in the second direction
// is 0x83, not 0xFD. A count of 0 therefore keeps its direction, as 0x80. The two formats must not
// be mixed, since wheelFromCode2 would read 0x83 as 125 steps down.
uint8_t tiltCode2(int count, bool secondDirection)
{
    return static_cast<uint8_t>(clampCount(count) | (secondDirection ? 0x80 : 0));
}
int tiltCount(uint8_t code2)
{
    return code2 & 0x7F;
}
bool tiltSecondDirection(uint8_t code2)
{
    return (code2 & 0x80) != 0;
}

// ---------------------------------------------------------------------------------------------
// Recording tables

namespace {

// The identifiers follow the Windows virtual-key codes, such as 0x41 for A, and the usages the USB
// HID keyboard numbers, such as 0x04 for A. Windows reports both Enter keys as 0x0D, so the keypad
// one is listed under KeyId::KeypadEnter to keep them apart.
constexpr VirtualKeyRow vkey(uint16_t id, uint8_t usage, std::string_view name)
{
    return VirtualKeyRow{id, 0x20, 0x00, usage, name};
}
constexpr VirtualKeyRow vmod(uint16_t id, uint8_t bit, std::string_view name)
{
    return VirtualKeyRow{id, 0x20, bit, 0x00, name};
}
// Splits the usage over both codes, low byte first: 0x223 becomes code 1 = 0x23 and code 2 = 0x02.
// The parameter is 16 bits wide because several usages exceed 0xFF.
constexpr VirtualKeyRow vconsumer(uint16_t id, uint16_t usage, std::string_view name)
{
    return VirtualKeyRow{id, 0x30, static_cast<uint8_t>(usage & 0xFF), static_cast<uint8_t>(usage >> 8), name};
}

// Rows 0 to 112 pair by index with kScanCodeRows, so a key that has a scan code must be added to
// both tables at the same place. Rows from 113 on have no scan-code partner, and vkToAssignment
// and scanCodeToAssignment cannot return them; they are reached through kVirtualKeyTable.
// Identifiers are not unique here: KeyId::Unnamed stands in rows 106 and 113, and KeyId::None in
// the last eight rows.
constexpr VirtualKeyRow kVirtualKeyRows[] = {
    vmod(0xA2, 0x01, "keyboard_key_LCtrl"),  // 0
    vmod(0xA0, 0x02, "keyboard_key_LShift"),
    vmod(0xA4, 0x04, "keyboard_key_LAlt"),
    vmod(0x5B, 0x08, "keyboard_key_LWin"),
    vmod(0xA3, 0x10, "keyboard_key_RCtrl"),
    vmod(0xA1, 0x20, "keyboard_key_RShift"),
    vmod(0xA5, 0x40, "keyboard_key_RAlt"),
    vmod(0x5C, 0x80, "keyboard_key_RWin"),
    vkey(0x41, 0x04, "keyboard_key_A"),  // 8
    vkey(0x42, 0x05, "keyboard_key_B"),
    vkey(0x43, 0x06, "keyboard_key_C"),  // 10
    vkey(0x44, 0x07, "keyboard_key_D"),
    vkey(0x45, 0x08, "keyboard_key_E"),
    vkey(0x46, 0x09, "keyboard_key_F"),
    vkey(0x47, 0x0A, "keyboard_key_G"),
    vkey(0x48, 0x0B, "keyboard_key_H"),
    vkey(0x49, 0x0C, "keyboard_key_I"),
    vkey(0x4A, 0x0D, "keyboard_key_J"),
    vkey(0x4B, 0x0E, "keyboard_key_K"),
    vkey(0x4C, 0x0F, "keyboard_key_L"),
    vkey(0x4D, 0x10, "keyboard_key_M"),  // 20
    vkey(0x4E, 0x11, "keyboard_key_N"),
    vkey(0x4F, 0x12, "keyboard_key_O"),
    vkey(0x50, 0x13, "keyboard_key_P"),
    vkey(0x51, 0x14, "keyboard_key_Q"),
    vkey(0x52, 0x15, "keyboard_key_R"),
    vkey(0x53, 0x16, "keyboard_key_S"),
    vkey(0x54, 0x17, "keyboard_key_T"),
    vkey(0x55, 0x18, "keyboard_key_U"),
    vkey(0x56, 0x19, "keyboard_key_V"),
    vkey(0x57, 0x1A, "keyboard_key_W"),  // 30
    vkey(0x58, 0x1B, "keyboard_key_X"),
    vkey(0x59, 0x1C, "keyboard_key_Y"),
    vkey(0x5A, 0x1D, "keyboard_key_Z"),
    vkey(0x31, 0x1E, "keyboard_key_1"),
    vkey(0x32, 0x1F, "keyboard_key_2"),
    vkey(0x33, 0x20, "keyboard_key_3"),
    vkey(0x34, 0x21, "keyboard_key_4"),
    vkey(0x35, 0x22, "keyboard_key_5"),
    vkey(0x36, 0x23, "keyboard_key_6"),
    vkey(0x37, 0x24, "keyboard_key_7"),  // 40
    vkey(0x38, 0x25, "keyboard_key_8"),
    vkey(0x39, 0x26, "keyboard_key_9"),
    vkey(0x30, 0x27, "keyboard_key_0"),
    vkey(0x0D, 0x28, "keyboard_key_Enter"),
    vkey(0x1B, 0x29, "keyboard_key_Esc"),
    vkey(0x08, 0x2A, "keyboard_key_BackSpace"),
    vkey(0x09, 0x2B, "keyboard_key_Tab"),
    vkey(0x20, 0x2C, "keyboard_key_Space"),
    vkey(0xBD, 0x2D, "keyboard_key_-"),
    vkey(0xBB, 0x2E, "keyboard_key_="),  // 50
    vkey(0xDB, 0x2F, "keyboard_key_["),
    vkey(0xDD, 0x30, "keyboard_key_]"),
    vkey(0xDC, 0x31, "keyboard_key_xiegang"),
    vkey(0xBA, 0x33, "keyboard_key_;"),
    vkey(0xDE, 0x34, "keyboard_key_'"),
    vkey(0xC0, 0x35, "keyboard_key_`"),
    vkey(0xBC, 0x36, "keyboard_key_<"),
    vkey(0xBE, 0x37, "keyboard_key_."),
    vkey(0xBF, 0x38, "keyboard_key_/"),
    vkey(0x14, 0x39, "keyboard_key_Caplk"),  // 60
    vkey(0x70, 0x3A, "keyboard_key_F1"),
    vkey(0x71, 0x3B, "keyboard_key_F2"),
    vkey(0x72, 0x3C, "keyboard_key_F3"),
    vkey(0x73, 0x3D, "keyboard_key_F4"),
    vkey(0x74, 0x3E, "keyboard_key_F5"),
    vkey(0x75, 0x3F, "keyboard_key_F6"),
    vkey(0x76, 0x40, "keyboard_key_F7"),
    vkey(0x77, 0x41, "keyboard_key_F8"),
    vkey(0x78, 0x42, "keyboard_key_F9"),
    vkey(0x79, 0x43, "keyboard_key_F10"),  // 70
    vkey(0x7A, 0x44, "keyboard_key_F11"),
    vkey(0x7B, 0x45, "keyboard_key_F12"),
    vkey(0x2C, 0x46, "keyboard_key_Print Scr"),
    vkey(0x91, 0x47, "keyboard_key_Scroll Lock"),
    vkey(0x13, 0x48, "keyboard_key_Pause"),
    vkey(0x2D, 0x49, "keyboard_key_Insert"),
    vkey(0x24, 0x4A, "keyboard_key_Home"),
    vkey(0x21, 0x4B, "keyboard_key_Page Up"),
    vkey(0x2E, 0x4C, "keyboard_key_Delete"),
    vkey(0x23, 0x4D, "keyboard_key_End"),  // 80
    vkey(0x22, 0x4E, "keyboard_key_Page Down"),
    vkey(0x27, 0x4F, "keyboard_key_Right"),
    vkey(0x25, 0x50, "keyboard_key_Left"),
    vkey(0x28, 0x51, "keyboard_key_Down"),
    vkey(0x26, 0x52, "keyboard_key_Up"),
    vkey(0x90, 0x53, "keyboard_key_Num Lock"),
    vkey(0x6F, 0x54, "keyboard_key_Num /"),
    vkey(0x6A, 0x55, "keyboard_key_Num *"),
    vkey(0x6D, 0x56, "keyboard_key_Num -"),
    vkey(0x6B, 0x57, "keyboard_key_Num +"),  // 90
    vkey(KeyId::KeypadEnter, 0x58, "keyboard_key_Num Enter"),
    vkey(0x61, 0x59, "keyboard_key_Num 1"),
    vkey(0x62, 0x5A, "keyboard_key_Num 2"),
    vkey(0x63, 0x5B, "keyboard_key_Num 3"),
    vkey(0x64, 0x5C, "keyboard_key_Num 4"),
    vkey(0x65, 0x5D, "keyboard_key_Num 5"),
    vkey(0x66, 0x5E, "keyboard_key_Num 6"),
    vkey(0x67, 0x5F, "keyboard_key_Num 7"),
    vkey(0x68, 0x60, "keyboard_key_Num 8"),
    vkey(0x69, 0x61, "keyboard_key_Num 9"),  // 100
    vkey(0x60, 0x62, "keyboard_key_Num 0"),
    vkey(0x6E, 0x63, "keyboard_key_Decimal"),
    vkey(0x5D, 0x65, "keyboard_key_App"),
    vkey(0xE2, 0x64, "keyboard_key_K45"),            // ISO key beside left Shift
    vkey(0xC1, 0x87, "keyboard_key_K56"),            // JIS Ro / ABNT slash
    vkey(KeyId::Unnamed, 0x89, "keyboard_key_K14"),  // JIS Yen
    vkey(0xC2, 0x85, "keyboard_key_K107"),           // ABNT keypad separator
    vkey(0x1D, 0x8B, "keyboard_key_K131"),           // Muhenkan
    vkey(0x1C, 0x8A, "keyboard_key_K132"),           // Henkan
    vkey(0xF2, 0x88, "keyboard_key_K133"),           // 110: Katakana/Hiragana
    vkey(0x19, 0x91, "keyboard_key_K150"),           // Hanja
    vkey(0x15, 0x90, "keyboard_key_K151"),           // Hangul
    vkey(KeyId::Unnamed, 0x32, "keyboard_key_K42"),  // ISO key beside Enter
    vconsumer(0xB7, 0x192, "keyboard_key_Launch App2"),
    vconsumer(0xAC, 0x223, "keyboard_key_Browaer Home"),
    vconsumer(0xB3, 0x0CD, "media_play"),
    vconsumer(0xAA, 0x221, "keyboard_key_Browser Search"),
    vconsumer(0xB4, 0x18A, "keyboard_key_Launch Mail"),
    vconsumer(0xAF, 0x0E9, "keyboard_key_Volume Up"),
    vconsumer(0xAD, 0x0E2, "media_mute"),  // 120
    vconsumer(0xB2, 0x0B7, "keyboard_key_Media Stop"),
    vconsumer(0xAE, 0x0EA, "keyboard_key_Volume Down"),
    vconsumer(0xAB, 0x22A, "keyboard_key_Browser Favorites"),
    vconsumer(0xA7, 0x225, "keyboard_key_Browser ForWard"),
    vconsumer(0xA6, 0x224, "keyboard_key_Browser Back"),
    vconsumer(0xB1, 0x0B6, "keyboard_key_Media Prev Track"),
    vconsumer(0xB0, 0x0B5, "keyboard_key_Media Next Track"),
    vconsumer(0xB6, 0x194, "keyboard_key_Computer"),
    vconsumer(0xA8, 0x227, "keyboard_key_Browser Refresh"),
    vconsumer(0xA9, 0x226, "wed_stop"),  // 130
    vconsumer(0xB5, 0x183, "keyboard_key_Launch Media Select"),
    VirtualKeyRow{KeyId::Power, 0x40, 0x01, 0x00, "keyboard_key_Power"},
    VirtualKeyRow{KeyId::Sleep, 0x40, 0x02, 0x00, "keyboard_key_Sleep"},
    VirtualKeyRow{KeyId::Wake, 0x40, 0x04, 0x00, "keyboard_key_Wakeup"},
    VirtualKeyRow{KeyId::None, 0xD0, 0xA2, 0x01, "keyboard_key_M1"},
    VirtualKeyRow{KeyId::None, 0xD0, 0xA2, 0x02, "keyboard_key_M2"},
    VirtualKeyRow{KeyId::None, 0xD0, 0xA2, 0x03, "keyboard_key_M3"},
    VirtualKeyRow{KeyId::None, 0xD0, 0xA2, 0x04, "keyboard_key_M4"},
    VirtualKeyRow{KeyId::None, 0xD0, 0xA2, 0x05, "keyboard_key_M5"},
    VirtualKeyRow{KeyId::None, 0xA0, 0x01, 0x00, "keyboard_key_FN"},  // 140
    VirtualKeyRow{KeyId::None, 0xA0, 0x1B, 0x00, "keyboard_key_GM"},
    VirtualKeyRow{KeyId::None, 0xA0, 0xAB, 0x00, "power_viewing_key"},
};
static_assert(std::size(kVirtualKeyRows) == 143);

// Set 1 make codes; extended keys are those sent with the 0xE0 prefix. Num Lock and Pause share
// scan code 0x45 and are told apart by the flag, as keyboard hooks report them (Num Lock flagged).
constexpr ScanCodeRow kScanCodeRows[] = {
    {0xA2, 0x1D, 0},                // 0 LCtrl
    {0xA0, 0x2A, 0},                // 1 LShift
    {0xA4, 0x38, 0},                // 2 LAlt
    {0x5B, 0x5B, 1},                // 3 LWin
    {0xA3, 0x1D, 1},                // 4 RCtrl
    {0xA1, 0x36, 0},                // 5 RShift
    {0xA5, 0x38, 1},                // 6 RAlt
    {0x5C, 0x5C, 1},                // 7 RWin
    {0x41, 0x1E, 0},                // 8 A
    {0x42, 0x30, 0},                // 9 B
    {0x43, 0x2E, 0},                // 10 C
    {0x44, 0x20, 0},                // 11 D
    {0x45, 0x12, 0},                // 12 E
    {0x46, 0x21, 0},                // 13 F
    {0x47, 0x22, 0},                // 14 G
    {0x48, 0x23, 0},                // 15 H
    {0x49, 0x17, 0},                // 16 I
    {0x4A, 0x24, 0},                // 17 J
    {0x4B, 0x25, 0},                // 18 K
    {0x4C, 0x26, 0},                // 19 L
    {0x4D, 0x32, 0},                // 20 M
    {0x4E, 0x31, 0},                // 21 N
    {0x4F, 0x18, 0},                // 22 O
    {0x50, 0x19, 0},                // 23 P
    {0x51, 0x10, 0},                // 24 Q
    {0x52, 0x13, 0},                // 25 R
    {0x53, 0x1F, 0},                // 26 S
    {0x54, 0x14, 0},                // 27 T
    {0x55, 0x16, 0},                // 28 U
    {0x56, 0x2F, 0},                // 29 V
    {0x57, 0x11, 0},                // 30 W
    {0x58, 0x2D, 0},                // 31 X
    {0x59, 0x15, 0},                // 32 Y
    {0x5A, 0x2C, 0},                // 33 Z
    {0x31, 0x02, 0},                // 34 1
    {0x32, 0x03, 0},                // 35 2
    {0x33, 0x04, 0},                // 36 3
    {0x34, 0x05, 0},                // 37 4
    {0x35, 0x06, 0},                // 38 5
    {0x36, 0x07, 0},                // 39 6
    {0x37, 0x08, 0},                // 40 7
    {0x38, 0x09, 0},                // 41 8
    {0x39, 0x0A, 0},                // 42 9
    {0x30, 0x0B, 0},                // 43 0
    {0x0D, 0x1C, 0},                // 44 Enter
    {0x1B, 0x01, 0},                // 45 Esc
    {0x08, 0x0E, 0},                // 46 BackSpace
    {0x09, 0x0F, 0},                // 47 Tab
    {0x20, 0x39, 0},                // 48 Space
    {0xBD, 0x0C, 0},                // 49 -
    {0xBB, 0x0D, 0},                // 50 =
    {0xDB, 0x1A, 0},                // 51 [
    {0xDD, 0x1B, 0},                // 52 ]
    {0xDC, 0x2B, 0},                // 53 xiegang
    {0xBA, 0x27, 0},                // 54 ;
    {0xDE, 0x28, 0},                // 55 '
    {0xC0, 0x29, 0},                // 56 `
    {0xBC, 0x33, 0},                // 57 <
    {0xBE, 0x34, 0},                // 58 .
    {0xBF, 0x35, 0},                // 59 /
    {0x14, 0x3A, 0},                // 60 Caplk
    {0x70, 0x3B, 0},                // 61 F1
    {0x71, 0x3C, 0},                // 62 F2
    {0x72, 0x3D, 0},                // 63 F3
    {0x73, 0x3E, 0},                // 64 F4
    {0x74, 0x3F, 0},                // 65 F5
    {0x75, 0x40, 0},                // 66 F6
    {0x76, 0x41, 0},                // 67 F7
    {0x77, 0x42, 0},                // 68 F8
    {0x78, 0x43, 0},                // 69 F9
    {0x79, 0x44, 0},                // 70 F10
    {0x7A, 0x57, 0},                // 71 F11
    {0x7B, 0x58, 0},                // 72 F12
    {0x2C, 0x37, 1},                // 73 Print Scr
    {0x91, 0x46, 0},                // 74 Scroll Lock
    {0x13, 0x45, 0},                // 75 Pause
    {0x2D, 0x52, 1},                // 76 Insert
    {0x24, 0x47, 1},                // 77 Home
    {0x21, 0x49, 1},                // 78 Page Up
    {0x2E, 0x53, 1},                // 79 Delete
    {0x23, 0x4F, 1},                // 80 End
    {0x22, 0x51, 1},                // 81 Page Down
    {0x27, 0x4D, 1},                // 82 Right
    {0x25, 0x4B, 1},                // 83 Left
    {0x28, 0x50, 1},                // 84 Down
    {0x26, 0x48, 1},                // 85 Up
    {0x90, 0x45, 1},                // 86 Num Lock
    {0x6F, 0x35, 1},                // 87 Num /
    {0x6A, 0x37, 0},                // 88 Num *
    {0x6D, 0x4A, 0},                // 89 Num -
    {0x6B, 0x4E, 0},                // 90 Num +
    {KeyId::KeypadEnter, 0x1C, 1},  // 91 Num Enter
    {0x61, 0x4F, 0},                // 92 Num 1
    {0x62, 0x50, 0},                // 93 Num 2
    {0x63, 0x51, 0},                // 94 Num 3
    {0x64, 0x4B, 0},                // 95 Num 4
    {0x65, 0x4C, 0},                // 96 Num 5
    {0x66, 0x4D, 0},                // 97 Num 6
    {0x67, 0x47, 0},                // 98 Num 7
    {0x68, 0x48, 0},                // 99 Num 8
    {0x69, 0x49, 0},                // 100 Num 9
    {0x60, 0x52, 0},                // 101 Num 0
    {0x6E, 0x53, 0},                // 102 Decimal
    {0x5D, 0x5D, 1},                // 103 App
    {0xE2, 0x56, 0},                // 104 K45
    {0xC1, 0x73, 0},                // 105 K56
    {KeyId::Unnamed, 0x7D, 0},      // 106 K14
    {0xC2, 0x7E, 0},                // 107 K107
    {0x1D, 0x7B, 0},                // 108 K131
    {0x1C, 0x79, 0},                // 109 K132
    {0xF2, 0x70, 0},                // 110 K133
    {0x19, 0xF1, 0},                // 111 K150
    {0x15, 0xF2, 0},                // 112 K151
};
static_assert(std::size(kScanCodeRows) == 113);

// Runs at compile time and compares the identifiers pair by pair. The loop is bounded by the
// scan-code table, the shorter one with 113 rows against 143, so the index also stays inside
// kVirtualKeyRows. A wrong scan code or usage is not noticed, as only identifiers are compared.
constexpr bool scanRowsBelongToKeyRows()
{
    for (size_t i = 0; i < std::size(kScanCodeRows); ++i)
        if (kScanCodeRows[i].keyId != kVirtualKeyRows[i].keyId) return false;
    return true;
}
static_assert(scanRowsBelongToKeyRows(), "scan-code row i must carry the key identifier of virtual-key row i");

// evdev key code -> set 1 scan code. Codes 1..88 of the standard keys are the set 1 make codes
// themselves; the others are listed by name.
struct EvdevScan {
    uint16_t evdev;
    uint8_t scanCode;
    // Separates keys that share a scan code: 28 and 96, the two Enter keys, both give 0x1C, with 0
    // and 1 in this field.
    uint8_t extended;
};
// Each pair of scan code and flag here also occurs in kScanCodeRows, which evdevToAssignment needs
// for its second lookup. No assertion checks that: with a new row whose pair is missing there,
// evdevToScanCode would succeed and evdevToAssignment return nothing.
constexpr EvdevScan kEvdevScanRows[] = {
    {1, 0x01, 0},  // KEY_ESC
    {2, 0x02, 0},   {3, 0x03, 0},  {4, 0x04, 0},  {5, 0x05, 0},  {6, 0x06, 0},
    {7, 0x07, 0},   {8, 0x08, 0},  {9, 0x09, 0},  {10, 0x0A, 0}, {11, 0x0B, 0},  // KEY_1..KEY_0
    {12, 0x0C, 0},                                                               // KEY_MINUS
    {13, 0x0D, 0},                                                               // KEY_EQUAL
    {14, 0x0E, 0},                                                               // KEY_BACKSPACE
    {15, 0x0F, 0},                                                               // KEY_TAB
    {16, 0x10, 0},  {17, 0x11, 0}, {18, 0x12, 0}, {19, 0x13, 0}, {20, 0x14, 0},
    {21, 0x15, 0},  {22, 0x16, 0}, {23, 0x17, 0}, {24, 0x18, 0}, {25, 0x19, 0},  // KEY_Q..KEY_P
    {26, 0x1A, 0},                                                               // KEY_LEFTBRACE
    {27, 0x1B, 0},                                                               // KEY_RIGHTBRACE
    {28, 0x1C, 0},                                                               // KEY_ENTER
    {29, 0x1D, 0},                                                               // KEY_LEFTCTRL
    {30, 0x1E, 0},  {31, 0x1F, 0}, {32, 0x20, 0}, {33, 0x21, 0}, {34, 0x22, 0},
    {35, 0x23, 0},  {36, 0x24, 0}, {37, 0x25, 0}, {38, 0x26, 0},  // KEY_A..KEY_L
    {39, 0x27, 0},                                                // KEY_SEMICOLON
    {40, 0x28, 0},                                                // KEY_APOSTROPHE
    {41, 0x29, 0},                                                // KEY_GRAVE
    {42, 0x2A, 0},                                                // KEY_LEFTSHIFT
    {43, 0x2B, 0},                                                // KEY_BACKSLASH
    {44, 0x2C, 0},  {45, 0x2D, 0}, {46, 0x2E, 0}, {47, 0x2F, 0}, {48, 0x30, 0},
    {49, 0x31, 0},  {50, 0x32, 0},  // KEY_Z..KEY_M
    {51, 0x33, 0},                  // KEY_COMMA
    {52, 0x34, 0},                  // KEY_DOT
    {53, 0x35, 0},                  // KEY_SLASH
    {54, 0x36, 0},                  // KEY_RIGHTSHIFT
    {55, 0x37, 0},                  // KEY_KPASTERISK
    {56, 0x38, 0},                  // KEY_LEFTALT
    {57, 0x39, 0},                  // KEY_SPACE
    {58, 0x3A, 0},                  // KEY_CAPSLOCK
    {59, 0x3B, 0},  {60, 0x3C, 0}, {61, 0x3D, 0}, {62, 0x3E, 0}, {63, 0x3F, 0},
    {64, 0x40, 0},  {65, 0x41, 0}, {66, 0x42, 0}, {67, 0x43, 0}, {68, 0x44, 0},  // KEY_F1..KEY_F10
    {69, 0x45, 1},                                                               // KEY_NUMLOCK (flagged, see above)
    {70, 0x46, 0},                                                               // KEY_SCROLLLOCK
    {71, 0x47, 0},  {72, 0x48, 0}, {73, 0x49, 0},                                // KEY_KP7..KEY_KP9
    {74, 0x4A, 0},                                                               // KEY_KPMINUS
    {75, 0x4B, 0},  {76, 0x4C, 0}, {77, 0x4D, 0},                                // KEY_KP4..KEY_KP6
    {78, 0x4E, 0},                                                               // KEY_KPPLUS
    {79, 0x4F, 0},  {80, 0x50, 0}, {81, 0x51, 0},                                // KEY_KP1..KEY_KP3
    {82, 0x52, 0},                                                               // KEY_KP0
    {83, 0x53, 0},                                                               // KEY_KPDOT
    {86, 0x56, 0},                                                               // KEY_102ND
    {87, 0x57, 0},                                                               // KEY_F11
    {88, 0x58, 0},                                                               // KEY_F12
    {89, 0x73, 0},                                                               // KEY_RO
    {92, 0x79, 0},                                                               // KEY_HENKAN
    {93, 0x70, 0},                                                               // KEY_KATAKANAHIRAGANA
    {94, 0x7B, 0},                                                               // KEY_MUHENKAN
    {96, 0x1C, 1},                                                               // KEY_KPENTER
    {97, 0x1D, 1},                                                               // KEY_RIGHTCTRL
    {98, 0x35, 1},                                                               // KEY_KPSLASH
    {99, 0x37, 1},                                                               // KEY_SYSRQ (Print Screen)
    {100, 0x38, 1},                                                              // KEY_RIGHTALT
    {102, 0x47, 1},                                                              // KEY_HOME
    {103, 0x48, 1},                                                              // KEY_UP
    {104, 0x49, 1},                                                              // KEY_PAGEUP
    {105, 0x4B, 1},                                                              // KEY_LEFT
    {106, 0x4D, 1},                                                              // KEY_RIGHT
    {107, 0x4F, 1},                                                              // KEY_END
    {108, 0x50, 1},                                                              // KEY_DOWN
    {109, 0x51, 1},                                                              // KEY_PAGEDOWN
    {110, 0x52, 1},                                                              // KEY_INSERT
    {111, 0x53, 1},                                                              // KEY_DELETE
    {119, 0x45, 0},                                                              // KEY_PAUSE
    {121, 0x7E, 0},                                                              // KEY_KPCOMMA
    {122, 0xF2, 0},                                                              // KEY_HANGEUL
    {123, 0xF1, 0},                                                              // KEY_HANJA
    {124, 0x7D, 0},                                                              // KEY_YEN
    {125, 0x5B, 1},                                                              // KEY_LEFTMETA
    {126, 0x5C, 1},                                                              // KEY_RIGHTMETA
    {127, 0x5D, 1},                                                              // KEY_COMPOSE (menu key)
};

// For buttons and wheel the first column is a Windows mouse message number; 0x0201 is left button
// down. Button rows come in pairs, press first with bit 7 set in code 2, then release without it,
// and x11ButtonToMouseRow relies on that order. The first column does not identify a row by
// itself: 0x020B stands for the forward button in row 6 and the back button in row 8, and the
// movement rows use 4 and 5 twice each.
constexpr MouseEventRow kMouseEventRows[] = {
    {0x0201, 0x10, 0x01, 0x81, "mouse_key_left"},     {0x0202, 0x10, 0x01, 0x01, "mouse_key_left"},
    {0x0204, 0x10, 0x02, 0x81, "mouse_key_right"},    {0x0205, 0x10, 0x02, 0x01, "mouse_key_right"},
    {0x0207, 0x10, 0x04, 0x81, "mouse_key_middle"},   {0x0208, 0x10, 0x04, 0x01, "mouse_key_middle"},
    {0x020B, 0x10, 0x10, 0x81, "mouse_key_forward"},  {0x020C, 0x10, 0x10, 0x01, "mouse_key_forward"},
    {0x020B, 0x10, 0x08, 0x81, "mouse_key_back"},     {0x020C, 0x10, 0x08, 0x01, "mouse_key_back"},
    {4, 0x15, 0x00, 0x84, "mouse_move_to_left_text"}, {4, 0x15, 0x00, 0x04, "mouse_move_to_right_text"},
    {5, 0x15, 0x00, 0x85, "mouse_move_to_up_text"},   {5, 0x15, 0x00, 0x05, "mouse_move_to_down_text"},
    {0x020A, 0x12, 0x00, 0x00, "mouse_cursor_text"},
};
// Checks the count only. kX11ButtonRows and MouseRows::Wheel refer to rows by number, so they must
// be adjusted by hand when rows move.
static_assert(std::size(kMouseEventRows) == 15);

// X11 pointer buttons with a row of their own: the press row; the release row follows it.
struct X11ButtonRow {
    unsigned button;
    int pressRow;
};
// X11 counts middle as 2 and right as 3, while the event table lists right before middle, hence
// the crossed row numbers. Buttons 4 and 5 are left out because x11ButtonToMouseRow handles them
// first as wheel steps; 6 and 7 are not listed and so give no row.
constexpr X11ButtonRow kX11ButtonRows[] = {
    {1, 0},  // left
    {2, 4},  // middle
    {3, 2},  // right
    {8, 8},  // back (first extra button)
    {9, 6},  // forward (second extra button)
};

// Turns a row number shared by both key tables into the result. Only negative rows are refused; a
// caller must pass a number below 143, which the indexes of kScanCodeRows, at most 112, satisfy.
std::optional<KeyMatch> matchRow(int row)
{
    if (row < 0) return std::nullopt;
    const VirtualKeyRow& r = kVirtualKeyRows[static_cast<size_t>(row)];
    return KeyMatch{row, r.assignment(), r.nameKey};
}

}  // namespace

const std::span<const VirtualKeyRow> kVirtualKeyTable{kVirtualKeyRows};
const std::span<const ScanCodeRow> kScanCodeTable{kScanCodeRows};
const std::span<const MouseEventRow> kMouseEventTable{kMouseEventRows};

// Finds the row by identifier and extended flag in the scan-code table, then takes the assignment
// from the same row of the virtual-key table. The flag must fit: 0x0D without it gives row 44,
// Enter with usage 0x28, but 0x0D with it gives nothing, because the keypad Enter has its own
// identifier. Keys without a scan-code row, such as the media keys, are not found.
std::optional<KeyMatch> vkToAssignment(uint16_t keyId, bool extended)
{
    const uint8_t ext = extended ? 1 : 0;
    for (size_t i = 0; i < std::size(kScanCodeRows); ++i)
        if (kScanCodeRows[i].keyId == keyId && kScanCodeRows[i].extended == ext) return matchRow(static_cast<int>(i));
    return std::nullopt;
}

// The flag decides between keys that share a code: 0x1D gives row 0, LCtrl, without it and row 4,
// RCtrl, with it. For 0x45 it picks row 86, Num Lock, when set and row 75, Pause, when clear, so a
// caller must pass the flag in the form the table uses.
std::optional<KeyMatch> scanCodeToAssignment(uint8_t scanCode, bool extended)
{
    const uint8_t ext = extended ? 1 : 0;
    for (size_t i = 0; i < std::size(kScanCodeRows); ++i)
        if (kScanCodeRows[i].scanCode == scanCode && kScanCodeRows[i].extended == ext)
            return matchRow(static_cast<int>(i));
    return std::nullopt;
}

// A code that is not listed gives no value, for example 84, which lies in the gap between 83 and
// 86.
std::optional<ScanCode> evdevToScanCode(unsigned evdevCode)
{
    for (const EvdevScan& e : kEvdevScanRows)
        if (e.evdev == evdevCode) return ScanCode{e.scanCode, e.extended != 0};
    return std::nullopt;
}

// Chains two lookups, and either may come back empty. Code 96, the keypad Enter, becomes scan code
// 0x1C with the flag set, which is row 91, and that row yields type 0x20 with codes 0x00 and 0x58.
std::optional<KeyMatch> evdevToAssignment(unsigned evdevCode)
{
    auto sc = evdevToScanCode(evdevCode);
    if (!sc) return std::nullopt;
    return scanCodeToAssignment(sc->scanCode, sc->extended);
}

// Returns a row of kMouseEventRows: button 8 gives row 8 when pressed and row 9 when released. An
// unlisted button gives no value.
std::optional<int> x11ButtonToMouseRow(unsigned button, bool pressed)
{
    if (button == 4 || button == 5) {
        // X11 sends a press and a release for each wheel step, so the release is dropped;
        // otherwise one step would count twice. The row is the same for both directions, and
        // x11WheelDirection supplies the direction.
        if (!pressed) return std::nullopt;
        return MouseRows::Wheel;
    }
    for (const X11ButtonRow& b : kX11ButtonRows)
        if (b.button == button) return pressed ? b.pressRow : b.pressRow + 1;
    return std::nullopt;
}

// Button 4 is a step up and 5 a step down. 0 means the button is not one of these two, so a caller
// can also use the result as a test.
int x11WheelDirection(unsigned button)
{
    if (button == 4) return 1;
    if (button == 5) return -1;
    return 0;
}
