/*
 * Sets up a link on the fake device: openLink() opens both interfaces before marking the link
 * open, and frames() then copies out what the device received.
 */
#pragma once
#include <gtest/gtest.h>

#include "devicelink/commands.h"
#include "devicelink/devicelink.h"
#include "fakehid.h"

// A DeviceLink whose wired and receiver interfaces both reach one scripted fake device.
class LinkTest : public ::testing::Test {
protected:
    // Members are initialised in this order, and both device and link need backend.
    std::shared_ptr<fakehid::Backend> backend = std::make_shared<fakehid::Backend>();
    std::shared_ptr<fakehid::State> device = backend->state();
    DeviceLink link{backend};

    void openLink(int mode)
    {
        ASSERT_TRUE(link.wiredInterface().open(fakehid::Backend::kCommandPath, true, true, true, false));
        ASSERT_TRUE(link.receiverInterface().open(fakehid::Backend::kCommandPath, true, true, true, false));
        link.setConnectionMode(mode);
        link.setOpen(true);
    }
    std::vector<std::vector<uint8_t>> frames()
    {
        std::lock_guard lock(device->mutex);
        std::vector<std::vector<uint8_t>> out;
        for (const auto& f : device->written) out.push_back(f.bytes);
        return out;
    }
    // Low byte first, as in echoReply(): 0x18, 0x01 gives 0x0118. The frame needs at least seven
    // bytes.
    static uint16_t address(const std::vector<uint8_t>& f) { return static_cast<uint16_t>(f[5] | (f[6] << 8)); }
};
