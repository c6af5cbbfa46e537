// Device notifications on the consumer collection, and input reports reaching every handle.
#include <thread>

#include "simtest.h"

using namespace simtest;

namespace {

// Checks the notification codes, their effect on stored settings and how input reports spread over
// open handles. readCode takes one three-byte report, the id followed by the code with its low
// byte first, so 03 01 04 gives 0x0401; any other length gives 0xFFFF. The tests trigger a
// notification on the device object and read it back through a handle, mostly on the consumer
// collection.
uint16_t readCode(HidConnection& c, uint8_t reportId = 3)
{
    Reply r = readReport(c, 1000, reportId);
    if (r.length != 3) return 0xFFFF;
    return static_cast<uint16_t>(r.bytes[1] | (r.bytes[2] << 8));
}

TEST(SimNotifications, CodesOfTheEventTable)
{
    struct Case {
        const char* what;
        bool (*send)(sim::CEmulatedDevice&);
        uint16_t code;
    };
    // The codes carry their arguments. Key 0x21 in phase 1 gives 0x0521 and key 0x7D in phase 2
    // gives 0x067D, while profile 1 with layer 3 gives 0x1131, the layer in the second-lowest hex
    // digit and the profile in the lowest.
    const Case cases[] = {
        {"resync", [](sim::CEmulatedDevice& d) { return d.notifyResync(); }, 0x0401},
        {"rebuild", [](sim::CEmulatedDevice& d) { return d.notifyRebuild(); }, 0x0402},
        {"button", [](sim::CEmulatedDevice& d) { return d.notifyButtonPressed(); }, 0x0403},
        {"key phase 1", [](sim::CEmulatedDevice& d) { return d.notifyKey(0x21, 1); }, 0x0521},
        {"key phase 2", [](sim::CEmulatedDevice& d) { return d.notifyKey(0x7D, 2); }, 0x067D},
        {"profile", [](sim::CEmulatedDevice& d) { return d.switchProfile(2); }, 0x1002},
        {"profile and layer", [](sim::CEmulatedDevice& d) { return d.switchProfile(1, 3); }, 0x1131},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::CEmulator e;
        int id = e.plug("keyboard");
        auto handle = openPath(e, pathOf(e, id, 0x000C));
        ASSERT_TRUE(handle);
        ASSERT_TRUE(c.send(*e.device(id)));
        EXPECT_EQ(readCode(*handle), c.code);
    }
}

TEST(SimNotifications, ProfileSwitchIsStoredOnTheDevice)
{
    OneDevice d("mouse");
    ASSERT_TRUE(d.device->switchProfile(2, 4));
    EXPECT_EQ(d.device->activeProfile(), 2);
    // The command channel must agree with the device object: byte 0 of the settings holds the
    // active profile.
    EXPECT_EQ(d.send(0x05, 1, 0).bytes[8], 2);
    // A profile takes 128 bytes of settings, and the layer is byte 12 of its block: 2 * 128 + 12 =
    // 268 for profile 2.
    EXPECT_EQ(d.device->memory(sim::Area::Settings, 2 * 128 + 12, 1), std::vector<uint8_t>{4});
    // Out-of-range arguments are refused and not clipped: 2 is the last profile, and 3 is not a
    // key phase.
    EXPECT_FALSE(d.device->switchProfile(3));
    EXPECT_FALSE(d.device->notifyKey(1, 3));
}

TEST(SimNotifications, EveryHandleOfTheNodeGetsEveryReport)
{
    OneDevice d("keyboard");
    auto consumer = openPath(d.emulator, pathOf(d.emulator, d.id, 0x000C));
    ASSERT_TRUE(consumer);
    // Sent before the command, so both handles must deliver the notification first and the reply
    // second.
    d.device->notifyResync();
    Frame f = makeFrame(0x1A, 6, 0);
    ASSERT_EQ(d.link->write(f.data(), 64, 1000), 64);
    // The command handle sees the notification before its reply; the consumer handle sees both.
    Reply first = readReport(*d.link, 1000, 3);
    EXPECT_EQ(first.length, 3);
    EXPECT_EQ(readReport(*d.link).command(), 0x1A);
    EXPECT_EQ(readCode(*consumer), 0x0401);
    EXPECT_EQ(readReport(*consumer).command(), 0x1A);
    // Interface 0 is another node: nothing arrives there.
    auto boot = openPath(d.emulator, pathOf(d.emulator, d.id, 0x0001, 0));
    ASSERT_TRUE(boot);
    d.device->notifyResync();
    uint8_t buffer[64];
    // Both notifications were sent before this poll, so 0 means that nothing was queued for this
    // node.
    EXPECT_EQ(boot->read(buffer, sizeof buffer, 0), 0);
}

TEST(SimNotifications, HeadsetAndReceiverNotify)
{
    OneDevice headset("headset");
    ASSERT_TRUE(headset.device->notifyResync());
    // The headset sends its codes in report 1, not in report 3 like the keyboard.
    EXPECT_EQ(readCode(*headset.link, 1), 0x0401);

    OneDevice receiver("keyboard-receiver");
    auto consumer = openPath(receiver.emulator, pathOf(receiver.emulator, receiver.id, 0x000C));
    ASSERT_TRUE(receiver.device->switchProfile(1));
    EXPECT_EQ(readCode(*consumer), 0x1001);
}

TEST(SimNotifications, UnreadReportsAreBounded)
{
    OneDevice d("keyboard");
    // Nobody reads meanwhile, so the reports pile up. The key number wraps at 256, which does not
    // matter because the reports are just counted.
    for (int i = 0; i < 1000; ++i) d.device->notifyKey(static_cast<uint8_t>(i), 1);
    int count = 0;
    uint8_t buffer[64];
    while (d.link->read(buffer, sizeof buffer, 0) > 0) ++count;
    EXPECT_LE(count, 256);
    // Overflow may drop some reports but must not leave the queue empty.
    EXPECT_GT(count, 0);
}

}  // namespace
