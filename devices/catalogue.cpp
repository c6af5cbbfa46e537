/*
 * Holds the fixed tables of supported devices and the lookups over them. An interface's IDs are
 * matched to a row of the interface table, which yields a kind and a role; that row then leads to
 * a device option row, the model. Searches run from the top and stop at the first hit, so row
 * order decides between rows with equal keys. Where three products share all their keys, the HID
 * version number supplies the kind that narrows the search. Lookups that return a row number
 * report failure as -1.
 */
#include "devices/catalogue.h"

namespace {
// 0xFFFF lies above every row number, so a linkedRow < kInterfaceRowCount test rejects it even
// without a look at the linked flag.
constexpr uint16_t N = kNoLinkedRow;
constexpr uint16_t VEND = 0xFF1C, VEND_USAGE = 0x92;  // vendor command collection
constexpr uint16_t CONS = 0x000C, CONS_USAGE = 0x01;  // consumer-control notifications
}  // namespace

// vendor, product, interface, collection, kind, role, in use, usage page, usage, linked, linked row
const InterfaceRow kInterfaceTable[kInterfaceRowCount] = {
    /* 0 */ {0x05AC, 0x024F, 1, 4, KIND_KEYBOARD, ROLE_COMMAND, 0, VEND, VEND_USAGE, 1, 2},
    /* 1 */ {0x05AC, 0x024F, 1, 3, KIND_KEYBOARD, ROLE_NOTIFICATION, 0, CONS, CONS_USAGE, 1, 3},
    /* 2 */ {0x05AC, 0x0000, 1, 4, KIND_KEYBOARD_RECEIVER, ROLE_COMMAND, 0, VEND, VEND_USAGE, 1, 0},
    /* 3 */ {0x05AC, 0x0000, 1, 3, KIND_KEYBOARD_RECEIVER, ROLE_NOTIFICATION, 0, CONS, CONS_USAGE, 1, 1},
    /* 4 */ {0x320F, 0x0000, 1, 4, KIND_MOUSE, ROLE_COMMAND, 0, VEND, VEND_USAGE, 1, 6},
    /* 5 */ {0x320F, 0x0000, 1, 3, KIND_MOUSE, ROLE_NOTIFICATION, 0, CONS, CONS_USAGE, 1, 7},
    /* 6 */ {0x320F, 0x0000, 1, 4, KIND_MOUSE_RECEIVER, ROLE_COMMAND, 0, VEND, VEND_USAGE, 1, 4},
    /* 7 */ {0x320F, 0x0000, 1, 3, KIND_MOUSE_RECEIVER, ROLE_NOTIFICATION, 0, CONS, CONS_USAGE, 1, 5},
    /* 8 */ {0x320F, 0x0000, 1, 4, KIND_MOUSEPAD, ROLE_COMMAND, 0, VEND, VEND_USAGE, 0, N},
    /* 9 */ {0x320F, 0x0000, 1, 3, KIND_MOUSEPAD, ROLE_NOTIFICATION, 0, CONS, CONS_USAGE, 0, N},
    /* 10 */ {0x0C76, 0x0000, 3, 0, KIND_HEADSET, ROLE_COMMAND, 0, CONS, CONS_USAGE, 0, N},
    /* 11 */ {0x05AC, 0x024F, 1, 4, KIND_KEYBOARD, ROLE_COMMAND, 0, VEND, VEND_USAGE, 1, 13},
    /* 12 */ {0x05AC, 0x024F, 1, 3, KIND_KEYBOARD, ROLE_NOTIFICATION, 0, CONS, CONS_USAGE, 1, 14},
    /* 13 */ {0x05AC, 0x0000, 1, 4, KIND_KEYBOARD_RECEIVER, ROLE_COMMAND, 0, VEND, VEND_USAGE, 1, 11},
    /* 14 */ {0x05AC, 0x0000, 1, 3, KIND_KEYBOARD_RECEIVER, ROLE_NOTIFICATION, 0, CONS, CONS_USAGE, 1, 12},
    /* 15 */ {0x320F, 0x5112, 1, 4, KIND_KEYBOARD, ROLE_COMMAND, 0, VEND, VEND_USAGE, 1, 17},
    /* 16 */ {0x320F, 0x5112, 1, 3, KIND_KEYBOARD, ROLE_NOTIFICATION, 0, CONS, CONS_USAGE, 1, 18},
    /* 17 */ {0x05AC, 0x0000, 1, 4, KIND_KEYBOARD_RECEIVER, ROLE_COMMAND, 0, VEND, VEND_USAGE, 1, 15},
    /* 18 */ {0x05AC, 0x0000, 1, 3, KIND_KEYBOARD_RECEIVER, ROLE_NOTIFICATION, 0, CONS, CONS_USAGE, 1, 16},
};

// Supplies the last three columns, which are the same in every row of the table below.
#define KESTRUNE_OPTION_CONTROLS "XML\\CustomControlXML\\DeviceOption.xml", "tab_header_device", "device_power_switch"
const DeviceOptionRow kDeviceOptionTable[kDeviceOptionRowCount] = {
    {"mouse", 1, 0x320F, 0x0000, KIND_MOUSE, 0, KESTRUNE_OPTION_CONTROLS},
    {"keyboard", 0, 0x05AC, 0x024F, KIND_KEYBOARD, 0, KESTRUNE_OPTION_CONTROLS},
    {"MousePad", 2, 0x320F, 0x0000, KIND_MOUSEPAD, 0, KESTRUNE_OPTION_CONTROLS},
    {"HD", 3, 0x0C76, 0x0000, KIND_HEADSET, 0, KESTRUNE_OPTION_CONTROLS},
    {"keyboard", 0, 0x320F, 0x5112, KIND_KEYBOARD, 0, KESTRUNE_OPTION_CONTROLS},
};
#undef KESTRUNE_OPTION_CONTROLS

// Runs parallel to kDeviceOptionTable: row 0 is the mouse in both and row 3 the headset, so a row
// added or moved in one table needs the same change in the other.
const DevicePageRow kDevicePageTable[kDeviceOptionRowCount] = {
    {15, 11, 1, "XML\\DeviceXml\\mousedevice.xml", "morvel_light", -1},
    {126, 126, 0, "XML\\DeviceXml\\keyboarddevice.xml", "morvel_light", -1},
    {15, 0, 0, "XML\\DeviceXml\\mousepaddevice.xml", "morvel_light", -1},
    {13, 0, 0, "XML\\DeviceXml\\de6533device.xml", "morvel_light", -1},
    {126, 126, 0, "XML\\DeviceXml\\keyboarddevice.xml", "morvel_light", -1},
};

// Ignores the usage page and usage, so true here does not promise that matchInterface finds a row
// for the same interface.
bool matchInterfaceKeys(uint16_t vendorId, uint16_t productId, int interfaceNumber, int collectionNumber)
{
    for (const auto& r : kInterfaceTable)
        if (r.vendorId == vendorId && r.productId == productId && r.interfaceNumber == interfaceNumber &&
            r.collectionNumber == collectionNumber)
            return true;
    return false;
}

static bool sameSixKeys(const InterfaceRow& r, uint16_t vendorId, uint16_t productId, int interfaceNumber,
                        int collectionNumber, uint16_t usagePage, uint16_t usage)
{
    return r.vendorId == vendorId && r.productId == productId && r.interfaceNumber == interfaceNumber &&
           r.collectionNumber == collectionNumber && r.usagePage == usagePage && r.usage == usage;
}

// The lowest row wins: 0x05AC:0x024F, interface 1, collection 4 with the vendor usage gives row 0,
// although row 11 has the same six keys. A miss returns row -1 with kind and role 0. Role 0 is
// also ROLE_COMMAND, so callers must test the row before the role.
InterfaceMatch matchInterface(uint16_t vendorId, uint16_t productId, int interfaceNumber, int collectionNumber,
                              uint16_t usagePage, uint16_t usage)
{
    for (int i = 0; i < kInterfaceRowCount; ++i) {
        const auto& r = kInterfaceTable[i];
        if (sameSixKeys(r, vendorId, productId, interfaceNumber, collectionNumber, usagePage, usage))
            return {i, r.kind, r.role};
    }
    return {};
}

InterfaceMatch matchInterface(uint16_t vendorId, uint16_t productId, int interfaceNumber, int collectionNumber,
                              uint16_t usagePage, uint16_t usage, uint16_t versionNumber)
{
    const int kind = sharedKeysKind(vendorId, productId, versionNumber);
    if (kind == 0) return matchInterface(vendorId, productId, interfaceNumber, collectionNumber, usagePage, usage);
    for (int i = 0; i < kInterfaceRowCount; ++i) {
        const auto& r = kInterfaceTable[i];
        // The kind is compared on top of the six keys. Version 0x0310 gives KIND_MOUSEPAD, so a
        // command collection passes over rows 4 and 6 and stops at row 8. If no row of that kind
        // fits, the result is a miss, not a row of another kind.
        if (r.kind == kind && sameSixKeys(r, vendorId, productId, interfaceNumber, collectionNumber, usagePage, usage))
            return {i, r.kind, r.role};
    }
    return {};
}

int sharedKeysKind(uint16_t vendorId, uint16_t productId, uint16_t versionNumber)
{
    if (vendorId != 0x320F || productId != 0x0000) return 0;
    // Only the high byte counts: 0x0215 >> 8 is 2, the mouse receiver. The 0 returned otherwise is
    // free to mean "no rule" because no DeviceKind has that value.
    switch (versionNumber >> 8) {
        case 0x01:
            return KIND_MOUSE;
        case 0x02:
            return KIND_MOUSE_RECEIVER;
        case 0x03:
            return KIND_MOUSEPAD;
        default:
            return 0;
    }
}

// The kind must match exactly and the option table lists no receiver kinds, so callers first turn
// a receiver into the kind of device behind it.
int findDeviceOption(uint16_t vendorId, uint16_t productId, int kind, int subCode)
{
    for (int i = 0; i < kDeviceOptionRowCount; ++i) {
        const auto& r = kDeviceOptionTable[i];
        if (r.vendorId == vendorId && r.productId == productId && r.kind == kind && r.subCode == subCode) return i;
    }
    return -1;
}

int deviceOptionForInterface(int row)
{
    if (row < 0 || row >= kInterfaceRowCount) return -1;
    const InterfaceRow& r = kInterfaceTable[row];
    if (r.kind == KIND_KEYBOARD_RECEIVER) return -1;  // serves the keyboard of its linked row
    // For interface row 6, the mouse receiver, the kind goes from 6 to 2, and its own IDs
    // 0x320F:0x0000 then find option row 0, the wired mouse.
    int kind = r.kind == KIND_MOUSE_RECEIVER ? static_cast<int>(KIND_MOUSE) : static_cast<int>(r.kind);
    int option = findDeviceOption(r.vendorId, r.productId, kind, 0);
    // A keyboard's linked row is its receiver (0x05AC:0x0000), whose IDs name no model: the
    // linked IDs are only a fallback for rows whose own IDs find none.
    if (option < 0 && r.linked && r.linkedRow < kInterfaceRowCount)
        option =
            findDeviceOption(kInterfaceTable[r.linkedRow].vendorId, kInterfaceTable[r.linkedRow].productId, kind, 0);
    return option;
}
