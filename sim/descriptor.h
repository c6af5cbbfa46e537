#pragma once
// Report descriptors of the emulated interfaces, and a small scanner that lists the top-level
// collections of a descriptor with their report IDs and sizes (what enumeration needs and what
// the emulated firmware checks incoming output reports against).
#include <cstdint>
#include <map>
#include <vector>

namespace sim {

// Writes HID short items, choosing the smallest data size that holds the value.
class DescriptorWriter {
public:
    DescriptorWriter& usagePage(uint32_t page) { return item(0x04, page, false); }
    DescriptorWriter& usage(uint32_t usage) { return item(0x08, usage, false); }
    DescriptorWriter& usageMinimum(uint32_t usage) { return item(0x18, usage, false); }
    DescriptorWriter& usageMaximum(uint32_t usage) { return item(0x28, usage, false); }
    DescriptorWriter& logicalMinimum(int32_t value) { return item(0x14, static_cast<uint32_t>(value), true); }
    DescriptorWriter& logicalMaximum(int32_t value) { return item(0x24, static_cast<uint32_t>(value), true); }
    DescriptorWriter& reportSize(uint32_t bits) { return item(0x74, bits, false); }
    DescriptorWriter& reportCount(uint32_t count) { return item(0x94, count, false); }
    DescriptorWriter& reportId(uint8_t id) { return item(0x84, id, false); }
    DescriptorWriter& input(uint32_t flags) { return item(0x80, flags, false); }
    DescriptorWriter& output(uint32_t flags) { return item(0x90, flags, false); }
    DescriptorWriter& feature(uint32_t flags) { return item(0xB0, flags, false); }
    DescriptorWriter& collection(uint8_t type) { return item(0xA0, type, false); }
    DescriptorWriter& endCollection()
    {
        m_bytes.push_back(0xC0);
        return *this;
    }
    DescriptorWriter& append(const std::vector<uint8_t>& bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    DescriptorWriter& item(uint8_t tagType, uint32_t value, bool isSigned);
    std::vector<uint8_t> m_bytes;
};

struct ReportLayout {
    uint32_t bits = 0;  // data bits of the report, without its ID byte
    uint32_t bytes() const { return (bits + 7) / 8; }
};

struct TopLevelCollection {
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    // Report ID -> layout (ID 0 when the descriptor does not number its reports).
    std::map<uint8_t, ReportLayout> input, output, feature;
};

// Lists the top-level (application) collections in descriptor order. Tolerates garbage: an
// unknown or truncated item ends the scan with what was found so far; ok is false then.
std::vector<TopLevelCollection> scanTopLevelCollections(const std::vector<uint8_t>& descriptor, bool* ok = nullptr);

// The descriptors of the emulated interfaces.
// Interface 1 of keyboards, mice, mouse pads and receivers: four collections: system control
// (report 1), keyboard keys (report 2), consumer control (report 3, a 16-bit usage; the device
// also sends its notification codes there) and the vendor command collection (page 0xFF1C,
// usage 0x92, report 4, 63 data bytes each way).
std::vector<uint8_t> commandInterfaceDescriptor();
std::vector<uint8_t> bootKeyboardDescriptor();
std::vector<uint8_t> bootMouseDescriptor();
// The headset's interface 3: one consumer collection holding its button/notification input
// (report 1), the command reports (report 4) and the 16-byte light output report (report 0xFF).
std::vector<uint8_t> headsetInterfaceDescriptor();

inline constexpr uint8_t kSystemControlReportId = 1;
inline constexpr uint8_t kKeysReportId = 2;
inline constexpr uint8_t kConsumerReportId = 3;
inline constexpr uint8_t kCommandReportId = 4;
inline constexpr uint8_t kHeadsetConsumerReportId = 1;
inline constexpr uint8_t kHeadsetLightReportId = 0xFF;

}  // namespace sim
