#pragma once
// The HID interfaces of the interface table that are present now, each bound to its table row as
// discovery binds them: the first row with the same match keys (and, for the mouse family, the
// kind its version number names) whose slot is still free.
#include <string>
#include <vector>

#include "platform/hidbackend.h"

struct ListedInterface {
    int row = -1;
    int kind = 0;
    int role = 0;
    int device = -1;  // number of the device (command interfaces only), for "info --device N"
    HidDeviceRecord record;
};

std::vector<ListedInterface> listSupportedInterfaces(HidBackend& backend);
const char* deviceKindName(int kind);
