// Injected faults and receiver behaviour.
#include <thread>

#include "simtest.h"

using namespace simtest;
using sim::Area;

namespace {

// Exercises injected faults and the way a receiver answers for a device that is awake or asleep.
// Each fault test plugs a device, hands it a FaultSettings and watches what writes and reads
// return. Counters in the settings limit a fault to a number of frames and onlyCommand to one
// command, so the tests also check that normal answers come before or after it. The receiver tests
// tell the two states apart by the command byte of the reply and by byte 8 of the answer to 0xAA.
TEST(SimFaults, LatencyHoldsTheReplyBack)
{
    OneDevice d("keyboard");
    sim::FaultSettings f;
    f.latencyMs = 400;
    d.device->setFaults(f);
    Frame frame = makeFrame(0x01);
    // The latency does not make the write fail or shorten it. It shows in the reads below: timeout
    // 0 polls, 20 ms is far less than 400, and -1 waits until the reply is there.
    ASSERT_EQ(d.link->write(frame.data(), frame.size(), 1000), 64);
    uint8_t buffer[64];
    EXPECT_EQ(d.link->read(buffer, sizeof buffer, 0), 0);   // not there yet
    EXPECT_EQ(d.link->read(buffer, sizeof buffer, 20), 0);  // still not
    EXPECT_EQ(d.link->read(buffer, sizeof buffer, -1), 64);
    EXPECT_EQ(buffer[3], 0x01);
}

TEST(SimFaults, SilenceCountsFramesAndCanBeLimitedToOneCommand)
{
    OneDevice d("keyboard");
    sim::FaultSettings f;
    f.silentFrames = 1;
    // Frames of other commands do not use up the count: the 0x01 sent first is answered, and the
    // one silent frame is still left for 0x03.
    f.onlyCommand = 0x03;
    d.device->setFaults(f);
    EXPECT_EQ(d.send(0x01).length, 64);                               // other commands answer
    EXPECT_EQ(transact(*d.link, makeFrame(0x03, 34), 30).length, 0);  // silent once
    EXPECT_EQ(d.send(0x03, 34).length, 64);                           // then answers again
    // Resetting the settings also lifts the limit to command 0x03, without which the 0x02 frames
    // below would be answered. A count of -1 then keeps the device silent without end.
    f = {};
    f.silentFrames = -1;
    d.device->setFaults(f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(transact(*d.link, makeFrame(0x02), 10).length, 0);
    // The silent frames were still received and recorded.
    EXPECT_EQ(d.device->commandFrames(0x02).size(), 3u);
}

TEST(SimFaults, ForeignRepliesArriveBeforeTheRealOne)
{
    OneDevice d("keyboard");
    // Sent before the fault is set. The two foreign replies below carry this command number, which
    // tells them from the answer to 0x05.
    d.send(0x01);
    sim::FaultSettings f;
    f.foreignFrames = 1;
    f.foreignRepliesPerFrame = 2;
    d.device->setFaults(f);
    Frame frame = makeFrame(0x05, 4, 0);
    ASSERT_EQ(d.link->write(frame.data(), 64, 1000), 64);
    Reply first = readReport(*d.link), second = readReport(*d.link), third = readReport(*d.link);
    EXPECT_EQ(first.command(), 0x01);
    EXPECT_EQ(second.command(), 0x01);
    EXPECT_EQ(third.command(), 0x05);
    EXPECT_EQ(d.send(0x05, 4, 0).command(), 0x05);  // only one frame was affected
}

TEST(SimFaults, ForcedStatus)
{
    for (uint8_t status : {uint8_t{0xFF}, uint8_t{0xFE}}) {
        OneDevice d("mouse");
        sim::FaultSettings f;
        f.statusFrames = 2;
        f.forcedStatus = status;
        f.onlyCommand = 0x09;
        d.device->setFaults(f);
        // onlyCommand does not cover 0x01, so it keeps status 0 and leaves both forced statuses to
        // the first two 0x09 frames. The third one is normal again.
        EXPECT_EQ(d.send(0x01).status(), 0);
        EXPECT_EQ(d.send(0x09, 3, 0, {1, 2, 3}).status(), status);
        EXPECT_EQ(d.send(0x09, 3, 0, {1, 2, 3}).status(), status);
        EXPECT_EQ(d.send(0x09, 3, 0, {1, 2, 3}).status(), 0);
    }
}

TEST(SimFaults, RemovalInTheMiddleOfATransfer)
{
    OneDevice d("keyboard");
    auto notification = openPath(d.emulator, pathOf(d.emulator, d.id, 0x000C));
    ASSERT_TRUE(notification);
    // Enumerating marks the plug-in as seen, so the waitForChange(0) below can return true only
    // because of the removal.
    d.emulator.enumerate();
    sim::FaultSettings f;
    f.removeAfterFrames = 3;
    d.device->setFaults(f);
    std::thread reader([&] {
        uint8_t buffer[64];
        int n;
        // This handle also receives the replies to the three frames written through the other
        // handle, so the loop reads past them until a read returns something other than data.
        while ((n = notification->read(buffer, sizeof buffer, -1)) > 0) {
        }
        EXPECT_EQ(n, -1);  // ended by the removal
    });
    // Three frames at addresses 0, 56 and 112 are answered as usual. The fourth, at 168, is the
    // one whose write fails.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d.send(0x09, 56, static_cast<uint16_t>(56 * i)).status(), 0);
    Frame frame = makeFrame(0x09, 56, 168);
    EXPECT_EQ(d.link->write(frame.data(), 64, 1000), -1);
    // Returns only if the removal wakes a read that waits without a timeout.
    reader.join();
    EXPECT_FALSE(d.device->plugged());
    EXPECT_TRUE(d.emulator.waitForChange(0));
    EXPECT_TRUE(d.emulator.enumerate().empty());
    uint8_t buffer[64];
    EXPECT_EQ(d.link->read(buffer, sizeof buffer, 100), -1);
    // The fourth frame failed and is not in the record.
    EXPECT_EQ(d.device->commandFrames().size(), 3u);
    // The device object outlives its removal for whoever holds it.
    EXPECT_EQ(d.device->memory(Area::DeviceInfo, 5, 1), std::vector<uint8_t>{126});
}

TEST(SimReceiver, QueryAnswersWhileTheDeviceIsAwake)
{
    for (const char* name : {"keyboard-receiver", "mouse-receiver"}) {
        SCOPED_TRACE(name);
        OneDevice d(name);
        EXPECT_TRUE(d.device->isReceiver());
        Reply r = d.send(0xAA);
        EXPECT_EQ(r.command(), 0xAA);
        EXPECT_EQ(r.status(), 0);
        EXPECT_EQ(r.bytes[8], 0xFF);
        EXPECT_EQ(d.send(0x03, 24, 0).command(), 0x03);
    }
}

TEST(SimReceiver, AsleepDeviceAnswersThroughTheReceiverWithAA)
{
    OneDevice d("mouse-receiver:asleep");
    EXPECT_TRUE(d.device->asleep());
    Reply q = d.send(0xAA);
    EXPECT_EQ(q.command(), 0xAA);
    EXPECT_NE(q.bytes[8], 0xFF);
    // Covers three profiles of 128 bytes each, so a write that slipped through to any of them
    // would show in the comparison below.
    auto before = d.device->memory(Area::Settings, 0, 384);
    Reply w = d.send(0x06, 4, 0, {1, 2, 3, 4});
    // The reply carries 0xAA instead of the 0x06 that was sent. A caller has to compare the
    // command number to learn that its write was not carried out.
    EXPECT_EQ(w.command(), 0xAA);
    EXPECT_EQ(d.device->memory(Area::Settings, 0, 384), before);
    EXPECT_FALSE(d.device->notifyResync());
    d.device->setAsleep(false);
    EXPECT_EQ(d.send(0xAA).bytes[8], 0xFF);
    EXPECT_EQ(d.send(0x06, 4, 0, {1, 2, 3, 4}).status(), 0);
    // Only receivers sleep.
    OneDevice wired("mouse");
    wired.device->setAsleep(true);
    EXPECT_FALSE(wired.device->asleep());
}

TEST(SimReceiver, KeyboardReceiverServesTheChosenKeyboard)
{
    OneDevice d("keyboard-receiver:product=0x5112:variant=8");
    // The product option chooses the keyboard behind the receiver, while the receiver's own
    // product id stays 0. The chosen one is found in the device information, low byte first: 0x12,
    // 0x51 for 0x5112.
    EXPECT_EQ(d.link->productId(), 0x0000);
    auto info = d.send(0x03, 24, 0).data(24);
    EXPECT_EQ(info[2] | (info[3] << 8), 0x5112);
    EXPECT_EQ(info[7], 8);
    EXPECT_EQ(info[5], 126);
}

}  // namespace
