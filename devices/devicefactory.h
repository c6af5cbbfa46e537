#pragma once
// Finds the command interfaces of the supported keyboards, mice, mouse pads and headsets among
// the HID interfaces of a backend and builds bound device objects for them (tools and tests; the
// program itself goes through discovery and the main window).
#include <memory>
#include <string>
#include <vector>

#include "devices/usbdevice.h"
#include "platform/hidbackend.h"

struct FoundDevice {
    HidDeviceRecord record;        // the command interface
    std::string notificationPath;  // its consumer collection ("" when none)
    int kind = 0;                  // 1 keyboard, 2 mouse, 3 mouse pad, 6 mouse receiver, 7 headset, 9 keyboard receiver
    int modelRow = -1;             // device option row
    bool receiver = false;         // reached through a 2.4 GHz receiver
    const char* kindName() const;
};

// The device kind a command interface stands for. Vendor 0x320F product 0 is shared by the wired
// mouse, the mouse receiver and the mouse pad; the high byte of the HID version tells them apart
// (1 mouse, 2 mouse receiver, 3 mouse pad). The headset's command interface is its consumer
// collection. 0 for interfaces that are not a command interface of ours.
int commandInterfaceKind(const HidDeviceRecord& record);

// Every keyboard, mouse, mouse pad and headset command interface, in enumeration order.
std::vector<FoundDevice> findDevices(HidBackend& backend);

// A device object of the right class bound to the catalogue row and with its command interface
// open; nullptr when the interface cannot be opened.
std::unique_ptr<CTalvaneUSBDevice> createDeviceObject(const FoundDevice& found, std::shared_ptr<HidBackend> backend);

// Device number n of findDevices with its object built and its command interface open.
// nullptr and *error set when there is no such device or it cannot be opened.
std::unique_ptr<CTalvaneUSBDevice> openDeviceNumber(std::shared_ptr<HidBackend> backend, int n, FoundDevice* found,
                                                    std::string* error);
