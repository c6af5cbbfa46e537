#pragma once
// A HID report-descriptor parser of our own. It gives, per top-level collection, what the
// Windows HID parser reports about it: the collection's usage, its report IDs, the report byte
// lengths (including the report-ID byte, which is present even when the device does not number
// its reports), the button and value capabilities per report type, and the bit position of every
// field so an input report can be unpacked into usages and values.
//
// Malformed input never crashes: the parser bounds its item counts and returns false for a
// descriptor that cannot be understood (unbalanced collections, bad report IDs, huge reports).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum HidReportType : int { HID_INPUT = 0, HID_OUTPUT = 1, HID_FEATURE = 2 };
inline constexpr int kHidReportTypeCount = 3;

// One Input, Output or Feature main item with the global and local state it was declared in.
struct HidReportField {
    HidReportType type = HID_INPUT;
    uint8_t reportId = 0;
    uint32_t bitOffset = 0;  // from the first bit after the report-ID byte
    uint16_t reportSize = 0;
    uint16_t reportCount = 0;
    uint32_t flags = 0;  // main-item data: bit 0 constant, bit 1 variable, bit 2 relative...
    int32_t logicalMin = 0, logicalMax = 0, physicalMin = 0, physicalMax = 0;
    bool isRange = false;
    uint32_t usageMin = 0, usageMax = 0;  // extended usages (page << 16 | usage) of a range
    std::vector<uint32_t> usages;         // extended usages of a list

    bool isConstant() const { return (flags & 0x01) != 0; }
    bool isVariable() const { return (flags & 0x02) != 0; }
    // Arrays and one-bit variables report button usages; wider variables report values.
    bool isButton() const { return !isVariable() || reportSize == 1; }
    bool hasUsages() const { return isRange || !usages.empty(); }
    uint16_t usagePage() const;
    // The extended usage of element i, or 0 when the field declares none for it.
    uint32_t usageAt(size_t i) const;
};

struct HidButtonCap {
    uint8_t reportId = 0;
    uint16_t usagePage = 0;
    bool isRange = false;
    uint16_t usageMin = 0, usageMax = 0;
    size_t field = 0;  // index into HidTopCollection::fields
};

struct HidValueCap {
    uint8_t reportId = 0;
    uint16_t usagePage = 0;
    bool isRange = false;
    uint16_t usageMin = 0, usageMax = 0;
    uint16_t bitSize = 0;
    uint16_t reportCount = 0;
    uint32_t bitOffset = 0;  // of the cap's first element
    int32_t logicalMin = 0, logicalMax = 0, physicalMin = 0, physicalMax = 0;
    size_t field = 0;
};

struct HidTopCollection {
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    std::vector<HidReportField> fields;                   // the main items inside this collection, in order
    std::vector<uint8_t> reportIds[kHidReportTypeCount];  // sorted, unique
    uint16_t reportByteLength[kHidReportTypeCount] = {0, 0, 0};
    std::vector<HidButtonCap> buttonCaps[kHidReportTypeCount];
    std::vector<HidValueCap> valueCaps[kHidReportTypeCount];

    bool hasReportId(HidReportType type, uint8_t id) const;
    // Number of button usages of a page that one report can carry at most (over all report IDs).
    uint32_t maxUsageListLength(HidReportType type, uint16_t usagePage) const;
};

struct HidReportDescriptor {
    bool usesReportIds = false;
    std::vector<HidTopCollection> collections;  // in descriptor order; collection n is [n - 1]
};

// Limits that keep a hostile descriptor from costing unbounded time or memory.
inline constexpr size_t kMaxDescriptorSize = 65535;
inline constexpr size_t kMaxDescriptorFields = 4096;
inline constexpr size_t kMaxLocalUsages = 4096;
inline constexpr int kMaxGlobalStackDepth = 32;
inline constexpr int kMaxCollectionDepth = 64;

bool parseReportDescriptor(const uint8_t* data, size_t size, HidReportDescriptor& out, std::string* error = nullptr);

// Reads `bits` (at most 32) bits of a report at a bit position counted from the first bit after
// the report-ID byte (report[0]). False when the report is too short.
bool extractReportBits(const uint8_t* report, size_t length, uint32_t bitOffset, uint16_t bits, uint32_t& value);
// Sign-extends a field value when its logical range is signed.
int32_t fieldSignedValue(uint32_t raw, uint16_t bits, int32_t logicalMin);
