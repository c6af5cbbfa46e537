// Replies come from the device: run the commands over a device whose replies are the input.
// Input: byte 0 selects the mode (bit 0: receiver) and the key-map length (bits 1..7, × 3 + 3);
// then reports, each one length byte and that many bytes (length 0: the device vanishes).
#include <cstdint>

#include "devicelink/commands.h"
#include "devicelink/devicelink.h"
#include "fuzz/bytehid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    auto node = std::make_shared<fuzzhid::Node>();
    node->descriptor = fuzzhid::commandDescriptor();
    for (size_t pos = 1; pos < size;) {
        size_t len = data[pos++];
        len = std::min(len, size - pos);
        node->reports.emplace_back(data + pos, data + pos + len);
        pos += len;
    }
    auto backend = std::make_shared<fuzzhid::Backend>(node);
    DeviceLink link(backend);
    const bool receiver = data[0] & 1;
    HidInterface& itf = receiver ? link.receiverInterface() : link.wiredInterface();
    if (!itf.open("fuzz#vid_05ac&pid_024f&mi_01", true, true, true, false)) return 0;
    link.wiredInterface().open("fuzz#vid_05ac&pid_024f&mi_01", true, true, true, false);
    link.setConnectionMode(receiver ? 2 : 1);
    link.setKeyMapLength(static_cast<uint16_t>((data[0] >> 1) * 3 + 3));
    link.setOpen(true);

    static uint8_t buffer[4096];
    static const uint8_t payload[512] = {1, 2, 3};
    uint8_t status[64];
    QueryReceiverLink(link);
    ReadDeviceInfo(link, buffer);
    ReadKeyMap(link, 1, buffer);
    ReadLedIndexTable(link, buffer);
    ReadStatus(link, 0, status, 64);
    WriteKeyMap(link, 2, payload);
    WriteLightFrame(link, payload, 200);
    WriteRecoilData(link, payload, 120);
    ReadSettings(link, 64, buffer, 44);
    return 0;
}
