// Report descriptors come from the device: parse any bytes, open an interface on every
// collection they describe and unpack a report against it.
// Input: 2 bytes descriptor length (little-endian), the descriptor, then one input report.
#include <cstdint>
#include <string>

#include "devicelink/hidinterface.h"
#include "devicelink/reportdescriptor.h"
#include "fuzz/bytehid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    size_t descLen = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
    const uint8_t* desc = data + 2;
    const uint8_t* report = desc + descLen;
    size_t reportLen = size - 2 - descLen;

    HidReportDescriptor parsed;
    if (!parseReportDescriptor(desc, descLen, parsed)) return 0;

    auto node = std::make_shared<fuzzhid::Node>();
    node->descriptor.assign(desc, desc + descLen);
    auto backend = std::make_shared<fuzzhid::Backend>(node);
    HidInterface itf(backend);
    size_t collections = std::min<size_t>(parsed.collections.size(), 8);
    for (size_t c = 1; c <= collections; ++c) {
        char path[64];
        std::snprintf(path, sizeof path, "fuzz#vid_05ac&pid_024f&mi_01&col%02zx", c);
        if (!itf.open(path, true, true, true, false)) continue;
        if (reportLen > 0) itf.unpackInputReport(report, static_cast<uint32_t>(reportLen));
        // Also as a report of each of the collection's own IDs.
        for (uint8_t id : itf.collection().reportIds[HID_INPUT]) {
            std::vector<uint8_t> r(report, report + reportLen);
            if (r.empty()) r.push_back(0);
            r[0] = id;
            itf.unpackInputReport(r.data(), static_cast<uint32_t>(r.size()));
        }
        itf.close();
    }
    return 0;
}
