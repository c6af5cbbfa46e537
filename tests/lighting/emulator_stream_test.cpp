// Host-driven frames from the lighting thread reaching the emulated keyboard.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "devicelink/commands.h"
#include "devicelink/devicelink.h"
#include "sim/emulator.h"
#include "tests/lighting/fakehost.h"

namespace {

// The fake device, sending its LED records as the keyboard's light frame (page-position order).
class StreamingHost : public FakeLightingHost {
public:
    // The link is held by reference, so it must outlive this host.
    explicit StreamingHost(DeviceLink& link) : link(link) {}
    int sendLightFrame() override
    {
        std::array<uint8_t, 378> frame{};
        {
            // The same mutex is handed out by ledLock(). It covers only the packing and the copy
            // into last, so the write to the link does not hold it.
            std::lock_guard l(lock);
            for (int i = 0; i < 126; ++i) {
                // LED i fills bytes 3i to 3i + 2, so LED 125 ends at byte 377, the last of the
                // 378.
                putScaledLed(records[size_t(i)], &frame[size_t(3 * i)]);
            }
            last = frame;
        }
        ++sendCalls;
        return WriteLightFrame(link, frame.data(), uint16_t(frame.size()));
    }
    DeviceLink& link;
    std::array<uint8_t, 378> last{};
};

}  // namespace

TEST(LightingStream, HostDrivenFramesReachTheEmulatedKeyboard)
{
    std::string error;
    auto emulator = sim::createEmulatorFromList("keyboard", &error);
    ASSERT_TRUE(emulator) << error;
    auto backend = sim::asBackend(emulator);
    std::string path;
    for (const HidDeviceRecord& r : backend->enumerate())
        if (r.usagePage == 0xFF1C) path = r.path;
    DeviceLink link(backend);
    ASSERT_TRUE(link.wiredInterface().open(path, true, true, true, false));
    link.setConnectionMode(1);
    link.setOpen(true);
    ASSERT_EQ(EnableSoftwareLighting(link), LINK_OK);

    StreamingHost host(link);
    // A period above 0 turns sending on; the base class default of 0 would stream nothing.
    host.framePeriodMs = 5;
    host.setMode(30);
    host.setting.multiColor = 1;
    auto keyboard = emulator->findDevice("keyboard");
    ASSERT_TRUE(keyboard);
    {
        LightingThread thread(host);
        thread.start();
        // Waits at most 500 x 10 ms, about 5 seconds, and ends early once 20 frames have arrived.
        for (int i = 0; i < 500 && keyboard->lightFrameCount() < 20; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Sending must have ended before host.last is read below, because that read takes no lock.
        thread.stop();
        EXPECT_GE(thread.framesSent(), 20u);
    }
    EXPECT_GE(keyboard->lightFrameCount(), 20u);
    // The device holds the last frame sent, byte for byte.
    const std::vector<uint8_t> shown = keyboard->memory(sim::Area::LightFrame, 0, host.last.size());
    ASSERT_EQ(shown.size(), host.last.size());
    EXPECT_TRUE(std::equal(shown.begin(), shown.end(), host.last.begin()));
    // Two all-zero buffers would also compare equal, so this shows that real light data arrived.
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](uint8_t b) { return b != 0; }));
    link.setOpen(false);
    link.wiredInterface().close();
}
