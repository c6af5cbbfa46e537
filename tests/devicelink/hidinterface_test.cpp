/*
 * Tests HidInterface against the scripted backend: identity tokens in paths, enumeration, opening
 * and closing, filtering of reports and unpacking them into data items. Apart from the path cases,
 * each test builds a fakehid::Backend and passes it to one or two interfaces. Tests steer the
 * outcome through backend->state(), whose records, descriptor and reply queue feed the interface,
 * so they must be changed before the call that is meant to see them.
 */
#include <gtest/gtest.h>

#include <thread>

#include "common/casename.h"
#include "devicelink/hidinterface.h"
#include "fakehid.h"

// A number whose token is absent or has no digits is expected as 0.
struct PathCase {
    const char* path;
    uint16_t vendor, product;
    int interface, collection;
};

class HidPath : public ::testing::TestWithParam<PathCase> {};

// Numbers are hexadecimal, so col0a is collection 10, and token names match in either case. Vendor
// and product keep the low 16 bits: -1 becomes 0xFFFF and 123456789 becomes 0x6789.
TEST_P(HidPath, TokensParsedLikeScanfHex)
{
    const PathCase& c = GetParam();
    HidPathKeys k = parseHidPath(c.path);
    EXPECT_EQ(k.vendorId, c.vendor);
    EXPECT_EQ(k.productId, c.product);
    EXPECT_EQ(k.interfaceNumber, c.interface);
    EXPECT_EQ(k.collectionNumber, c.collection);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HidPath,
    ::testing::Values(
        PathCase{R"(\\?\hid#vid_05ac&pid_024f&mi_01&col04#7&2a1b&0&0003#{4d1e55b2-f16f-11cf-88cb-001111000030})",
                 0x05AC, 0x024F, 1, 4},
        PathCase{R"(\\?\HID#VID_320F&PID_5112&MI_01&COL03#7&1)", 0x320F, 0x5112, 1, 3},
        PathCase{"/dev/hidraw2#vid_0c76&pid_0000&mi_03", 0x0C76, 0x0000, 3, 0},
        PathCase{"/dev/hidraw0#vid_05ac&pid_024f&mi_01&col0a", 0x05AC, 0x024F, 1, 10},
        PathCase{"vid_0x1F&pid_-1&mi_ 2&colzz", 0x001F, 0xFFFF, 2, 0},  // prefix, sign, blanks, no digits
        PathCase{"vid_123456789&pid_&mi_&col", 0x6789, 0, 0, 0},        // kept modulo, empty tokens
        PathCase{"", 0, 0, 0, 0}, PathCase{"garbage \x01\xff path", 0, 0, 0, 0}),
    [](const auto& info) {
        // The path's own words, cut short; the case number keeps equal beginnings apart.
        return std::to_string(info.index) + "_" + testCaseName(std::string_view(info.param.path).substr(0, 40));
    });

TEST(HidInterfaceTest, EnumerationReturnsEveryPathOnceThenNone)
{
    auto backend = std::make_shared<fakehid::Backend>();
    {
        std::lock_guard lock(backend->state()->mutex);
        auto& recs = backend->state()->records;
        // These 18 follow the two records the backend starts with, which makes 20 in all and puts
        // "fake:1" at index 2.
        for (int i = 0; i < 18; ++i) recs.push_back({"fake:" + std::to_string(i + 1), 1, 2, 3, 0, 0, 0, 0});
    }
    HidInterface itf(backend);
    ASSERT_TRUE(itf.enumerateInterfaces());
    std::vector<std::string> seen;
    while (auto p = itf.nextPath()) seen.push_back(*p);
    EXPECT_EQ(seen.size(), 20u);
    EXPECT_EQ(seen[2], "fake:1");
    EXPECT_FALSE(itf.nextPath());
    itf.freePathList();
    EXPECT_FALSE(itf.nextPath());
}

TEST(HidInterfaceTest, OpenDescribesTheCollectionOfThePath)
{
    auto backend = std::make_shared<fakehid::Backend>();
    HidInterface itf(backend);
    ASSERT_TRUE(itf.open(fakehid::Backend::kCommandPath, true, true, true, false));
    EXPECT_EQ(itf.attributes().vendorId, 0x05AC);
    EXPECT_EQ(itf.attributes().productId, 0x024F);
    EXPECT_EQ(itf.attributes().versionNumber, 0x0100);
    HidCaps caps = itf.caps();
    EXPECT_EQ(caps.usagePage, 0xFF1C);
    EXPECT_EQ(caps.usage, 0x92);
    // One report ID byte plus the 63 data bytes of report 4. The descriptor has no feature item,
    // hence the feature length of 0.
    EXPECT_EQ(caps.inputReportByteLength, 64);
    EXPECT_EQ(caps.outputReportByteLength, 64);
    EXPECT_EQ(caps.featureReportByteLength, 0);
    EXPECT_EQ(itf.interfaceNumber(), 1);
    EXPECT_EQ(itf.collectionNumber(), 2);
    EXPECT_EQ(itf.inputReportLength(), 64u);
    ASSERT_NE(itf.inputReportBuffer(), nullptr);

    ASSERT_TRUE(itf.open(fakehid::Backend::kConsumerPath, true, false, true, false));  // reopen closes first
    EXPECT_EQ(itf.caps().usagePage, 0x000C);
    // Report 3 is its ID byte plus one 16-bit element.
    EXPECT_EQ(itf.caps().inputReportByteLength, 3);
    itf.close();
    EXPECT_FALSE(itf.isOpen());
    // Closing resets the capabilities and drops the buffer, so a pointer obtained earlier must be
    // fetched again after a reopen.
    EXPECT_EQ(itf.caps().usagePage, 0);
    EXPECT_EQ(itf.inputReportBuffer(), nullptr);
}

TEST(HidInterfaceTest, OpenFailsForUnknownPathBadDescriptorOrMissingCollection)
{
    auto backend = std::make_shared<fakehid::Backend>();
    HidInterface itf(backend);
    EXPECT_FALSE(itf.open("fake:nothing", true, true, true, false));
    {
        std::lock_guard lock(backend->state()->mutex);
        // The fake now knows this path and opens it, but its descriptor describes only two
        // top-level collections, so the third cannot be found.
        backend->state()->records.push_back({"fake:0#vid_05ac&pid_024f&mi_01&col03", 0x05AC, 0x024F, 0, 1, 3, 0, 0});
    }
    EXPECT_FALSE(itf.open("fake:0#vid_05ac&pid_024f&mi_01&col03", true, true, true, false));
    // The path is valid here, which leaves the descriptor as the reason for the failure.
    backend->state()->descriptor = {0x05, 0x0C, 0xA1, 0x01};  // collection never ends
    EXPECT_FALSE(itf.open(fakehid::Backend::kCommandPath, true, true, true, false));
    EXPECT_FALSE(itf.isOpen());
    // A nonzero start value shows that a read on a closed interface sets the count to 0.
    uint32_t n = 7;
    uint8_t buf[64];
    EXPECT_FALSE(itf.readReport(buf, 64, &n, 0));
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(itf.writeReport(buf, 64, &n, 0));
}

TEST(HidInterfaceTest, ReaderKeepsOnlyItsCollectionsReports)
{
    auto backend = std::make_shared<fakehid::Backend>();
    HidInterface command(backend), consumer(backend);
    ASSERT_TRUE(command.open(fakehid::Backend::kCommandPath, true, true, true, false));
    ASSERT_TRUE(consumer.open(fakehid::Backend::kConsumerPath, true, false, true, false));
    // Both interfaces drain this one queue. The command read discards the 0xE9 report and returns
    // the 64-byte one, so the consumer read finds only 0xEA.
    auto& q = backend->state()->replies;
    q.push_back({0x03, 0xE9, 0x00});              // volume up, for the consumer collection
    q.push_back(std::vector<uint8_t>(64, 0x04));  // a command reply
    q.push_back({0x03, 0xEA, 0x00});
    uint8_t buf[64] = {};
    uint32_t n = 0;
    ASSERT_TRUE(command.readReport(buf, 64, &n, 1000));
    EXPECT_EQ(n, 64u);
    EXPECT_EQ(buf[0], 0x04);
    ASSERT_TRUE(consumer.readReport(buf, 64, &n, 1000));
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(buf[1], 0xEA);
    EXPECT_FALSE(consumer.readReport(buf, 64, &n, 1000));  // queue empty: time-out
}

TEST(HidInterfaceTest, CloseEndsAReadThatWaitsForever)
{
    auto backend = std::make_shared<fakehid::Backend>();
    HidInterface itf(backend);
    ASSERT_TRUE(itf.open(fakehid::Backend::kConsumerPath, true, false, true, false));
    // Stays -1 until the read returns; then 0 means it failed and 1 that it delivered a report.
    std::atomic<int> result{-1};
    std::thread reader([&] {
        uint32_t n = 0;
        result = itf.readReport(itf.inputReportBuffer(), itf.inputReportLength(), &n, -1) ? 1 : 0;
    });
    // Waits about a second at most for the reader to enter the fake's read, so that close() meets
    // a read in progress. The counter is atomic and needs no lock.
    for (int i = 0; i < 1000 && backend->state()->reads == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    itf.close();
    // Returns only if close() really ended the read; otherwise the test hangs here.
    reader.join();
    EXPECT_EQ(result.load(), 0);
}

TEST(HidInterfaceTest, UnpackConsumerUsage)
{
    auto backend = std::make_shared<fakehid::Backend>();
    HidInterface itf(backend);
    ASSERT_TRUE(itf.open(fakehid::Backend::kConsumerPath, true, false, true, false));
    // A reference, so the checks below see what each unpackInputReport() call stores.
    const auto& items = itf.inputDataItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].isButton);
    EXPECT_EQ(items[0].usageMin, 0);
    EXPECT_EQ(items[0].usageMax, 0x3FF);
    // The field is an array with one element, so it can report a single usage at a time.
    EXPECT_EQ(items[0].maxUsageListLength, 1u);
    const uint8_t volumeUp[] = {0x03, 0xE9, 0x00};
    ASSERT_TRUE(itf.unpackInputReport(volumeUp, sizeof volumeUp));
    EXPECT_TRUE(items[0].dataSet);
    EXPECT_EQ(items[0].usageList[0], 0xE9);
    // An element of 0 means no key is down, and it has to replace the 0xE9 left by the previous
    // report.
    const uint8_t released[] = {0x03, 0x00, 0x00};
    ASSERT_TRUE(itf.unpackInputReport(released, sizeof released));
    EXPECT_EQ(items[0].usageList[0], 0);
}
