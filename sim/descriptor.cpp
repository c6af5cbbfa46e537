/*
 * Builds HID report descriptors as byte vectors and reads them back into a list of collections.
 * The writer appends short items through chained calls, and the four builders at the end use it to
 * lay out the emulated interfaces. The scanner walks the bytes once, carrying global items,
 * pending usages and the nesting depth, and adds up the bits of each report. Order matters on both
 * sides: page, size, count, range and report ID stay in force until replaced, while usages last
 * only until the next main item.
 */
#include "sim/descriptor.h"

#include <algorithm>

namespace sim {

// The low two bits of the prefix give the data length, with 3 standing for four bytes; data
// follows low byte first. Signed values need room for the sign: logicalMaximum(255) becomes 26 FF
// 00, since a single FF would read back as -1. Zero still takes one data byte.
DescriptorWriter& DescriptorWriter::item(uint8_t tagType, uint32_t value, bool isSigned)
{
    int size;
    if (isSigned) {
        auto v = static_cast<int32_t>(value);
        size = (v >= -128 && v <= 127) ? 1 : (v >= -32768 && v <= 32767) ? 2 : 4;
    } else {
        size = value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : 4;
    }
    m_bytes.push_back(static_cast<uint8_t>(tagType | (size == 4 ? 3 : size)));
    for (int i = 0; i < size; ++i) m_bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return *this;
}

// Only a truncated item stops the scan. A pop without a push, a surplus end, a data item outside a
// collection or a reserved type clears the flag and the walk goes on.
std::vector<TopLevelCollection> scanTopLevelCollections(const std::vector<uint8_t>& d, bool* ok)
{
    struct Globals {
        uint32_t usagePage = 0, reportSize = 0, reportCount = 0;
        uint8_t reportId = 0;
    };
    std::vector<TopLevelCollection> result;
    std::vector<Globals> stack;
    Globals g;
    std::vector<uint32_t> usages;  // local usages since the last main item
    int depth = 0;
    bool good = true;
    size_t i = 0;
    while (i < d.size()) {
        uint8_t prefix = d[i];
        if (prefix == 0xFE) {  // long item: skipped
            if (i + 2 >= d.size()) {
                good = false;
                break;
            }
            // Prefix, length byte and tag byte make three, then the payload.
            i += 3 + d[i + 1];
            continue;
        }
        size_t size = prefix & 3;
        if (size == 3) size = 4;
        if (i + 1 + size > d.size()) {
            good = false;
            break;
        }
        uint32_t value = 0;
        for (size_t k = 0; k < size; ++k) value |= static_cast<uint32_t>(d[i + 1 + k]) << (8 * k);
        int type = (prefix >> 2) & 3;
        int tag = prefix >> 4;
        i += 1 + size;
        if (type == 1) {  // global
            switch (tag) {
                case 0:
                    g.usagePage = value;
                    break;
                case 7:
                    g.reportSize = value;
                    break;
                case 8:
                    g.reportId = static_cast<uint8_t>(value);
                    break;
                case 9:
                    g.reportCount = value;
                    break;
                case 10:
                    stack.push_back(g);
                    break;
                case 11:
                    if (stack.empty()) {
                        good = false;
                    } else {
                        g = stack.back();
                        stack.pop_back();
                    }
                    break;
                default:
                    break;
            }
        } else if (type == 2) {  // local
            // A four-byte usage carries its own page in the upper half; a shorter one takes the
            // page in force here, so 0x80 under page 1 is kept as 0x00010080.
            if (tag == 0) usages.push_back(size == 4 ? value : (g.usagePage << 16) | value);
        } else if (type == 0) {  // main
            if (tag == 10) {
                if (depth == 0) {
                    TopLevelCollection c;
                    // The first pending usage names the collection; with none, the current page is
                    // used with usage 0.
                    uint32_t u = usages.empty() ? (g.usagePage << 16) : usages.front();
                    c.usagePage = static_cast<uint16_t>(u >> 16);
                    c.usage = static_cast<uint16_t>(u & 0xFFFF);
                    result.push_back(std::move(c));
                }
                ++depth;
            } else if (tag == 12) {
                if (depth == 0)
                    good = false;
                else
                    --depth;
            } else if (tag == 8 || tag == 9 || tag == 11) {
                if (depth == 0 || result.empty()) {
                    good = false;
                } else {
                    auto& c = result.back();
                    auto& map = tag == 8 ? c.input : tag == 9 ? c.output : c.feature;
                    // The product is taken in 64 bits so that two large 32-bit values cannot wrap.
                    // Fields under one ID add up, as 2 x 1 + 6 x 1 = 8 bits for system control,
                    // and the sum is capped so that rounding up to bytes stays in range.
                    uint64_t bits = static_cast<uint64_t>(g.reportSize) * g.reportCount;
                    auto& layout = map[g.reportId];
                    layout.bits = static_cast<uint32_t>(std::min<uint64_t>(layout.bits + bits, 0xFFFFFF));
                }
            }
            usages.clear();
        } else {
            good = false;  // reserved item type
        }
    }
    if (depth != 0) good = false;
    if (ok) *ok = good;
    return result;
}

namespace {
constexpr uint32_t kData = 0x00, kConstant = 0x01, kVariable = 0x02, kRelative = 0x04;

// A 16-bit consumer usage array: the report carries one usage code (0 when idle).
void consumerUsageArray(DescriptorWriter& w, uint8_t reportId)
{
    // The caller must have set the usage page. The logical maximum goes out in four bytes, as FF
    // FF alone would mean -1.
    w.reportId(reportId)
        .usageMinimum(0)
        .usageMaximum(0xFFFF)
        .logicalMinimum(0)
        .logicalMaximum(0xFFFF)
        .reportSize(16)
        .reportCount(1)
        .input(kData);
}

// The eight modifier keys (left/right Ctrl, Shift, Alt, GUI) as one bit each.
void modifierBits(DescriptorWriter& w)
{
    // Leaves page 0x07, range 0..1 and one-bit fields in force, which both callers build on.
    w.usagePage(0x07)
        .usageMinimum(0xE0)
        .usageMaximum(0xE7)
        .logicalMinimum(0)
        .logicalMaximum(1)
        .reportSize(1)
        .reportCount(8)
        .input(kData | kVariable);
}

void vendorCommandReports(DescriptorWriter& w)
{
    w.reportId(kCommandReportId)
        .usage(0x01)
        .logicalMinimum(0)
        .logicalMaximum(0xFF)
        .reportSize(8)
        .reportCount(63)
        .input(kData | kVariable)
        .usage(0x02)
        .reportCount(63)
        .output(kData | kVariable);
}
}  // namespace

std::vector<uint8_t> commandInterfaceDescriptor()
{
    DescriptorWriter w;
    // 1: system control (power, sleep, wake)
    w.usagePage(0x01).usage(0x80).collection(0x01);
    // A two-bit field selects one of three usages; 0 lies outside the range 1..3 and selects none.
    // Six constant bits fill the byte.
    w.reportId(kSystemControlReportId)
        .usageMinimum(0x81)
        .usageMaximum(0x83)
        .logicalMinimum(1)
        .logicalMaximum(3)
        .reportSize(2)
        .reportCount(1)
        .input(kData)
        .reportSize(6)
        .input(kConstant);
    w.endCollection();
    // 2: keys beyond the boot report (modifier bits and a key bitmap)
    w.usagePage(0x01).usage(0x06).collection(0x01);
    w.reportId(kKeysReportId);
    modifierBits(w);
    // One bit for each of 120 usages, with size and range inherited from the modifiers: 8 + 120
    // bits make 16 bytes.
    w.usageMinimum(0x00).usageMaximum(0x77).reportCount(0x78).input(kData | kVariable);
    w.endCollection();
    // 3: consumer control; also carries the device's notification codes
    w.usagePage(0x0C).usage(0x01).collection(0x01);
    consumerUsageArray(w, kConsumerReportId);
    w.endCollection();
    // 4: vendor command channel
    w.usagePage(0xFF1C).usage(0x92).collection(0x01);
    vendorCommandReports(w);
    w.endCollection();
    return w.bytes();
}

// Has no report IDs, so the scanner files everything under ID 0: input 8 + 8 + 48 bits (8 bytes),
// output 5 + 3 bits (1 byte).
std::vector<uint8_t> bootKeyboardDescriptor()
{
    DescriptorWriter w;
    w.usagePage(0x01).usage(0x06).collection(0x01);
    modifierBits(w);
    w.reportCount(1).reportSize(8).input(kConstant);
    w.usagePage(0x08).usageMinimum(1).usageMaximum(5).reportCount(5).reportSize(1).output(kData | kVariable);
    w.reportCount(1).reportSize(3).output(kConstant);
    w.usagePage(0x07)
        .usageMinimum(0)
        .usageMaximum(0xFF)
        .logicalMinimum(0)
        .logicalMaximum(0xFF)
        .reportSize(8)
        .reportCount(6)
        .input(kData);
    w.endCollection();
    return w.bytes();
}

std::vector<uint8_t> bootMouseDescriptor()
{
    DescriptorWriter w;
    w.usagePage(0x01).usage(0x02).collection(0x01);
    w.usage(0x01).collection(0x00);
    w.usagePage(0x09)
        .usageMinimum(1)
        .usageMaximum(5)
        .logicalMinimum(0)
        .logicalMaximum(1)
        .reportSize(1)
        .reportCount(5)
        .input(kData | kVariable)
        .reportSize(3)
        .reportCount(1)
        .input(kConstant);
    // Two usages and a count of two give each axis its own 16-bit field.
    w.usagePage(0x01)
        .usage(0x30)
        .usage(0x31)
        .logicalMinimum(-32767)
        .logicalMaximum(32767)
        .reportSize(16)
        .reportCount(2)
        .input(kData | kVariable | kRelative);
    w.usage(0x38).logicalMinimum(-127).logicalMaximum(127).reportSize(8).reportCount(1).input(kData | kVariable |
                                                                                              kRelative);
    w.endCollection();
    w.endCollection();
    return w.bytes();
}

std::vector<uint8_t> headsetInterfaceDescriptor()
{
    DescriptorWriter w;
    w.usagePage(0x0C).usage(0x01).collection(0x01);
    consumerUsageArray(w, kHeadsetConsumerReportId);
    w.usagePage(0xFF1C);
    vendorCommandReports(w);
    // Page and value range carry over from the command reports. With its ID the report is 17 bytes
    // long.
    w.reportId(kHeadsetLightReportId).usage(0x03).reportSize(8).reportCount(16).output(kData | kVariable);
    w.endCollection();
    return w.bytes();
}

}  // namespace sim
