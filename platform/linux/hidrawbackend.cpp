#include "platform/linux/hidrawbackend.h"

// Placeholder until the hidraw backend lands: sees no device.
namespace {
class NoDeviceBackend final : public HidBackend {
public:
    std::vector<HidDeviceRecord> enumerate() override { return {}; }
    std::unique_ptr<HidConnection> open(const std::string&, const HidOpenOptions&) override { return nullptr; }
    bool waitForChange(int) override { return false; }
    void interruptWait() override {}
};
}  // namespace

std::shared_ptr<HidBackend> createHidrawBackend() { return std::make_shared<NoDeviceBackend>(); }
