/*
 * Binds the HID records that are present to rows of the interface table. A record must first match
 * by the keys in its path, then by its usage and version too, and it takes the first free row with
 * equal keys. Enumeration order thus decides which of several equal interfaces gets which row and
 * device number.
 */
#include "tools/kestrunectl/interfacelist.h"

#include "devicelink/hidinterface.h"
#include "devices/catalogue.h"

std::vector<ListedInterface> listSupportedInterfaces(HidBackend& backend)
{
    std::vector<ListedInterface> out;
    bool used[kInterfaceRowCount] = {};
    int devices = 0;
    for (const HidDeviceRecord& rec : backend.enumerate()) {
        HidPathKeys keys = parseHidPath(rec.path);
        if (!matchInterfaceKeys(keys.vendorId, keys.productId, keys.interfaceNumber, keys.collectionNumber)) continue;
        InterfaceMatch m = matchInterface(rec.vendorId, rec.productId, keys.interfaceNumber, keys.collectionNumber,
                                          rec.usagePage, rec.usage, rec.version);
        if (m.row < 0) continue;
        const InterfaceRow& first = kInterfaceTable[m.row];
        int slot = -1;
        // If rows 5 and 8 have equal keys, the first record matching row 5 gets 5, the second
        // finds it used and gets 8, and a third is left out.
        for (int i = m.row; i < kInterfaceRowCount && slot < 0; ++i) {
            const InterfaceRow& r = kInterfaceTable[i];
            if (!used[i] && r.kind == first.kind && r.vendorId == first.vendorId && r.productId == first.productId &&
                r.interfaceNumber == first.interfaceNumber && r.collectionNumber == first.collectionNumber &&
                r.usagePage == first.usagePage && r.usage == first.usage)
                slot = i;
        }
        if (slot < 0) continue;  // every slot of this kind is taken
        used[slot] = true;
        ListedInterface li;
        li.row = slot;
        li.kind = m.kind;
        li.role = m.role;
        li.record = rec;
        // Numbers run from 0 in enumeration order; other roles keep -1 and use up no number.
        if (m.role == ROLE_COMMAND) li.device = devices++;
        out.push_back(std::move(li));
    }
    return out;
}

const char* deviceKindName(int kind)
{
    switch (kind) {
        case KIND_KEYBOARD:
            return "keyboard";
        case KIND_MOUSE:
            return "mouse";
        case KIND_MOUSEPAD:
            return "mouse pad";
        case KIND_MOUSE_RECEIVER:
            return "mouse (receiver)";
        case KIND_HEADSET:
            return "headset";
        case KIND_KEYBOARD_RECEIVER:
            return "keyboard receiver";
        default:
            return "unknown";
    }
}
