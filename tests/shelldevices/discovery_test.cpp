// The discovery scan against the emulator: which interface rows each product claims, second
// slots, removal, and the scanning thread's reports and stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "devices/discovery.h"
#include "sim/emulator.h"

namespace {

struct RecordingSink : IDiscoverySink {
    std::mutex mutex;
    std::vector<int> arrived, removed;
    std::atomic<int> firstScans{0};
    void deviceArrived(int row) override
    {
        std::lock_guard lock(mutex);
        arrived.push_back(row);
    }
    void deviceRemoved(int row) override
    {
        std::lock_guard lock(mutex);
        removed.push_back(row);
    }
    void firstScanComplete() override { ++firstScans; }
    std::vector<int> takeArrived()
    {
        std::lock_guard lock(mutex);
        return std::exchange(arrived, {});
    }
    std::vector<int> takeRemoved()
    {
        std::lock_guard lock(mutex);
        return std::exchange(removed, {});
    }
};

std::vector<int> sorted(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

TEST(Discovery, EachProductClaimsItsOwnRows)
{
    struct Case {
        const char* device;
        std::vector<int> rows;
    } cases[] = {
        {"keyboard", {0, 1}},       {"keyboard-receiver", {2, 3}}, {"keyboard-5112", {15, 16}}, {"mouse", {4, 5}},
        {"mouse-receiver", {6, 7}}, {"mousepad", {8, 9}},          {"headset", {10}},
    };
    for (const Case& c : cases) {
        auto emu = std::make_shared<sim::CEmulator>();
        RecordingSink sink;
        CDeviceDiscovery discovery(emu, sink);
        ASSERT_GT(emu->plug(c.device), 0) << c.device;
        discovery.scanOnce();
        EXPECT_EQ(sorted(sink.takeArrived()), c.rows) << c.device;
        EXPECT_EQ(sink.firstScans, 1);
    }
}

TEST(Discovery, SecondSlotsThenNothingAndRemovalFreesRows)
{
    auto emu = std::make_shared<sim::CEmulator>();
    RecordingSink sink;
    CDeviceDiscovery discovery(emu, sink);
    const int first = emu->plug("keyboard");
    emu->plug("keyboard");
    emu->plug("keyboard");  // no third slot
    discovery.scanOnce();
    EXPECT_EQ(sorted(sink.takeArrived()), (std::vector<int>{0, 1, 11, 12}));
    EXPECT_EQ(discovery.rowsInUse(), 4);

    discovery.scanOnce();  // nothing changed: nothing reported
    EXPECT_TRUE(sink.takeArrived().empty());
    EXPECT_TRUE(sink.takeRemoved().empty());

    emu->unplug(first);
    discovery.scanOnce();
    EXPECT_EQ(sorted(sink.takeRemoved()), (std::vector<int>{0, 1}));
    // The waiting third keyboard now gets the freed rows.
    EXPECT_EQ(sorted(sink.takeArrived()), (std::vector<int>{0, 1}));
    const auto table = discovery.table();
    EXPECT_TRUE(table[0].inUse && !table[0].path.empty());
    EXPECT_EQ(sink.firstScans, 1);
}

TEST(Discovery, ThreadWakesOnPlugEventsAndStopsPromptly)
{
    auto emu = std::make_shared<sim::CEmulator>();
    RecordingSink sink;
    CDeviceDiscovery discovery(emu, sink);
    discovery.start();
    auto waitFor = [](auto condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return condition();
    };
    ASSERT_TRUE(waitFor([&] { return sink.firstScans.load() == 1; }));
    const int id = emu->plug("headset");
    ASSERT_TRUE(waitFor([&] { return discovery.rowsInUse() == 1; }));
    emu->unplug(id);
    ASSERT_TRUE(waitFor([&] { return discovery.rowsInUse() == 0; }));
    EXPECT_TRUE(discovery.stop());
    EXPECT_TRUE(discovery.stop());  // a second stop is harmless
}

}  // namespace
