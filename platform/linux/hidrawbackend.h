#pragma once
// Real devices: hidapi (hidraw) enumeration and hidraw I/O, udev hot-plug events.
#include <memory>

#include "platform/hidbackend.h"

std::shared_ptr<HidBackend> createHidrawBackend();
