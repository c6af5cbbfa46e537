/*
 * Checks how hidraw device nodes are turned into path strings and back, and how the backend built
 * on them waits and enumerates. A path is the node name, then '#' and the identifying tokens;
 * building, parsing and the node check must agree, because opening and enumeration rely on the
 * same form. The record tests feed descriptor bytes straight in, so they need no hardware.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "devicelink/hidinterface.h"
#include "platform/linux/hidrawbackend.h"

TEST(HidrawPath, BuiltPathsParseBack)
{
    struct Case {
        int interface, collection;
        const char* expected;
    };
    for (const Case& c :
         {Case{1, 4, "/dev/hidraw3#vid_05ac&pid_024f&mi_01&col04"}, Case{3, 0, "/dev/hidraw3#vid_05ac&pid_024f&mi_03"},
          Case{-1, 0, "/dev/hidraw3#vid_05ac&pid_024f"}, Case{0, 17, "/dev/hidraw3#vid_05ac&pid_024f&mi_00&col11"}}) {
        std::string p = buildHidrawPath("/dev/hidraw3", 0x05AC, 0x024F, c.interface, c.collection);
        EXPECT_EQ(p, c.expected);
        HidPathKeys k = parseHidPath(p);
        EXPECT_EQ(k.vendorId, 0x05AC);
        EXPECT_EQ(k.productId, 0x024F);
        // Interface -1 leaves out the mi token, and a missing token parses as 0. So -1 and 0 build
        // different paths but read back alike.
        EXPECT_EQ(k.interfaceNumber, std::max(c.interface, 0));
        EXPECT_EQ(k.collectionNumber, c.collection);
        EXPECT_EQ(hidrawNodeOfPath(p), "/dev/hidraw3");
    }
}

TEST(HidrawPath, OnlyHidrawNodesAreOpened)
{
    // The node name must match in full: a missing number, a trailing space, a relative path or
    // anything after the digits is refused.
    for (const char* bad : {"", "/dev/hidraw", "/dev/hidrawX", "/dev/hidraw1/../../etc/passwd", "/etc/passwd",
                            "/dev/hidraw1 ", "dev/hidraw1"})
        EXPECT_FALSE(isHidrawNode(bad)) << bad;
    EXPECT_TRUE(isHidrawNode("/dev/hidraw12"));
    auto backend = createHidrawBackend();
    // The tokens after '#' are well formed here, so the refusal comes from the node part alone.
    EXPECT_EQ(backend->open("/etc/passwd#vid_05ac&pid_024f", {}), nullptr);
    EXPECT_EQ(backend->open("garbage \x01\xff", {}), nullptr);
}

TEST(HidrawRecords, OneRecordPerTopLevelCollection)
{
    const std::vector<uint8_t> twoCollections = {
        0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x03, 0x75, 0x10, 0x95, 0x01, 0x19,
        0x00, 0x2A, 0xFF, 0x03, 0x81, 0x00, 0xC0, 0x06, 0x1C, 0xFF, 0x09, 0x92, 0xA1,
        0x01, 0x85, 0x04, 0x75, 0x08, 0x95, 0x3F, 0x09, 0x01, 0x81, 0x02, 0xC0,
    };
    // The last two numbers are the usage page and usage to fall back on; they show up again below,
    // where the descriptor cannot be read.
    HidrawNodeInfo info{"/dev/hidraw5", 0x05AC, 0x024F, 0x0102, 1, 0x0001, 0x0006};
    auto recs = hidrawRecordsForNode(info, twoCollections);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].path, "/dev/hidraw5#vid_05ac&pid_024f&mi_01&col01");
    EXPECT_EQ(recs[0].usagePage, 0x000C);
    EXPECT_EQ(recs[1].collectionNumber, 2);
    EXPECT_EQ(recs[1].usagePage, 0xFF1C);
    EXPECT_EQ(recs[1].usage, 0x92);
    EXPECT_EQ(recs[1].version, 0x0102);

    // A single collection carries no collection token; an unreadable descriptor keeps hidapi's usage.
    const std::vector<uint8_t> one(twoCollections.begin(), twoCollections.begin() + 20);
    // The first 20 bytes hold the first collection alone.
    recs = hidrawRecordsForNode(info, one);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].path, "/dev/hidraw5#vid_05ac&pid_024f&mi_01");
    EXPECT_EQ(recs[0].collectionNumber, 0);
    EXPECT_EQ(recs[0].usagePage, 0x000C);
    recs = hidrawRecordsForNode(info, {0xA1});
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].usagePage, 0x0001);
    EXPECT_EQ(recs[0].usage, 0x0006);
}

TEST(HidrawBackendTest, WaitForChangeReturnsOnInterrupt)
{
    auto backend = createHidrawBackend();
    // The pause lets the main thread enter the wait first. If the interrupt still wins the race,
    // the wait returns anyway, as the second half of the test requires.
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        backend->interruptWait();
    });
    EXPECT_FALSE(backend->waitForChange(-1));  // would block forever without the interrupt
    waker.join();
    backend->interruptWait();  // an interrupt before the wait ends it at once
    EXPECT_FALSE(backend->waitForChange(-1));
}

TEST(HidrawBackendTest, EnumerationWithoutDevicesIsEmptyNotAnError)
{
    auto backend = createHidrawBackend();
    // With no devices the loop body never runs; on a machine that has some, their paths must still
    // name real hidraw nodes.
    for (const auto& r : backend->enumerate()) EXPECT_TRUE(isHidrawNode(hidrawNodeOfPath(r.path))) << r.path;
}
