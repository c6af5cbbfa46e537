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
    uint16_t vendorId, productId, interfaceNumber, collectionNumber, kind, role, inUse, usagePage,
        usage, linked, linkedRow;
};

struct DeviceOptionRow {
    const char* typeWord;
    int typeIndex;
    uint16_t vendorId, productId;
    int kind;
    int subCode;
    const char* optionSkinFile;   // "XML\\CustomControlXML\\DeviceOption.xml"
    const char* tabHeaderControl; // "tab_header_device"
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
