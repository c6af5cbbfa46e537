#pragma once
// An in-process HID node for the fuzz targets: a fixed report descriptor and a list of input
// reports handed out one per read (a time-out once they run out). Writes always succeed.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/hidbackend.h"

namespace fuzzhid {

struct Node {
    std::vector<uint8_t> descriptor;
    std::deque<std::vector<uint8_t>> reports;
};

class Connection final : public HidConnection {
public:
    explicit Connection(std::shared_ptr<Node> n) : m_node(std::move(n)) {}
    uint16_t vendorId() const override { return 0x05AC; }
    uint16_t productId() const override { return 0x024F; }
    uint16_t versionNumber() const override { return 0x0100; }
    bool reportDescriptor(std::vector<uint8_t>& out) const override
    {
        out = m_node->descriptor;
        return true;
    }
    int write(const uint8_t*, size_t length, int) override { return static_cast<int>(length); }
    int read(uint8_t* buffer, size_t length, int) override
    {
        if (m_node->reports.empty()) return 0;
        auto r = std::move(m_node->reports.front());
        m_node->reports.pop_front();
        if (r.empty()) return -1;  // an empty entry stands for a vanished device
        size_t n = std::min(length, r.size());
        std::copy(r.begin(), r.begin() + static_cast<long>(n), buffer);
        return static_cast<int>(n);
    }
    void cancel() override {}

private:
    std::shared_ptr<Node> m_node;
};

class Backend final : public HidBackend {
public:
    explicit Backend(std::shared_ptr<Node> n) : m_node(std::move(n)) {}
    std::vector<HidDeviceRecord> enumerate() override { return {}; }
    std::unique_ptr<HidConnection> open(const std::string&, const HidOpenOptions&) override
    {
        return std::make_unique<Connection>(m_node);
    }
    bool waitForChange(int) override { return false; }
    void interruptWait() override {}

private:
    std::shared_ptr<Node> m_node;
};

// The vendor command collection: report ID 4, 63 data bytes in and out.
inline std::vector<uint8_t> commandDescriptor()
{
    return {0x06, 0x1C, 0xFF, 0x09, 0x92, 0xA1, 0x01, 0x85, 0x04, 0x15, 0x00, 0x26, 0xFF, 0x00,
            0x75, 0x08, 0x95, 0x3F, 0x09, 0x01, 0x81, 0x02, 0x09, 0x02, 0x91, 0x02, 0xC0};
}

}  // namespace fuzzhid
