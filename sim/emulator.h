#pragma once
#include <memory>
#include <string>

#include "platform/hidbackend.h"

namespace sim {

class CEmulator;

// Builds an emulator with the devices of a comma-separated list of --simulate names plugged in.
// nullptr and a one-line message in *error when a name is unknown.
std::shared_ptr<CEmulator> createEmulatorFromList(const std::string& list, std::string* error);
std::shared_ptr<HidBackend> asBackend(const std::shared_ptr<CEmulator>& emulator);

}  // namespace sim
