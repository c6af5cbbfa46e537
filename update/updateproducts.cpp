/*
 * Enumerates the backend's HID interfaces, keeps the command ones that map to an update record,
 * and notes for each whether it opens for reading and writing.
 */
#include "update/updateproducts.h"

#include "devices/catalogue.h"

int updateRecordForInterface(int interfaceRow)
{
    if (interfaceRow < 0 || interfaceRow >= kInterfaceRowCount) return -1;
    const InterfaceRow& row = kInterfaceTable[interfaceRow];
    if (row.role != ROLE_COMMAND) return -1;
    // Receiver kinds are settled before the model lookup, so they get their fixed record whatever
    // deviceOptionForInterface would return.
    if (row.kind == KIND_KEYBOARD_RECEIVER) return kUpdateKeyboardReceiverRecord;
    if (row.kind == KIND_MOUSE_RECEIVER) return kUpdateMouseReceiverRecord;
    int model = deviceOptionForInterface(interfaceRow);
    // Valid models run from 0 to kUpdateProductCount - 1; a model equal to the count already gives
    // -1.
    return model >= 0 && model < kUpdateProductCount ? model : -1;
}

std::vector<ConnectedProduct> connectedUpdateProducts(HidBackend& backend)
{
    std::vector<ConnectedProduct> products;
    for (const HidDeviceRecord& r : backend.enumerate()) {
        InterfaceMatch m = matchInterface(r.vendorId, r.productId, r.interfaceNumber, r.collectionNumber, r.usagePage,
                                          r.usage, r.version);
        if (m.row < 0 || m.role != ROLE_COMMAND) continue;
        ConnectedProduct p;
        p.record = updateRecordForInterface(m.row);
        if (p.record < 0) continue;
        HidOpenOptions options;
        options.read = true;
        options.write = true;
        // A failed open doesn't drop the product: it stays listed with commandOpen false.
        p.commandOpen = backend.open(r.path, options) != nullptr;
        p.firmwareVersion = p.commandOpen ? r.version : 0;
        products.push_back(p);
    }
    return products;
}
