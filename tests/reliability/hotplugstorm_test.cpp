// Hot-plug storm on one device object, the way the window keeps it: plug, open both interfaces,
// read the device, unplug, close. Threads and descriptors must come back to where they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "devices/devicefactory.h"
#include "sim/emulator.h"

namespace {
// The error code form does not throw: a folder that cannot be opened counts as 0. On /proc/self/fd
// the descriptor of the iterator itself may be counted too, equally in each call.
size_t countEntries(const char* folder)
{
    size_t n = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}
}  // namespace

TEST(HotPlugStorm, ThreadsAndDescriptorsDoNotGrow)
{
    std::string error;
    auto emulator = sim::createEmulatorFromList("", &error);
    ASSERT_TRUE(emulator) << error;
    auto backend = sim::asBackend(emulator);
    ASSERT_GT(emulator->plug("keyboard", &error), 0) << error;
    auto found = findDevices(*backend);
    ASSERT_EQ(found.size(), 1u);
    std::unique_ptr<CTalvaneUSBDevice> device = createDeviceObject(found[0], backend);
    ASSERT_TRUE(device);
    device->closeCommandInterface();
    emulator->unplug("keyboard");

    // A failed ASSERT leaves only this lambda, so the loop goes on with the next cycle.
    auto cycle = [&] {
        ASSERT_GT(emulator->plug("keyboard", &error), 0) << error;
        const auto now = findDevices(*backend);
        ASSERT_EQ(now.size(), 1u);
        ASSERT_TRUE(device->openCommandInterface(now[0].record.path, false));
        if (!now[0].notificationPath.empty()) device->openNotificationInterface(now[0].notificationPath, false);
        device->loadFromDevice();
        // Unplugged while both interfaces are open, so closing has to cope with a device that is
        // already gone.
        emulator->unplug("keyboard");
        device->closeNotificationInterface(false);
        device->closeCommandInterface();
        device->stopThreads();
    };
    // The baseline is taken after these rounds, so what is set up once does not count as growth.
    for (int i = 0; i < 10; ++i) cycle();  // warm-up: first-use allocations
    const size_t threads = countEntries("/proc/self/task"), fds = countEntries("/proc/self/fd");
    const long rss = residentKiB();

    const char* cyclesText = std::getenv("KESTRUNE_STORM_CYCLES");  // 1000 for the measurement
    // Text that is no number gives 0, which is raised to one cycle.
    const int cycles = cyclesText ? std::max(1, std::atoi(cyclesText)) : 100;
    for (int i = 0; i < cycles; ++i) cycle();

    EXPECT_EQ(countEntries("/proc/self/task"), threads);
    EXPECT_EQ(countEntries("/proc/self/fd"), fds);
    // Memory is printed but not checked; only threads and descriptors decide the result.
    std::printf("hot-plug storm: %d cycles, threads %zu -> %zu, descriptors %zu -> %zu, resident %ld -> %ld KiB\n",
                cycles, threads, countEntries("/proc/self/task"), fds, countEntries("/proc/self/fd"), rss,
                residentKiB());
}
