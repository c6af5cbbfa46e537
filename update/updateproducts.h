#pragma once
// The connected products as the update check sees them, found by enumerating a HID backend and
// matching each command interface against the device catalogue.
#include <vector>

#include "platform/hidbackend.h"
#include "update/updatecheck.h"

// The update record of a matched interface: the model row for products with a page of their own,
// kUpdateKeyboardReceiverRecord / kUpdateMouseReceiverRecord for a product reached through its
// 2.4 GHz receiver (the receiver's firmware answers). -1 for anything else.
int updateRecordForInterface(int interfaceRow);

// One entry per command interface present; its firmware version is the interface's HID version
// number, and 0 when the interface cannot be opened for commands.
std::vector<ConnectedProduct> connectedUpdateProducts(HidBackend& backend);
