/*
 * Reads the information block of one connected device over its command link and prints it decoded,
 * followed by the raw bytes. The device number is checked first and looked up among the supported
 * interfaces, and a headset is turned away before anything is opened. A link is then opened on
 * either the wired or the receiver interface, and the block is read between the start and the end
 * of a transfer. Link result codes become sentences for the error output.
 */
#include <cstdio>
#include <string>

#include "devicelink/commands.h"
#include "devicelink/devicelink.h"
#include "devices/catalogue.h"
#include "tools/kestrunectl/ctl.h"
#include "tools/kestrunectl/interfacelist.h"

namespace {

// Turns a link result into text for the message. A code without its own sentence keeps its number,
// so it can still be looked up.
std::string linkError(int result)
{
    switch (result) {
        case LINK_NO_REPLY:
            return "no reply from the device (time-out or link closed)";
        case LINK_WRITE_FAILED:
            return "writing to the device failed (unplugged?)";
        case LINK_RECEIVER_ONLY:
            return "the receiver answered, but the device behind it is asleep or out of range";
        case LINK_REFUSED_FF:
            return "the device refused the command (status 0xFF)";
        case LINK_REFUSED_FE:
            return "the device reported a failure (status 0xFE)";
        case LINK_FOREIGN_REPLY:
            return "only replies to other commands came back";
        default:
            return "failed with code " + std::to_string(result);
    }
}

// Joins two bytes, low byte first: 0x40 followed by 0x06 gives 0x0640, which is 1600. The caller
// must make sure that p[1] is still inside the buffer.
unsigned le16(const uint8_t* p)
{
    return static_cast<unsigned>(p[0] | (p[1] << 8));
}

int verbInfo(CtlContext& ctx)
{
    std::string deviceArg = "0";
    ctx.takeOption("--device", deviceArg);
    if (!ctx.args.empty()) return ctlFail("info: unexpected argument " + ctx.args.front());
    // At most four characters, all digits, so std::stoi below can neither throw nor overflow, and
    // a minus sign is refused.
    if (deviceArg.empty() || deviceArg.size() > 4 || deviceArg.find_first_not_of("0123456789") != std::string::npos)
        return ctlFail("info: --device needs a device number from 'kestrunectl list'");
    const int wanted = std::stoi(deviceArg);

    auto backend = ctx.backend();
    if (!backend) return 1;
    // Points into the listed vector, which therefore has to stay alive and unchanged until the
    // last use of target in the printout.
    const ListedInterface* target = nullptr;
    auto listed = listSupportedInterfaces(*backend);
    int count = 0;
    for (const auto& li : listed) {
        // Interfaces with a negative device number cannot be chosen with --device, so they are
        // left out of the count shown in the error message.
        if (li.device < 0) continue;
        ++count;
        if (li.device == wanted) target = &li;
    }
    if (!target) {
        if (count == 0) return ctlFail("no supported device found");
        return ctlFail("no device " + deviceArg + " (" + std::to_string(count) + " found; see 'kestrunectl list')");
    }
    if (target->kind == KIND_HEADSET)
        return ctlFail("device " + deviceArg + " is the headset, which has no device-information block");

    const bool receiver = target->kind == KIND_MOUSE_RECEIVER || target->kind == KIND_KEYBOARD_RECEIVER;
    DeviceLink link(backend);
    {
        // The lock covers opening the interface and marking the link open with its mode. The
        // braces release it before the transfer starts.
        std::lock_guard io(link.ioLock());
        HidInterface& itf = receiver ? link.receiverInterface() : link.wiredInterface();
        if (!itf.open(target->record.path, true, true, true, false))
            return ctlFail("cannot open " + target->record.path + " (permissions? see the udev rule in data/udev)");
        link.setConnectionMode(receiver ? 2 : 1);
        link.setOpen(true);
    }

    int r = BeginTransfer(link);
    if (r != LINK_OK) return ctlFail("BeginTransfer: " + linkError(r));
    uint8_t info[kDeviceInfoSize] = {};
    // The result is kept instead of returned at once, so that EndTransfer runs in either case.
    // When both fail, the read error is the one reported.
    int readResult = ReadDeviceInfo(link, info);
    int endResult = EndTransfer(link);  // closes the transfer even after a failed read
    if (readResult != LINK_OK) return ctlFail("ReadDeviceInfo: " + linkError(readResult));
    if (endResult != LINK_OK) return ctlFail("EndTransfer: " + linkError(endResult));

    std::printf("device %d: row %d, %s (kind %d), %04x:%04x, %s\n", target->device, target->row,
                deviceKindName(target->kind), target->kind, target->record.vendorId, target->record.productId,
                receiver ? "receiver" : "wired");
    // Each key slot takes three bytes of key map, so 100 slots give a length of 300.
    std::printf("key slots:          %u (key-map length %u)\n", info[5], info[5] * 3u);
    std::printf("macro memory:       %u x 128 = %u bytes\n", info[6], info[6] * 128u);
    std::printf("variant:            0x%02x\n", info[7]);
    std::printf("sensor:             0x%04x\n", le16(info + 9));
    std::printf("resolution step:    %u cpi\n", info[11]);
    std::printf("resolution steps:   %u\n", le16(info + 12));
    // This reads bytes 14 and 15, so the block must be at least 16 bytes long.
    std::printf("lowest resolution:  %u cpi\n", le16(info + 14));
    std::printf("raw:               ");
    for (int i = 0; i < kDeviceInfoSize; ++i) std::printf(" %02x", info[i]);
    std::printf("\n");
    return 0;
}

}  // namespace

KESTRUNECTL_VERB("info", "info [--device N]       read and decode device N's information block", verbInfo);
