#pragma once
// One HID interface (one top-level collection) of a device: enumeration, open, attributes,
// capabilities parsed from the report descriptor, bounded report I/O and input-report unpacking.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devicelink/reportdescriptor.h"
#include "platform/hidbackend.h"

struct HidAttributes {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t versionNumber = 0;
};

struct HidCaps {
    uint16_t usage = 0;
    uint16_t usagePage = 0;
    uint16_t inputReportByteLength = 0;
    uint16_t outputReportByteLength = 0;
    uint16_t featureReportByteLength = 0;
    uint16_t numberInputButtonCaps = 0;
    uint16_t numberInputValueCaps = 0;
    uint16_t numberOutputButtonCaps = 0;
    uint16_t numberOutputValueCaps = 0;
    uint16_t numberFeatureButtonCaps = 0;
    uint16_t numberFeatureValueCaps = 0;
};

// Status values of the HID parser, as the Windows HID parser reports them.
inline constexpr uint32_t HIDP_STATUS_SUCCESS = 0x00110000;
inline constexpr uint32_t HIDP_STATUS_INVALID_REPORT_LENGTH = 0xC0110003;
inline constexpr uint32_t HIDP_STATUS_USAGE_NOT_FOUND = 0xC0110004;
inline constexpr uint32_t HIDP_STATUS_VALUE_OUT_OF_RANGE = 0xC0110005;
inline constexpr uint32_t HIDP_STATUS_BAD_LOG_PHY_VALUES = 0xC0110006;
inline constexpr uint32_t HIDP_STATUS_BUFFER_TOO_SMALL = 0xC0110007;

// At most this many data items are built per report type, however wide a descriptor's ranges.
inline constexpr size_t kMaxDataItemsPerReportType = 4096;
// A button item's usage list holds at most this many usages (real devices need a few dozen).
inline constexpr uint32_t kMaxUsageListLength = 1024;

struct HidDataItem {
    bool isButton = false;
    uint16_t usagePage = 0;
    uint32_t status = HIDP_STATUS_SUCCESS;
    uint8_t reportId = 0;
    bool dataSet = false;
    // button items
    uint16_t usageMin = 0;
    uint16_t usageMax = 0;
    uint32_t maxUsageListLength = 0;
    std::vector<uint16_t> usageList;
    // value items
    uint16_t usage = 0;
    uint32_t rawValue = 0;
    int32_t scaledValue = 0;
};

// The identifiers a device path carries: hexadecimal numbers after "vid_", "pid_", "&mi_" and
// "&col", case ignored, 0 for a missing token.
struct HidPathKeys {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    int interfaceNumber = 0;
    int collectionNumber = 0;
};
HidPathKeys parseHidPath(const std::string& path);

class HidInterface {
public:
    explicit HidInterface(std::shared_ptr<HidBackend> backend = nullptr);  // nullptr: hidBackend()
    ~HidInterface();
    HidInterface(const HidInterface&) = delete;
    HidInterface& operator=(const HidInterface&) = delete;

    bool enumerateInterfaces();
    std::optional<std::string> nextPath();
    void freePathList();
    // The records of the last enumeration, in path-list order.
    const std::vector<HidDeviceRecord>& enumeratedRecords() const;

    bool open(const std::string& path, bool read, bool write, bool overlapped, bool exclusive);
    void close();
    // Ends the pending read or write (or else the next one) with a failure; from any thread.
    void cancelPending();
    bool isOpen() const;

    // True only when a whole report moved within the time-out (negative: no limit, ended by close()).
    bool readReport(uint8_t* buffer, uint32_t length, uint32_t* transferred, int timeoutMs);
    bool writeReport(const uint8_t* buffer, uint32_t length, uint32_t* transferred, int timeoutMs);
    bool unpackInputReport(const uint8_t* report, uint32_t length);

    const std::string& path() const;
    HidAttributes attributes() const;
    HidCaps caps() const;
    int interfaceNumber() const;
    int collectionNumber() const;
    uint8_t* inputReportBuffer();
    uint32_t inputReportLength() const;
    const std::vector<HidDataItem>& inputDataItems() const;
    const std::vector<HidDataItem>& dataItems(HidReportType type) const;
    // The parsed top-level collection this interface stands for (valid while open).
    const HidTopCollection& collection() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
