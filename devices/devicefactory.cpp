/*
 * Picks the command interfaces out of a backend's HID records and turns one of them into an opened
 * device object. findDevices classifies each record, then adds the model row and the path of a
 * matching notification collection. createDeviceObject chooses the class from the kind, binds the
 * model row, sets the device record and opens the interface, in that order. openDeviceNumber joins
 * the two steps for callers that know a device by its number.
 */
#include "devices/devicefactory.h"

#include "devices/catalogue.h"
#include "devices/keyboarddevice.h"
#include "devices/mousedevice.h"
#include "devices/mousepaddevice.h"
#include "headset/de6533device.h"

// Returns string literals, so the pointer stays valid after the FoundDevice is gone.
const char* FoundDevice::kindName() const
{
    switch (kind) {
        case KIND_KEYBOARD:
            return "keyboard";
        case KIND_KEYBOARD_RECEIVER:
            return "keyboard-receiver";
        case KIND_MOUSE:
            return "mouse";
        case KIND_MOUSE_RECEIVER:
            return "mouse-receiver";
        case KIND_MOUSEPAD:
            return "mousepad";
        case KIND_HEADSET:
            return "headset";
        default:
            return "unknown";
    }
}

int commandInterfaceKind(const HidDeviceRecord& r)
{
    InterfaceMatch m =
        matchInterface(r.vendorId, r.productId, r.interfaceNumber, r.collectionNumber, r.usagePage, r.usage);
    // The row is tested first because a miss carries role 0, the same value as ROLE_COMMAND.
    if (m.row < 0 || m.role != ROLE_COMMAND) return 0;
    // The mouse, its receiver and the mouse pad have the same six keys, so the match above stops
    // at the mouse's row for all three and only the version can separate them.
    if (r.vendorId == 0x320F && r.productId == 0x0000) {
        switch (r.version >> 8) {
            case 1:
                return KIND_MOUSE;
            case 2:
                return KIND_MOUSE_RECEIVER;
            case 3:
                return KIND_MOUSEPAD;
            default:
                // An unlisted version keeps the kind of the first matching row: 0x0400 gives
                // KIND_MOUSE, from row 4.
                return m.kind == KIND_MOUSE ? KIND_MOUSE : m.kind;
        }
    }
    if (m.kind == KIND_KEYBOARD || m.kind == KIND_KEYBOARD_RECEIVER || m.kind == KIND_HEADSET) return m.kind;
    return 0;
}

// Keeps the part of the path before the first '#', by which collections of one device node are
// grouped. Without a '#', find returns npos and the whole path is kept.
static std::string nodeOf(const std::string& path)
{
    return path.substr(0, path.find('#'));
}

std::vector<FoundDevice> findDevices(HidBackend& backend)
{
    const std::vector<HidDeviceRecord> records = backend.enumerate();
    std::vector<FoundDevice> found;
    for (const HidDeviceRecord& r : records) {
        const int kind = commandInterfaceKind(r);
        if (kind == 0) continue;
        FoundDevice f;
        f.record = r;
        f.kind = kind;
        f.receiver = kind == KIND_MOUSE_RECEIVER || kind == KIND_KEYBOARD_RECEIVER;
        if (kind == KIND_KEYBOARD_RECEIVER) {
            // A keyboard receiver serves the keyboard of its linked row.
            InterfaceMatch m =
                matchInterface(r.vendorId, r.productId, r.interfaceNumber, r.collectionNumber, r.usagePage, r.usage);
            // The row is a valid index here: commandInterfaceKind ran the same match and returns a
            // non-zero kind only when a row was found.
            const InterfaceRow& row = kInterfaceTable[m.row];
            // The receiver's own product ID 0x0000 has no option row, so the linked keyboard's IDs
            // are used: row 2 links to row 0, whose 0x024F finds option row 1.
            const InterfaceRow& linked = kInterfaceTable[row.linkedRow < kInterfaceRowCount ? row.linkedRow : m.row];
            f.modelRow = findDeviceOption(linked.vendorId, linked.productId, KIND_KEYBOARD, 0);
        } else {
            f.modelRow = findDeviceOption(r.vendorId, r.productId, kind == KIND_MOUSE_RECEIVER ? KIND_MOUSE : kind, 0);
        }
        // The notification collection is another path on the same node that matches a notification
        // row. If several qualify, the last one enumerated is kept; if none does, the path stays
        // empty.
        for (const HidDeviceRecord& n : records) {
            if (nodeOf(n.path) != nodeOf(r.path) || n.path == r.path) continue;
            InterfaceMatch nm =
                matchInterface(n.vendorId, n.productId, n.interfaceNumber, n.collectionNumber, n.usagePage, n.usage);
            if (nm.row >= 0 && nm.role == ROLE_NOTIFICATION) f.notificationPath = n.path;
        }
        found.push_back(std::move(f));
    }
    return found;
}

std::unique_ptr<CTalvaneUSBDevice> createDeviceObject(const FoundDevice& f, std::shared_ptr<HidBackend> backend)
{
    std::unique_ptr<CTalvaneUSBDevice> device;
    switch (f.kind) {
        case KIND_KEYBOARD:
        case KIND_KEYBOARD_RECEIVER:
            device = std::make_unique<CTalvaneKeyboardDevice>(backend);
            break;
        case KIND_MOUSE:
        case KIND_MOUSE_RECEIVER:
            device = std::make_unique<CTalvaneMouseDevice>(backend);
            break;
        case KIND_MOUSEPAD:
            device = std::make_unique<CTalvaneMousePadDevice>(backend);
            break;
        case KIND_HEADSET:
            // Tools reach the headset's lighting settings over the command protocol; its sound
            // settings belong to the audio library, which only the page starts.
            device = std::make_unique<CTalvaneDE6533Device>(backend);
            break;
        default:
            return nullptr;
    }
    // Each failure from here on returns nullptr, and the unique_ptr destroys the half-built
    // object.
    if (!device->bindCatalogueRow(f.modelRow)) return nullptr;
    DeviceRecord rec;
    rec.vendorId = f.record.vendorId;
    rec.productId = f.record.productId;
    // The device record gets the keyboard's product ID in place of the receiver's, for example
    // 0x024F instead of 0x0000. The modelRow test keeps -1 from being used as an index.
    if (f.kind == KIND_KEYBOARD_RECEIVER && f.modelRow >= 0) rec.productId = kDeviceOptionTable[f.modelRow].productId;
    rec.interfaceNumber = f.record.interfaceNumber;
    rec.collectionNumber = f.record.collectionNumber;
    rec.kind = f.kind;
    rec.role = ROLE_COMMAND;
    rec.usagePage = f.record.usagePage;
    rec.usage = f.record.usage;
    rec.path = f.record.path;
    device->setDeviceRecord(rec);
    if (!device->openCommandInterface(f.record.path, f.receiver)) return nullptr;
    return device;
}

// Numbers start at 0 and refer to a fresh enumeration on each call, so a number holds only while
// the set of devices stays the same. *found is written on success only, and both out pointers may
// be null.
std::unique_ptr<CTalvaneUSBDevice> openDeviceNumber(std::shared_ptr<HidBackend> backend, int n, FoundDevice* found,
                                                    std::string* error)
{
    if (!backend) {
        if (error) *error = "no HID backend";
        return nullptr;
    }
    const std::vector<FoundDevice> all = findDevices(*backend);
    if (n < 0 || size_t(n) >= all.size()) {
        if (error)
            *error = all.empty() ? "no keyboard, mouse, mouse pad or headset found"
                                 : "no device " + std::to_string(n) + " (found " + std::to_string(all.size()) + ")";
        return nullptr;
    }
    auto device = createDeviceObject(all[size_t(n)], backend);
    if (!device) {
        if (error) *error = "cannot open " + all[size_t(n)].record.path;
        return nullptr;
    }
    if (found) *found = all[size_t(n)];
    return device;
}
