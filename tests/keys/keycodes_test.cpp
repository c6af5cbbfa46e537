/*
 * Checks the key assignment tables and the small codecs around them, without any device. An
 * assignment is three bytes, a type and two codes, and the tests follow it from packed integer to
 * table row and back, then from recorded Linux and X11 input to the same three bytes. Expected
 * rows are written as fixed indexes, so inserting or reordering a table row breaks cases here even
 * when the lookup code is unchanged. Several cases deliberately use codes that occur in more than
 * one row, because the row search compares codes without the type.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "keys/keycodes.h"

namespace {

// Prints type and codes as "20 03 29", which makes failures readable. The leading member of
// KeyAssignment is not printed, so comparisons through this helper ignore it. The text needs nine
// bytes with its terminator and fits the buffer.
std::string bytes(const KeyAssignment& a)
{
    char s[16];
    std::snprintf(s, sizeof s, "%02X %02X %02X", a.type, a.code1, a.code2);
    return s;
}

}  // namespace

// The type sits in bits 16 to 23, code1 in bits 8 to 15 and code2 in the low byte: 0x20, 0x03,
// 0x29 pack to 0x200329. Decoding drops the top byte, so 0x7F123456 gives 12 34 56 and a negative
// input such as -1 is still decoded, to FF FF FF.
TEST(AssignmentInt, EncodesTypeAndCodesAndIgnoresHighBits)
{
    EXPECT_EQ(encodeAssignmentInt(0x20, 0x03, 0x29), 0x200329u);
    EXPECT_EQ(bytes(decodeAssignmentInt(0x200329)), "20 03 29");
    EXPECT_EQ(bytes(decodeAssignmentInt(0x7F123456)), "12 34 56");
    EXPECT_EQ(bytes(decodeAssignmentInt(-1)), "FF FF FF");
    for (uint32_t v : {0u, 0x100000u, 0xA0A801u, 0xFFFFFFu})
        EXPECT_EQ(encodeAssignmentInt(decodeAssignmentInt(v).type, decodeAssignmentInt(v).code1,
                                      decodeAssignmentInt(v).code2),
                  v);
}

TEST(KeyTables, HaveTheirSizesAndOptionPrefixes)
{
    struct Case {
        const KeyTable* table;
        size_t rows;
        const char* prefix;
    } cases[] = {
        {&kMouseFunctionTable, 9, "mouse_key_"},
        {&kResolutionTable, 3, "keyset_mousedpi_combo"},
        {&kSystemKeyTable, 3, "keyset_system_combo"},
        {&kDeviceFunctionTable, 8, "Fn_key_"},
        {&kSpecialKeyTable, 24, "special_key_"},
        {&kLongPressLayerTable, 4, "long_VexLayer_check_"},
        {&kCombinationLayerTable, 4, "combination_VexLayer_check_"},
        {&kKeyboardKeyTable, 126, "keyboard_key_"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.table->rows.size(), c.rows) << c.prefix;
        EXPECT_EQ(c.table->optionPrefix, c.prefix);
    }
    EXPECT_EQ(kVirtualKeyTable.size(), 143u);
    EXPECT_EQ(kScanCodeTable.size(), 113u);
    EXPECT_EQ(kMouseEventTable.size(), 15u);
}

// The search returns the first matching row at or after the start row, and the result is an index
// into the whole table, not an offset from the start. The start row is what tells twins apart: FF
// 01 is wheel up in row 5 and a tilt in row 8, so a caller that wants the tilt must start at the
// tilt rows. A negative start counts as 0, and a start past the end finds nothing.
TEST(KeyTables, FindRowMatchesCodesFromTheGivenRow)
{
    struct Case {
        const char* what;
        const KeyTable* table;
        uint8_t code1, code2;
        int from;
        int row;
    } cases[] = {
        {"Escape", &kKeyboardKeyTable, 0x00, 0x29, 0, 0},
        {"Insert is row 35, never its twin 38", &kKeyboardKeyTable, 0x00, 0x49, 0, 35},
        {"Num Lock has no keyboard row", &kKeyboardKeyTable, 0x00, 0x53, 0, -1},
        {"left Shift", &kKeyboardKeyTable, 0x02, 0x00, 0, 84},
        {"right Windows", &kKeyboardKeyTable, 0x80, 0x00, 0, 125},
        {"Fn", &kKeyboardKeyTable, 0x01, 0x00, 0, 105},  // codes only: 01 00 is left Ctrl first
        {"M3", &kKeyboardKeyTable, 0xA2, 0x03, 0, 122},
        {"Ctrl+Shift+Esc is not a keyboard row", &kKeyboardKeyTable, 0x03, 0x29, 0, -1},
        {"Ctrl+Shift+Esc is special row 11", &kSpecialKeyTable, 0x03, 0x29, 0, 11},
        {"brightness up is special row 23", &kSpecialKeyTable, 0x6F, 0x00, 0, 23},
        {"power from the system rows", &kSpecialKeyTable, 0x01, 0x00, KeyRows::SpecialSystemFirst, 12},
        {"device function A8 02", &kSpecialKeyTable, 0xA8, 0x02, KeyRows::SpecialDeviceFunctionFirst, 17},
        {"device function 03 is below row 14", &kSpecialKeyTable, 0x03, 0x00, KeyRows::SpecialDeviceFunctionFirst, -1},
        {"wheel up", &kMouseFunctionTable, 0xFF, 0x01, 0, 5},
        {"wheel down", &kMouseFunctionTable, 0xFF, 0xFF, 0, 6},
        {"tilt left among tilt rows", &kMouseFunctionTable, 0xFF, 0xFF, KeyRows::MouseTiltFirst, 7},
        {"tilt right among tilt rows", &kMouseFunctionTable, 0xFF, 0x01, KeyRows::MouseTiltFirst, 8},
        {"forward double click", &kMouseFunctionTable, 0x10, 0x00, 0, 3},
        {"resolution cycle", &kResolutionTable, 0x03, 0x00, 0, 2},
        {"wake up", &kSystemKeyTable, 0x04, 0x00, 0, 2},
        {"device function B6", &kDeviceFunctionTable, 0xB6, 0x00, 0, 6},
        {"long-press layer 2", &kLongPressLayerTable, 0x00, 0x02, 0, 2},
        {"shared layer key", &kCombinationLayerTable, 0x00, 0x00, 0, 1},
        {"start beyond the table", &kMouseFunctionTable, 0x01, 0x00, 99, -1},
        {"negative start searches from 0", &kMouseFunctionTable, 0x01, 0x00, -4, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(findRow(*c.table, c.code1, c.code2, c.from), c.row) << c.what;
}

// Rows 105 and 110 of the keyboard table share the codes 01 00 and differ only in type, 20 against
// A0, so going from row to assignment keeps what a search by codes loses. The keyboard table has
// 126 rows, which makes 126 the first index past its end; that and -1 must give no value.
TEST(KeyTables, RowAssignmentGivesTheRowOrNothing)
{
    struct Case {
        const KeyTable* table;
        int row;
        const char* expected;  // nullptr: no row
    } cases[] = {
        {&kKeyboardKeyTable, 110, "A0 01 00"},  {&kKeyboardKeyTable, 120, "D0 A2 01"},
        {&kKeyboardKeyTable, 16, "20 00 00"},   {&kKeyboardKeyTable, 105, "20 01 00"},
        {&kSpecialKeyTable, 0, "30 83 01"},     {&kSpecialKeyTable, 22, "30 70 00"},
        {&kMouseFunctionTable, 7, "11 FF FF"},  {&kLongPressLayerTable, 1, "A0 01 00"},
        {&kDeviceFunctionTable, 0, "A0 AD 00"}, {&kKeyboardKeyTable, 126, nullptr},
        {&kSpecialKeyTable, -1, nullptr},
    };
    for (const auto& c : cases) {
        auto a = rowAssignment(*c.table, c.row);
        if (!c.expected) {
            EXPECT_FALSE(a.has_value()) << c.row;
            continue;
        }
        ASSERT_TRUE(a.has_value()) << c.row;
        EXPECT_EQ(bytes(*a), c.expected) << c.row;
    }
}

// The keyboard table (picture positions) and the virtual-key table (recording) are kept apart;
// every key they both name must carry the same assignment in both, and so must the media keys of
// the special table.
TEST(KeyTables, KeysNamedInTwoTablesAgree)
{
    // Counts the matched pairs so that the test cannot pass by comparing nothing, for example
    // after the names in one table change their spelling.
    int compared = 0;
    for (const KeyTable* table : {&kKeyboardKeyTable, &kSpecialKeyTable}) {
        for (const KeyRow& row : table->rows) {
            // Unnamed rows must be skipped, since an empty name would otherwise pair with any
            // unnamed virtual-key row and compare unrelated keys.
            if (row.nameKey.empty()) continue;
            for (const VirtualKeyRow& vk : kVirtualKeyTable) {
                if (vk.nameKey != row.nameKey) continue;
                EXPECT_EQ(bytes(row.assignment()), bytes(vk.assignment())) << row.nameKey;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 110);
}

TEST(KeyTables, LayerImagesFollowLayerNumbers)
{
    // The array index is the layer number itself, with no offset. The space after the closing
    // quote belongs to the string and is compared too.
    EXPECT_EQ(kLongPressLayerImages[2], "file='keyset/VexLayer/keyset_ico/icon_Long_layer2.png' ");
    EXPECT_EQ(kCombinationLayerImages[0], "file='keyset/VexLayer/keyset_ico/icon_Combination_layer0.png' ");
}

// A wheel count is limited to 0 to 127 and a downward one is stored negated in one byte: 3 down is
// 0x100 - 3 = 0xFD, and 200 down becomes 127, stored as 0x81. Zero has no sign, so "0 down" reads
// back as 0 up.
TEST(WheelAndTilt, CountsRoundTripAndStayInTheirByte)
{
    struct Case {
        int count;
        bool down;
        uint8_t code2;
        WheelSteps readBack;
    } wheel[] = {
        {3, true, 0xFD, {3, true}},       {3, false, 0x03, {3, false}},     {1, true, 0xFF, {1, true}},
        {127, true, 0x81, {127, true}},   {127, false, 0x7F, {127, false}}, {0, true, 0x00, {0, false}},
        {200, false, 0x7F, {127, false}},  // an upward count above 127 would read back as downward
        {200, true, 0x81, {127, true}},   {-5, false, 0x00, {0, false}},
    };
    for (const auto& c : wheel) {
        EXPECT_EQ(wheelCode2(c.count, c.down), c.code2) << c.count << (c.down ? " down" : " up");
        EXPECT_EQ(wheelFromCode2(c.code2), c.readBack) << c.count;
    }
    // The encoder stops at 127 steps and so does not produce 0x80 in the cases above, but the
    // reader must still take it as 128 down.
    EXPECT_EQ(wheelFromCode2(0x80), (WheelSteps{128, true}));

    // Tilt does not negate like the wheel: bit 7 is the direction and the low seven bits are the
    // count. Two steps in the second direction are 0x80 | 2 = 0x82, where the wheel form would be
    // 0xFE.
    EXPECT_EQ(tiltCode2(2, true), 0x82);
    EXPECT_EQ(tiltCode2(2, false), 0x02);
    EXPECT_EQ(tiltCode2(300, false), 0x7F);
    EXPECT_EQ(tiltCount(0x82), 2);
    EXPECT_TRUE(tiltSecondDirection(0x82));
    EXPECT_FALSE(tiltSecondDirection(0x02));

    // A wheel of delay 3, speed 5, three steps down is 12 35 FD; a tilt of count 2, delay 1,
    // speed 4 in the second direction is 11 14 82.
    EXPECT_EQ(scrollDelaySpeed(3, 5), 0x35);
    EXPECT_EQ(scrollDelay(0x35), 3);
    EXPECT_EQ(scrollSpeed(0x35), 5);
    EXPECT_EQ(scrollDelaySpeed(1, 4), 0x14);
    EXPECT_EQ(scrollDelaySpeed(17, 20), 0x14);  // taken modulo 16
    // The delay is the high four bits and the speed the low four. Only the low four bits of -1 are
    // kept, which gives 15, not a negative remainder.
    EXPECT_EQ(scrollDelaySpeed(-1, 0), 0xF0);
}

// A code may appear twice only if its extended flag differs, so the pair is what must be unique.
// The set's insert reports false for a repeated pair; with such a repeat, a lookup would depend on
// row order.
TEST(RecordingTables, ScanCodesAndKeyIdentifiersAreUnambiguous)
{
    std::set<std::pair<int, int>> scans, ids;
    for (const ScanCodeRow& r : kScanCodeTable) {
        EXPECT_TRUE(scans.insert({r.scanCode, r.extended}).second) << "scan " << int(r.scanCode);
        EXPECT_TRUE(ids.insert({r.keyId, r.extended}).second) << "key id " << r.keyId;
    }
}

// The extended flag is part of the key: 0x41 finds A in row 8 without it and nothing with it. Row
// 112 is the last of the 113 scan-code rows, and the virtual-key table goes on to 143 rows, so
// identifiers that exist only further down must not be found.
TEST(RecordingTables, KeyIdentifiersFindTheirRows)
{
    struct Case {
        uint16_t id;
        bool extended;
        int row;
        const char* name;
    } cases[] = {
        {0xA2, false, 0, "keyboard_key_LCtrl"},
        {0xA3, true, 4, "keyboard_key_RCtrl"},
        {0x41, false, 8, "keyboard_key_A"},
        {0x0D, false, 44, "keyboard_key_Enter"},
        {0x0101, true, 91, "keyboard_key_Num Enter"},
        {0x90, true, 86, "keyboard_key_Num Lock"},
        {0x13, false, 75, "keyboard_key_Pause"},
        {0x2D, true, 76, "keyboard_key_Insert"},
        {0x15, false, 112, "keyboard_key_K151"},
        {0x41, true, -1, nullptr},
        {0xB3, false, -1, nullptr},  // media keys are beyond the scan-code rows
        {0x07, false, -1, nullptr},
    };
    for (const auto& c : cases) {
        auto m = vkToAssignment(c.id, c.extended);
        // Cases that expect nothing carry a null name, so they have to leave the loop before the
        // name is compared.
        if (c.row < 0) {
            EXPECT_FALSE(m.has_value()) << c.id;
            continue;
        }
        ASSERT_TRUE(m.has_value()) << c.id;
        EXPECT_EQ(m->row, c.row);
        EXPECT_EQ(m->nameKey, c.name);
        // The row found through the scan-code table is also used as an index into the virtual-key
        // table, so the two must keep the same order over their shared rows.
        EXPECT_EQ(bytes(m->assignment), bytes(kVirtualKeyTable[size_t(c.row)].assignment()));
    }
}

// Cross-check against the kernel's own HID keyboard-page to evdev mapping: a key pressed on Linux
// must record as the HID usage (or modifier bit) the device itself would send for it.
TEST(RecordingTables, EvdevKeysRecordAsTheirHidUsage)
{
    struct Case {
        unsigned evdev;
        uint8_t code1, code2;
    } cases[] = {
        {30, 0, 0x04},  {48, 0, 0x05},  {46, 0, 0x06},  {32, 0, 0x07},  {18, 0, 0x08},  {33, 0, 0x09},  {34, 0, 0x0A},
        {35, 0, 0x0B},  {23, 0, 0x0C},  {36, 0, 0x0D},  {37, 0, 0x0E},  {38, 0, 0x0F},  {50, 0, 0x10},  {49, 0, 0x11},
        {24, 0, 0x12},  {25, 0, 0x13},  {16, 0, 0x14},  {19, 0, 0x15},  {31, 0, 0x16},  {20, 0, 0x17},  {22, 0, 0x18},
        {47, 0, 0x19},  {17, 0, 0x1A},  {45, 0, 0x1B},  {21, 0, 0x1C},  {44, 0, 0x1D},  {2, 0, 0x1E},   {3, 0, 0x1F},
        {4, 0, 0x20},   {5, 0, 0x21},   {6, 0, 0x22},   {7, 0, 0x23},   {8, 0, 0x24},   {9, 0, 0x25},   {10, 0, 0x26},
        {11, 0, 0x27},  {28, 0, 0x28},  {1, 0, 0x29},   {14, 0, 0x2A},  {15, 0, 0x2B},  {57, 0, 0x2C},  {12, 0, 0x2D},
        {13, 0, 0x2E},  {26, 0, 0x2F},  {27, 0, 0x30},  {43, 0, 0x31},  {39, 0, 0x33},  {40, 0, 0x34},  {41, 0, 0x35},
        {51, 0, 0x36},  {52, 0, 0x37},  {53, 0, 0x38},  {58, 0, 0x39},  {59, 0, 0x3A},  {60, 0, 0x3B},  {61, 0, 0x3C},
        {62, 0, 0x3D},  {63, 0, 0x3E},  {64, 0, 0x3F},  {65, 0, 0x40},  {66, 0, 0x41},  {67, 0, 0x42},  {68, 0, 0x43},
        {87, 0, 0x44},  {88, 0, 0x45},  {99, 0, 0x46},  {70, 0, 0x47},  {119, 0, 0x48}, {110, 0, 0x49}, {102, 0, 0x4A},
        {104, 0, 0x4B}, {111, 0, 0x4C}, {107, 0, 0x4D}, {109, 0, 0x4E}, {106, 0, 0x4F}, {105, 0, 0x50}, {108, 0, 0x51},
        {103, 0, 0x52}, {69, 0, 0x53},  {98, 0, 0x54},  {55, 0, 0x55},  {74, 0, 0x56},  {78, 0, 0x57},  {96, 0, 0x58},
        {79, 0, 0x59},  {80, 0, 0x5A},  {81, 0, 0x5B},  {75, 0, 0x5C},  {76, 0, 0x5D},  {77, 0, 0x5E},  {71, 0, 0x5F},
        {72, 0, 0x60},  {73, 0, 0x61},  {82, 0, 0x62},  {83, 0, 0x63},  {86, 0, 0x64},  {127, 0, 0x65}, {121, 0, 0x85},
        {89, 0, 0x87},  {93, 0, 0x88},  {124, 0, 0x89}, {92, 0, 0x8A},  {94, 0, 0x8B},  {122, 0, 0x90}, {123, 0, 0x91},
        {29, 0x01, 0},  {42, 0x02, 0},  {56, 0x04, 0},  {125, 0x08, 0}, {97, 0x10, 0},  {54, 0x20, 0},  {100, 0x40, 0},
        {126, 0x80, 0},
    };
    for (const auto& c : cases) {
        auto m = evdevToAssignment(c.evdev);
        ASSERT_TRUE(m.has_value()) << "evdev " << c.evdev;
        EXPECT_EQ(bytes(m->assignment), bytes(KeyAssignment{0, 0x20, c.code1, c.code2})) << "evdev " << c.evdev;
    }
    for (unsigned unknown : {0u, 84u, 113u /* mute */, 240u, 100000u})
        EXPECT_FALSE(evdevToAssignment(unknown).has_value()) << unknown;
    // X11 keycodes are the evdev codes plus 8, so 38 gives 30. Keycodes below 8 have no evdev
    // counterpart and give 0, where a plain unsigned subtraction would wrap to a huge number.
    EXPECT_EQ(x11KeycodeToEvdev(38), 30u);  // X11 "a"
    EXPECT_EQ(x11KeycodeToEvdev(3), 0u);
}

// A button owns two neighbouring rows, the press first and the release after it. X11 reports a
// wheel notch as a press and a release of button 4 or 5, so only the press maps to the wheel row
// and one notch is recorded once. Both wheel buttons share that row, and x11WheelDirection
// supplies the sign.
TEST(RecordingTables, X11ButtonsFindTheirMouseRows)
{
    struct Case {
        unsigned button;
        bool pressed;
        int row;  // -1: none
    } cases[] = {
        {1, true, 0},
        {1, false, 1},
        {3, true, 2},
        {3, false, 3},
        {2, true, 4},
        {2, false, 5},
        {9, true, 6},
        {9, false, 7},
        {8, true, 8},
        {8, false, 9},
        {4, true, MouseRows::Wheel},
        {5, true, MouseRows::Wheel},
        {4, false, -1},
        {6, true, -1},
        {7, false, -1},
        {0, true, -1},
        {42, true, -1},
    };
    for (const auto& c : cases) {
        auto row = x11ButtonToMouseRow(c.button, c.pressed);
        EXPECT_EQ(row.value_or(-1), c.row) << c.button << (c.pressed ? " press" : " release");
    }
    // Back is the first extra button (mask 8), forward the second (mask 0x10).
    EXPECT_EQ(kMouseEventTable[8].buttonMask, 8);
    EXPECT_EQ(kMouseEventTable[6].buttonMask, 0x10);
    EXPECT_EQ(x11WheelDirection(4), 1);
    EXPECT_EQ(x11WheelDirection(5), -1);
    EXPECT_EQ(x11WheelDirection(1), 0);
}
