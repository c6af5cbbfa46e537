#pragma once
// Helpers of the emulator tests: hand-built command frames sent through the HidBackend interface.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/emulator.h"

namespace simtest {

using Frame = std::array<uint8_t, 64>;

inline Frame makeFrame(uint8_t command, uint8_t length = 0, uint16_t address = 0,
                       const std::vector<uint8_t>& payload = {}, bool goodChecksum = true)
{
    Frame f{};
    f[0] = 4;
    f[3] = command;
    f[4] = length;
    f[5] = static_cast<uint8_t>(address);
    f[6] = static_cast<uint8_t>(address >> 8);
    for (size_t i = 0; i < payload.size() && i < 56; ++i) f[8 + i] = payload[i];
    unsigned sum = 0;
    for (int i = 3; i < 64; ++i) sum += f[i];
    if (!goodChecksum) ++sum;
    f[1] = static_cast<uint8_t>(sum);
    f[2] = static_cast<uint8_t>(sum >> 8);
    return f;
}

struct Reply {
    int length = 0;  // what read() returned
    Frame bytes{};
    uint8_t command() const { return bytes[3]; }
    uint8_t status() const { return bytes[7]; }
    std::vector<uint8_t> data(size_t n) const { return {bytes.begin() + 8, bytes.begin() + 8 + static_cast<long>(n)}; }
};

// Reads the next report of the given report ID (others are skipped, as a collection's reader does).
inline Reply readReport(HidConnection& c, int timeoutMs = 1000, uint8_t reportId = 4)
{
    Reply r;
    for (;;) {
        r.bytes.fill(0);
        r.length = c.read(r.bytes.data(), r.bytes.size(), timeoutMs);
        if (r.length <= 0 || r.bytes[0] == reportId) return r;
    }
}

inline Reply transact(HidConnection& c, const Frame& f, int timeoutMs = 1000)
{
    Reply r;
    r.length = c.write(f.data(), f.size(), timeoutMs);
    if (r.length != 64) return r;
    return readReport(c, timeoutMs);
}

// The path of a device's record with the given usage page (command collection: 0xFF1C, or the
// headset's single collection: 0x000C).
inline std::string pathOf(sim::CEmulator& e, int deviceId, uint16_t usagePage, int interfaceNumber = -1)
{
    auto dev = e.device(deviceId);
    for (const auto& r : e.enumerate()) {
        bool mine = false;
        for (const auto& p : dev->paths()) mine |= (p == r.path);
        if (mine && r.usagePage == usagePage && (interfaceNumber < 0 || r.interfaceNumber == interfaceNumber))
            return r.path;
    }
    return {};
}

inline std::string commandPath(sim::CEmulator& e, int deviceId)
{
    std::string p = pathOf(e, deviceId, 0xFF1C);
    return p.empty() ? pathOf(e, deviceId, 0x000C, 3) : p;
}

inline std::unique_ptr<HidConnection> openPath(sim::CEmulator& e, const std::string& path)
{
    HidOpenOptions o;
    o.read = o.write = true;
    return e.open(path, o);
}

// An emulator with one device, its command handle open.
struct OneDevice {
    explicit OneDevice(const std::string& name)
    {
        std::string error;
        id = emulator.plug(name, &error);
        EXPECT_GT(id, 0) << error;
        device = emulator.device(id);
        link = openPath(emulator, commandPath(emulator, id));
        EXPECT_TRUE(link);
    }
    Reply send(uint8_t command, uint8_t length = 0, uint16_t address = 0, const std::vector<uint8_t>& payload = {})
    {
        return transact(*link, makeFrame(command, length, address, payload));
    }
    sim::CEmulator emulator;
    int id = -1;
    std::shared_ptr<sim::CEmulatedDevice> device;
    std::unique_ptr<HidConnection> link;
};

}  // namespace simtest
