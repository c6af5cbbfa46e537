// The discovery scan against the emulator: which interface rows each product claims, second
// slots, removal, and the scanning thread's reports and stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "devices/discovery.h"
#include "sim/emulator.h"

namespace {

// Notes what the scan reports. The lists are locked and the counter is atomic because, once
// discovery is started, the calls come from its thread while the test reads.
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
    // Takes the list and leaves it empty, so each check sees only what was reported since the one
    // before.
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

// Used because the checks are about which rows are reported, not about their order.
std::vector<int> sorted(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// A product claims one table row for each of its interfaces: two for most, one for the headset.
// Product 0x5112 behind a receiver has rows of its own, 17 and 18 instead of 2 and 3.
TEST(Discovery, EachProductClaimsItsOwnRows)
{
    struct Case {
        const char* device;
        std::vector<int> rows;
    } cases[] = {
        {"keyboard", {0, 1}},        {"keyboard-receiver", {2, 3}},
        {"keyboard-5112", {15, 16}}, {"mouse", {4, 5}},
        {"mouse-receiver", {6, 7}},  {"mousepad", {8, 9}},
        {"headset", {10}},           {"keyboard-receiver:product=0x5112", {17, 18}},
    };
    for (const Case& c : cases) {
        auto emu = std::make_shared<sim::CEmulator>();
        // Declared before the discovery object that refers to it, so it is still there when that
        // one is destroyed.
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
    // The first keyboard takes rows 0 and 1, the second the spare pair 11 and 12. The third stays
    // unreported until a pair is free.
    EXPECT_EQ(sorted(sink.takeArrived()), (std::vector<int>{0, 1, 11, 12}));
    EXPECT_EQ(discovery.rowsInUse(), 4);

    discovery.scanOnce();  // nothing changed: nothing reported
    EXPECT_TRUE(sink.takeArrived().empty());
    EXPECT_TRUE(sink.takeRemoved().empty());

    emu->unplug(first);
    // One scan does both: it frees the rows of the unplugged keyboard and gives them to the
    // waiting one. The same row can thus be reported as removed and as arrived, and removals have
    // to be handled first.
    discovery.scanOnce();
    EXPECT_EQ(sorted(sink.takeRemoved()), (std::vector<int>{0, 1}));
    // The waiting third keyboard now gets the freed rows.
    EXPECT_EQ(sorted(sink.takeArrived()), (std::vector<int>{0, 1}));
    const auto table = discovery.table();
    EXPECT_TRUE(table[0].inUse && !table[0].path.empty());
    // Still 1 after three scans: the report is made for the first one only.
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
        // Polls until the condition holds or five seconds have passed, then tests it once more for
        // the result.
        while (!condition() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return condition();
    };
    // Waits for the first scan before plugging in, so the headset has to be found by a later scan.
    ASSERT_TRUE(waitFor([&] { return sink.firstScans.load() == 1; }));
    const int id = emu->plug("headset");
    ASSERT_TRUE(waitFor([&] { return discovery.rowsInUse() == 1; }));
    emu->unplug(id);
    ASSERT_TRUE(waitFor([&] { return discovery.rowsInUse() == 0; }));
    EXPECT_TRUE(discovery.stop());
    EXPECT_TRUE(discovery.stop());  // a second stop is harmless
}

}  // namespace

namespace {

TEST(Discovery, KeyboardReceiversTakeTheRowsOfTheKeyboardBehindThem)
{
    // Both receivers look alike (0x05AC:0x0000); each keyboard's receiver gets the rows paired with
    // that keyboard's own rows, whatever the order of plugging.
    struct Case {
        std::vector<const char*> devices;
        std::vector<int> rows;
    } cases[] = {
        {{"keyboard-receiver:product=0x5112", "keyboard-receiver"}, {2, 3, 17, 18}},
        {{"keyboard-receiver", "keyboard-receiver:product=0x5112"}, {2, 3, 17, 18}},
        {{"keyboard-receiver", "keyboard-receiver"}, {2, 3, 13, 14}},
        // One 5112 receiver slot only: a second one waits.
        {{"keyboard-receiver:product=0x5112", "keyboard-receiver:product=0x5112"}, {17, 18}},
    };
    for (const Case& c : cases) {
        auto emu = std::make_shared<sim::CEmulator>();
        RecordingSink sink;
        CDeviceDiscovery discovery(emu, sink);
        // All receivers are plugged before the only scan, so it has to tell them apart by the
        // keyboard behind each.
        for (const char* device : c.devices) ASSERT_GT(emu->plug(device), 0) << device;
        discovery.scanOnce();
        EXPECT_EQ(sorted(sink.takeArrived()), c.rows) << c.devices[0] << " + " << c.devices[1];
        // Pending means that the keyboard behind a receiver has not answered yet. A receiver that
        // merely finds no free slot, as in the last row, does not count.
        EXPECT_FALSE(discovery.receiverPending());
    }
}

TEST(Discovery, ReceiverWhoseKeyboardSleepsIsClaimedOnceItAnswers)
{
    auto emu = std::make_shared<sim::CEmulator>();
    RecordingSink sink;
    CDeviceDiscovery discovery(emu, sink);
    const int id = emu->plug("keyboard-receiver:product=0x5112:asleep");
    ASSERT_GT(id, 0);
    discovery.scanOnce();
    EXPECT_TRUE(sink.takeArrived().empty());  // not given a guessed row
    EXPECT_TRUE(discovery.receiverPending());

    // Waking the keyboard is enough: the next scan asks again and claims the rows without
    // replugging.
    emu->device(id)->setAsleep(false);
    discovery.scanOnce();
    EXPECT_EQ(sorted(sink.takeArrived()), (std::vector<int>{17, 18}));
    EXPECT_FALSE(discovery.receiverPending());

    // Unplugged and plugged again behind the other keyboard, it is asked afresh.
    emu->unplug(id);
    // Scanned between unplugging and plugging, so that the removal is seen and nothing learnt
    // about the old receiver is carried over.
    discovery.scanOnce();
    EXPECT_EQ(sorted(sink.takeRemoved()), (std::vector<int>{17, 18}));
    ASSERT_GT(emu->plug("keyboard-receiver"), 0);
    discovery.scanOnce();
    EXPECT_EQ(sorted(sink.takeArrived()), (std::vector<int>{2, 3}));
}

TEST(Discovery, ThreadAsksASleepingReceiverAgainWithoutAPlugEvent)
{
    auto emu = std::make_shared<sim::CEmulator>();
    RecordingSink sink;
    CDeviceDiscovery discovery(emu, sink);
    // Plugged in before the start, so the first scan already meets it asleep and leaves it
    // unclaimed.
    const int id = emu->plug("keyboard-receiver:asleep");
    discovery.start();
    auto waitFor = [](auto condition, int seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!condition() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return condition();
    };
    ASSERT_TRUE(waitFor([&] { return sink.firstScans.load() == 1; }, 5));
    EXPECT_EQ(discovery.rowsInUse(), 0);
    emu->device(id)->setAsleep(false);  // makes no plug event
    // Allows three retry intervals, turned from milliseconds into whole seconds, plus five seconds
    // of slack for a slow machine.
    EXPECT_TRUE(waitFor([&] { return discovery.rowsInUse() == 2; }, 3 * CDeviceDiscovery::kReceiverRetryMs / 1000 + 5));
    EXPECT_TRUE(discovery.stop());
}

}  // namespace
