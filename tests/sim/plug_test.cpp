// Plugging, unplugging, change notification, --simulate lists, concurrent use.
#include <atomic>
#include <thread>

#include "simtest.h"

using namespace simtest;

namespace {

// Checks how devices come and go: building an emulator from a list, plugging by name, unplugging
// by id or name, and the effect on enumeration, waiting threads and open handles. A change stays
// pending until it has been seen, and the tests rely on this because a waiting thread may start
// before or after the event meant for it. The last tests end blocked reads from another thread and
// run commands on several devices while another one is plugged and unplugged.
TEST(SimPlug, SimulateListsAndTheirErrors)
{
    struct Case {
        const char* list;
        size_t devices;  // 0 with error expected when bad
        bool good;
    };
    // Blanks and a trailing comma are ignored, and an empty list gives an emulator without
    // devices, not an error. Numbers have to fit their field: variant 256 and version 0x10000 are
    // the first values too large. Options also depend on the product, so a mouse refuses variant
    // and a wired keyboard refuses asleep.
    const Case cases[] = {
        {"keyboard,mouse,headset", 3, true},
        {" keyboard , mousepad ,", 2, true},
        {"", 0, true},
        {"keyboard:version=0x0101:variant=3", 1, true},
        {"keyboard-5112:variant=8,mouse-receiver:asleep,mouse:sensor=13093", 3, true},
        {"keyboard-receiver:product=0x5112", 1, true},
        {"keyboards", 0, false},
        {"keyboard:variant=256", 0, false},
        {"keyboard:version=-1", 0, false},
        {"keyboard:version=0x10000", 0, false},
        {"keyboard:colour=red", 0, false},
        {"mouse:variant=1", 0, false},
        {"keyboard:asleep", 0, false},
        {"keyboard-receiver:product=0x1234", 0, false},
        {"headset:version=12abc", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        std::string error;
        auto e = sim::createEmulatorFromList(c.list, &error);
        if (!c.good) {
            EXPECT_FALSE(e);
            EXPECT_FALSE(error.empty());
            // The message has to fit on one line.
            EXPECT_EQ(error.find('\n'), std::string::npos);
            // There is no emulator to look into after an error, so the device count below must be
            // skipped.
            continue;
        }
        ASSERT_TRUE(e) << error;
        EXPECT_EQ(e->devices().size(), c.devices);
    }
    // The error pointer may be null when the caller does not want the message.
    auto e = sim::createEmulatorFromList("keyboard:version=0x0101:variant=3", nullptr);
    EXPECT_EQ(e->devices()[0]->version(), 0x0101);
    EXPECT_EQ(e->devices()[0]->memory(sim::Area::DeviceInfo, 7, 1), std::vector<uint8_t>{3});
    EXPECT_EQ(sim::simulateNames().size(), 7u);
}

TEST(SimPlug, PlugAndUnplugChangeEnumerationAndWakeTheWaiter)
{
    sim::CEmulator e;
    EXPECT_FALSE(e.waitForChange(0));
    std::atomic<bool> woke{false};
    // The wait has no timeout, so the join below returns only if the plug-in is noticed, even when
    // this thread gets going after the plug call.
    std::thread waiter([&] { woke = e.waitForChange(-1); });
    int id = e.plug("mouse");
    waiter.join();
    EXPECT_TRUE(woke);
    EXPECT_EQ(e.enumerate().size(), 5u);
    EXPECT_FALSE(e.waitForChange(0));  // seen

    auto handle = openPath(e, commandPath(e, id));
    ASSERT_TRUE(handle);
    std::thread waiter2([&] { woke = e.waitForChange(10000); });
    // A device can be unplugged by product name as well as by id.
    EXPECT_TRUE(e.unplug("mouse"));
    waiter2.join();
    EXPECT_TRUE(woke);
    EXPECT_TRUE(e.enumerate().empty());
    Frame f = makeFrame(0x01);
    // The handle outlives its device, and its calls fail instead of ending the program.
    EXPECT_EQ(handle->write(f.data(), 64, 1000), -1);
    EXPECT_FALSE(e.unplug(id));
    EXPECT_FALSE(e.unplug("nothing"));

    int a = e.plug("keyboard"), b = e.plug("keyboard");
    EXPECT_NE(a, b);
    // The id is also accepted as text, which picks one of two devices with the same name. A search
    // by name then finds the other one.
    EXPECT_TRUE(e.unplug(std::to_string(a)));
    EXPECT_EQ(e.devices().size(), 1u);
    EXPECT_EQ(e.findDevice("keyboard")->id(), b);
    std::string error;
    EXPECT_EQ(e.plug("toaster", &error), -1);
    EXPECT_NE(error.find("toaster"), std::string::npos);
}

TEST(SimPlug, InterruptEndsAWait)
{
    sim::CEmulator e;
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = e.waitForChange(-1) ? 1 : 0; });
    // May run before the waiter has begun to wait. The interrupt has to be remembered until then,
    // or the join would hang.
    e.interruptWait();
    waiter.join();
    // 0 means that the wait ended without a change, while -1 would mean that the thread stored no
    // result.
    EXPECT_EQ(result, 0);
}

TEST(SimPlug, ExclusiveAndAccessOptions)
{
    sim::CEmulator e;
    int id = e.plug("keyboard");
    std::string path = commandPath(e, id);
    HidOpenOptions exclusive;
    exclusive.write = true;
    exclusive.exclusive = true;
    auto first = e.open(path, exclusive);
    ASSERT_TRUE(first);
    // An exclusive handle keeps out even an ordinary open. Once it is released the next open
    // succeeds.
    EXPECT_FALSE(openPath(e, path));
    first.reset();
    HidOpenOptions readOnly;
    auto reader = e.open(path, readOnly);
    ASSERT_TRUE(reader);
    EXPECT_FALSE(e.open(path, exclusive));  // someone else has it open
    Frame f = makeFrame(0x01);
    EXPECT_EQ(reader->write(f.data(), 64, 1000), -1);
}

TEST(SimConcurrency, CancelAndUnplugEndBlockedReads)
{
    sim::CEmulator e;
    int id = e.plug("keyboard");
    auto a = openPath(e, commandPath(e, id));
    auto b = openPath(e, pathOf(e, id, 0x000C));
    // Both start at 1 so that the -1 checked later must come from the reads themselves.
    std::atomic<int> ra{1}, rb{1};
    std::thread ta([&] {
        uint8_t buf[64];
        ra = a->read(buf, sizeof buf, -1);
    });
    std::thread tb([&] {
        uint8_t buf[64];
        rb = b->read(buf, sizeof buf, -1);
    });
    // Ends the read of this handle alone. The other one stays blocked on the same device until the
    // unplug.
    a->cancel();
    ta.join();
    EXPECT_EQ(ra, -1);
    e.unplug(id);
    tb.join();
    EXPECT_EQ(rb, -1);
    // A cancel with nothing pending ends the next call.
    int id2 = e.plug("mouse");
    auto c = openPath(e, commandPath(e, id2));
    c->cancel();
    uint8_t buf[64];
    EXPECT_EQ(c->read(buf, sizeof buf, 1000), -1);
    Frame f = makeFrame(0x01);
    // The earlier cancel was used up by the one read, so the handle works normally again.
    EXPECT_EQ(c->write(f.data(), 64, 1000), 64);
}

TEST(SimConcurrency, ManyThreadsManyDevices)
{
    sim::CEmulator e;
    const char* names[] = {"keyboard", "mouse", "mousepad", "headset"};
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    std::atomic<bool> stop{false};
    for (const char* name : names) {
        int id = e.plug(name);
        // id is captured by value because it ends with each pass of the loop. What is captured by
        // reference lives until the threads are joined.
        threads.emplace_back([&, id] {
            auto link = openPath(e, commandPath(e, id));
            for (int i = 0; i < 2000; ++i) {
                // Wraps at 256, so neighbouring passes still write different values, and a reply
                // left over from the pass before would be counted as a failure.
                uint8_t value = static_cast<uint8_t>(i);
                Reply w = transact(*link, makeFrame(0x06, 1, 10, {value}));
                Reply r = transact(*link, makeFrame(0x05, 1, 10));
                if (w.status() != 0 || r.command() != 0x05 || r.bytes[8] != value) ++failures;
            }
        });
    }
    // Notifications, enumeration and hot-plug of other devices at the same time.
    std::thread churn([&] {
        // Works on a device of its own, so the links of the other threads must not notice the
        // constant plugging and unplugging.
        while (!stop) {
            int id = e.plug("mouse-receiver");
            e.device(id)->notifyResync();
            e.enumerate();
            e.unplug(id);
        }
    });
    // The workers are joined first so that the churn lasts as long as their transfers. stop has to
    // be set before joining the churn thread, whose loop would otherwise not end.
    for (auto& t : threads) t.join();
    stop = true;
    churn.join();
    EXPECT_EQ(failures, 0);
}

}  // namespace
