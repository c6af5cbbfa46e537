#pragma once
// Real devices: hidapi (hidraw) enumeration, I/O on the hidraw node with poll() and an eventfd
// for cancel, udev hot-plug events.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/hidbackend.h"

std::shared_ptr<HidBackend> createHidrawBackend();

// "<node>#vid_xxxx&pid_xxxx[&mi_xx][&colxx]": the interface token is left out when the device
// is not on USB (interfaceNumber < 0), the collection token when collectionNumber is 0.
std::string buildHidrawPath(const std::string& node, uint16_t vendorId, uint16_t productId, int interfaceNumber,
                            int collectionNumber);
// The device node a path names (the part before '#').
std::string hidrawNodeOfPath(const std::string& path);
// True for "/dev/hidrawN" and nothing else: the backend never opens any other file.
bool isHidrawNode(const std::string& node);

// The records of one hidraw node: one per top-level collection of its report descriptor, or one
// record with the given usage when the descriptor has a single collection or cannot be parsed.
struct HidrawNodeInfo {
    std::string node;
    uint16_t vendorId = 0, productId = 0, version = 0;
    int interfaceNumber = -1;
    uint16_t usagePage = 0, usage = 0;  // hidapi's idea of the first collection
};
std::vector<HidDeviceRecord> hidrawRecordsForNode(const HidrawNodeInfo& info, const std::vector<uint8_t>& descriptor);
