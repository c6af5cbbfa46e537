#pragma once
// The supported products: interface table, device option table, device page table.
#include <cstdint>

enum DeviceKind : int {
    KIND_KEYBOARD = 1,
    KIND_MOUSE = 2,
    KIND_MOUSEPAD = 3,
    KIND_MOUSE_RECEIVER = 6,
    KIND_HEADSET = 7,
    KIND_KEYBOARD_RECEIVER = 9,
};

enum InterfaceRole : int { ROLE_COMMAND = 0, ROLE_NOTIFICATION = 255 };

inline constexpr uint16_t kNoLinkedRow = 0xFFFF;

struct InterfaceRow {
    uint16_t vendorId, productId, interfaceNumber, collectionNumber, kind, role, inUse, usagePage, usage, linked,
        linkedRow;
};

struct DeviceOptionRow {
    const char* typeWord;
    int typeIndex;
    uint16_t vendorId, productId;
    int kind;
    int subCode;
    const char* optionSkinFile;      // "XML\\CustomControlXML\\DeviceOption.xml"
    const char* tabHeaderControl;    // "tab_header_device"
    const char* powerSwitchControl;  // "device_power_switch"
};

struct DevicePageRow {
    int ledCount, keyCount, powerPanel;
    const char* pageSkinFile;
    const char* lightingFileBase;
    int reserved;  // -1
};

inline constexpr int kInterfaceRowCount = 19;
inline constexpr int kDeviceOptionRowCount = 5;
extern const InterfaceRow kInterfaceTable[kInterfaceRowCount];
extern const DeviceOptionRow kDeviceOptionTable[kDeviceOptionRowCount];
extern const DevicePageRow kDevicePageTable[kDeviceOptionRowCount];

struct InterfaceMatch {
    int row = -1;  // -1: no match
    int kind = 0;
    int role = 0;
};

bool matchInterfaceKeys(uint16_t vendorId, uint16_t productId, int interfaceNumber, int collectionNumber);
InterfaceMatch matchInterface(uint16_t vendorId, uint16_t productId, int interfaceNumber, int collectionNumber,
                              uint16_t usagePage, uint16_t usage);
int findDeviceOption(uint16_t vendorId, uint16_t productId, int kind, int subCode);

// The wired mouse, the mouse's receiver and the mouse pad share all six match keys (rows 4, 6 and
// 8: 0x320F:0x0000, interface 1, collection 4, 0xFF1C:0x92). They tell themselves apart by the
// high byte of their HID version number (bcdDevice):
//     0x01xx  wired mouse            kind 2
//     0x02xx  the mouse's receiver   kind 6
//     0x03xx  mouse pad              kind 3
// Returns that kind, or 0 when the rule does not apply (another product, another version).
int sharedKeysKind(uint16_t vendorId, uint16_t productId, uint16_t versionNumber);
// matchInterface that also applies the shared-keys rule: for the three forms above it returns the
// first row of the right kind; for every other interface the same as matchInterface.
InterfaceMatch matchInterface(uint16_t vendorId, uint16_t productId, int interfaceNumber, int collectionNumber,
                              uint16_t usagePage, uint16_t usage, uint16_t versionNumber);
// The model row (device option row) of the device an interface row belongs to: a mouse behind its
// receiver is the wired mouse's model; linked rows lend their vendor and product. -1 for the
// keyboard receiver, which never gets a page of its own.
int deviceOptionForInterface(int row);
