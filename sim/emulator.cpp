#include "sim/emulator.h"

// Placeholder until the emulator lands.
namespace sim {
class CEmulator : public HidBackend {
public:
    std::vector<HidDeviceRecord> enumerate() override { return {}; }
    std::unique_ptr<HidConnection> open(const std::string&, const HidOpenOptions&) override { return nullptr; }
    bool waitForChange(int) override { return false; }
    void interruptWait() override {}
};

std::shared_ptr<CEmulator> createEmulatorFromList(const std::string&, std::string*) { return std::make_shared<CEmulator>(); }
std::shared_ptr<HidBackend> asBackend(const std::shared_ptr<CEmulator>& emulator) { return emulator; }
}  // namespace sim
