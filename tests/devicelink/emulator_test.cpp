// The device link against the emulated products: discovery matching, chunk walks on the wire,
// the receiver's replies, faults and notifications.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "devicelink/commands.h"
#include "devicelink/devicelink.h"
#include "devicelink/reportdescriptor.h"
#include "devices/catalogue.h"
#include "sim/emulator.h"

namespace {

// Keeps the path next to the match, so a row can be traced back to the record it came from.
struct Bound {
    std::string path;
    InterfaceMatch match;
};

// Each record of the emulator bound to its interface-table row, as discovery binds it.
std::vector<Bound> bindAll(HidBackend& backend)
{
    std::vector<Bound> out;
    for (const auto& r : backend.enumerate()) {
        HidPathKeys k = parseHidPath(r.path);
        // The keys in the path are enough to drop foreign records before anything is opened.
        if (!matchInterfaceKeys(k.vendorId, k.productId, k.interfaceNumber, k.collectionNumber)) continue;
        // HidInterface takes a shared_ptr but the backend is only borrowed here, so the deleter
        // does nothing. That holds as long as the interface does not outlive the reference, and it
        // ends with each pass of the loop.
        HidInterface itf(std::shared_ptr<HidBackend>(&backend, [](HidBackend*) {}));
        // A record that cannot be opened is skipped without a message; the test notices it as a
        // missing row.
        if (!itf.open(r.path, true, false, true, false)) continue;
        HidAttributes a = itf.attributes();
        HidCaps c = itf.caps();
        // Interface and collection come from the path, while usage and version are known only once
        // the record is open. The version matters because several products share the same keys.
        out.push_back({r.path, matchInterface(a.vendorId, a.productId, k.interfaceNumber, k.collectionNumber,
                                              c.usagePage, c.usage, a.versionNumber)});
    }
    return out;
}

// A test calls start first, which builds emulator, backend and link, and then openCommand, which
// picks the device and makes the link usable.
class EmulatorLink : public ::testing::Test {
protected:
    std::shared_ptr<sim::CEmulator> emulator;
    std::shared_ptr<HidBackend> backend;
    std::unique_ptr<DeviceLink> link;
    // Empty until openCommand has run, and pathOfCollection reads it, so that order has to be
    // kept. After another start it still refers to the earlier emulator's device until openCommand
    // is called again.
    std::shared_ptr<sim::CEmulatedDevice> device;

    void start(const std::string& list)
    {
        std::string error;
        emulator = sim::createEmulatorFromList(list, &error);
        // A fatal assertion in a helper leaves just the helper, so the test body carries on after
        // a failure here.
        ASSERT_TRUE(emulator) << error;
        backend = sim::asBackend(emulator);
        link = std::make_unique<DeviceLink>(backend);
    }
    // The device's record of one collection (3 consumer control, 4 commands).
    std::string pathOfCollection(int collection) const
    {
        for (const auto& p : device->paths())
            if (parseHidPath(p).collectionNumber == collection) return p;
        // An empty path means that the device has no such collection.
        return {};
    }
    // Opens the command interface of the first device of that name.
    void openCommand(const std::string& name)
    {
        device = emulator->findDevice(name);
        ASSERT_TRUE(device);
        std::string path = pathOfCollection(4);
        ASSERT_FALSE(path.empty());
        bool receiver = device->isReceiver();
        // The lock is held until the end of the function, so the interface, the mode and the open
        // flag change together for code that takes the same lock.
        std::lock_guard io(link->ioLock());
        HidInterface& itf = receiver ? link->receiverInterface() : link->wiredInterface();
        ASSERT_TRUE(itf.open(path, true, true, true, false));
        // The mode is set before the link is declared open, because a new link starts with the
        // receiver's chunk size of 24, which would be wrong for a wired device.
        link->setConnectionMode(receiver ? 2 : 1);
        link->setOpen(true);
    }
};

}  // namespace

TEST_F(EmulatorLink, EveryFormBindsToItsRow)
{
    start("keyboard,mouse,mouse-receiver,mousepad,headset,keyboard-5112,keyboard-receiver");
    std::vector<int> rows;
    for (const auto& b : bindAll(*backend)) rows.push_back(b.match.row);
    // Sorted so that the order of enumeration does not matter. Comparing whole lists also catches
    // a row bound twice. Rows 11 to 14 are absent; they are the second slots that repeat rows 0 to
    // 3.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 16}));
}

TEST_F(EmulatorLink, CommandCollectionDescribedAsTheProtocolNeeds)
{
    start("keyboard");
    openCommand("keyboard");
    HidCaps caps = link->wiredInterface().caps();
    EXPECT_EQ(caps.usagePage, 0xFF1C);
    EXPECT_EQ(caps.usage, 0x92);
    EXPECT_EQ(caps.inputReportByteLength, kFrameSize);
    EXPECT_EQ(caps.outputReportByteLength, kFrameSize);
}

TEST_F(EmulatorLink, KeyMapWriteWalksAndReadsBack)
{
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        start(mode == 1 ? "keyboard" : "keyboard-receiver");
        openCommand(mode == 1 ? "keyboard" : "keyboard-receiver");
        // Each pass has a new link, which is back at 512 bytes, so the length has to be set again.
        ASSERT_TRUE(link->setKeyMapLength(378));
        std::vector<uint8_t> map(378);
        for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint8_t>(i * 5 + 1);
        // Drops whatever was recorded before, so the frames looked at below belong to this
        // transfer and the read after it.
        device->clearFrames();
        ASSERT_EQ(BeginTransfer(*link), LINK_OK);
        ASSERT_EQ(WriteKeyMap(*link, 1, map.data()), LINK_OK);
        ASSERT_EQ(EndTransfer(*link), LINK_OK);
        auto frames = device->commandFrames(CMD_WRITE_KEY_MAP);
        // 378 bytes make six frames of 56 and one of 42 when wired, or fifteen of 24 and one of 18
        // through the receiver.
        ASSERT_EQ(frames.size(), mode == 1 ? 7u : 16u);
        EXPECT_EQ(frames.front().address(), 378);
        EXPECT_EQ(frames.back().payloadLength(), mode == 1 ? 42 : 18);
        std::vector<uint8_t> back(378);
        ASSERT_EQ(ReadKeyMap(*link, 1, back.data()), LINK_OK);
        EXPECT_EQ(back, map);
        auto all = device->commandFrames();
        // The read-back adds frames after the end of the transfer, so the end frame has to be
        // searched for and is not the last one.
        auto end = std::find_if(all.begin(), all.end(), [](const auto& f) { return f.command() == CMD_END_TRANSFER; });
        ASSERT_NE(end, all.end());
        // The frame before the end frame is needed next, and std::prev must not be applied to
        // begin().
        ASSERT_NE(end, all.begin());
        EXPECT_GE(end->time - std::prev(end)->time, std::chrono::milliseconds(10));
    }
}

TEST_F(EmulatorLink, DeviceInfoIsOneFrameWiredTwoThroughTheReceiver)
{
    for (const char* name : {"keyboard", "keyboard-receiver"}) {
        SCOPED_TRACE(name);
        start(name);
        openCommand(name);
        uint8_t info[kDeviceInfoSize] = {};
        ASSERT_EQ(ReadDeviceInfo(*link, info), LINK_OK);
        EXPECT_EQ(info[5], 126);  // key slots
        auto frames = device->commandFrames(CMD_READ_DEVICE_INFO);
        std::vector<int> lengths;
        // Collecting the lengths checks the number of frames and their sizes in a single
        // comparison.
        for (const auto& f : frames) lengths.push_back(f.payloadLength());
        EXPECT_EQ(lengths, device->isReceiver() ? (std::vector<int>{24, 10}) : (std::vector<int>{34}));
    }
}

TEST_F(EmulatorLink, ReceiverWithItsDeviceAway)
{
    start("mouse-receiver");
    openCommand("mouse-receiver");
    EXPECT_TRUE(QueryReceiverLink(*link));
    // The receiver itself stays plugged in and still answers. The query therefore turns false,
    // while an ordinary command gets a code that differs from silence.
    device->setAsleep(true);
    EXPECT_FALSE(QueryReceiverLink(*link));
    EXPECT_EQ(BeginTransfer(*link), LINK_RECEIVER_ONLY);
}

TEST_F(EmulatorLink, FaultsBecomeResultCodes)
{
    start("mouse");
    openCommand("mouse");
    sim::FaultSettings refused;
    // The fault covers one frame, and setFaults is called with a fresh structure for each step, so
    // the faults do not add up.
    refused.statusFrames = 1;
    refused.forcedStatus = 0xFE;
    device->setFaults(refused);
    EXPECT_EQ(BeginTransfer(*link), LINK_REFUSED_FE);
    sim::FaultSettings foreign;
    foreign.foreignFrames = 1;
    device->setFaults(foreign);
    EXPECT_EQ(BeginTransfer(*link), LINK_OK);  // the stray reply is read past
    sim::FaultSettings gone;
    // One more frame is answered before the device goes away, so BeginTransfer succeeds and the
    // read after it fails. Which error it gives is left open.
    gone.removeAfterFrames = 1;
    device->setFaults(gone);
    uint8_t info[kDeviceInfoSize];
    EXPECT_EQ(BeginTransfer(*link), LINK_OK);
    EXPECT_NE(ReadDeviceInfo(*link, info), LINK_OK);  // unplugged: fails, never hangs
}

TEST_F(EmulatorLink, NotificationsReachOnlyTheConsumerCollection)
{
    start("keyboard");
    openCommand("keyboard");
    HidInterface consumer(backend);
    // A separate handle on collection 3, next to the link's own on collection 4, as the two
    // collections are read independently.
    ASSERT_TRUE(consumer.open(pathOfCollection(3), true, false, true, false));
    ASSERT_TRUE(device->notifyResync());
    uint32_t n = 0;
    ASSERT_TRUE(consumer.readReport(consumer.inputReportBuffer(), consumer.inputReportLength(), &n, 1000));
    EXPECT_TRUE(consumer.unpackInputReport(consumer.inputReportBuffer(), n));
    uint8_t buf[kFrameSize];
    // The short timeout bounds the wait, since the expected outcome is that nothing arrives.
    EXPECT_FALSE(link->wiredInterface().readReport(buf, kFrameSize, &n, 50));  // not for the command reader
}

TEST_F(EmulatorLink, AHandleKeepingItsReportIdsIsNotHandedTheNodesOthers)
{
    // The notification reader shares its node with the command replies: a streamed light frame's
    // reply must not reach (and wake) it, while an unfiltered handle still sees every report.
    start("keyboard");
    openCommand("keyboard");
    // Both handles are opened at the backend on the same path, so the filter set below is the one
    // thing that sets them apart.
    std::shared_ptr<HidConnection> kept = backend->open(pathOfCollection(3), {});
    std::shared_ptr<HidConnection> plain = backend->open(pathOfCollection(3), {});
    ASSERT_TRUE(kept && plain);
    std::vector<uint8_t> raw;
    HidReportDescriptor parsed;
    ASSERT_TRUE(kept->reportDescriptor(raw) && parseReportDescriptor(raw.data(), raw.size(), parsed));
    ASSERT_GE(parsed.collections.size(), 3u);
    // Index 2 is the third collection, the one numbered 3 in the path; the size check above keeps
    // the index in range.
    const std::vector<uint8_t> ids = parsed.collections[2].reportIds[HID_INPUT];
    ASSERT_FALSE(ids.empty());
    // Set before any traffic, so that no unwanted report can already be waiting in the queue.
    kept->keepInputReports(ids);

    const uint8_t frame[6] = {1, 2, 3, 4, 5, 6};
    // The order of these two calls matters: the light reply is queued first and the notification
    // second, which is the order the plain handle must see.
    ASSERT_EQ(WriteLightFrame(*link, frame, sizeof frame), LINK_OK);
    ASSERT_TRUE(device->notifyResync());
    uint8_t buf[64] = {};
    ASSERT_GT(kept->read(buf, sizeof buf, 1000), 0);
    // binary_search needs the IDs in ascending order.
    EXPECT_TRUE(std::binary_search(ids.begin(), ids.end(), buf[0])) << int(buf[0]);
    // With a timeout of 0 the read returns at once, and 0 means that no report was there.
    EXPECT_EQ(kept->read(buf, sizeof buf, 0), 0);  // nothing else was queued for it
    ASSERT_GT(plain->read(buf, sizeof buf, 1000), 0);
    EXPECT_EQ(buf[0], kCommandReportId);  // the reply came first
    ASSERT_GT(plain->read(buf, sizeof buf, 1000), 0);
    EXPECT_TRUE(std::binary_search(ids.begin(), ids.end(), buf[0]));
}

// A reader blocked without a time limit can be stopped by closing its interface from another
// thread.
TEST_F(EmulatorLink, CloseEndsAPendingNotificationRead)
{
    start("keyboard");
    openCommand("keyboard");
    HidInterface consumer(backend);
    ASSERT_TRUE(consumer.open(pathOfCollection(3), true, false, true, false));
    // result starts as true, so a false at the end must have come from readReport. Both are atomic
    // because two threads use them.
    std::atomic<bool> done{false}, result{true};
    std::thread reader([&] {
        uint32_t n = 0;
        result = consumer.readReport(consumer.inputReportBuffer(), consumer.inputReportLength(), &n, -1);
        done = true;
    });
    // Gives the reader time to block in its read. If it is slower than that, the close comes first
    // and the read still has to fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    consumer.close();
    // If close did not wake the reader, the test would hang here.
    reader.join();
    EXPECT_TRUE(done.load());
    EXPECT_FALSE(result.load());
}
