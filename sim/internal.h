#pragma once
// Shared state of the emulator's devices, nodes and open handles. One lock (SimSync::mutex)
// guards all of it; each open handle waits on a condition variable of its own.
#include <array>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/descriptor.h"
#include "sim/emulator.h"

namespace sim {

using Clock = std::chrono::steady_clock;

struct SimSync {
    std::mutex mutex;
    std::condition_variable changeCv;  // plug/unplug and interruptWait
};

struct PendingReport {
    Clock::time_point readyAt;
    uint8_t length = 0;
    std::array<uint8_t, 64> data{};
};

struct SimConnectionState {
    std::deque<PendingReport> queue;
    // Shared, so that a wake given after the lock is released (SimDeferredWakes) never reaches
    // a handle closed in between.
    std::shared_ptr<std::condition_variable> cv = std::make_shared<std::condition_variable>();
    bool cancel = false;
    bool canRead = true;
    bool canWrite = true;
    bool exclusive = false;
    // Input report IDs the reader keeps (keepInputReports); others are not queued for it.
    bool filtered = false;
    std::bitset<256> keeps;
    bool wants(uint8_t reportId) const { return !filtered || keeps.test(reportId); }
};

// One USB interface (one device node) of an emulated device.
struct SimNode {
    CEmulatedDevice* device = nullptr;  // null once unplugged
    int interfaceNumber = 0;
    std::string node;  // "sim:<device>.<interface>"
    std::vector<uint8_t> descriptor;
    std::vector<TopLevelCollection> collections;
    std::vector<HidDeviceRecord> records;
    std::vector<SimConnectionState*> connections;
    bool gone = false;

    // Queues an input report for every open handle (like hidraw). Caller holds the lock.
    void deliverLocked(const PendingReport& report);
    bool hasOutputReport(uint8_t reportId, uint32_t* bytes) const;
    bool hasInputReport(uint8_t reportId) const;
};

// While one lives on a thread, the reports that thread delivers wake their readers only when it
// ends, after the caller has released the lock: a reader woken while the lock is still held
// would wake only to wait for the lock (a second switch of threads for every report).
class SimDeferredWakes {
public:
    SimDeferredWakes();
    ~SimDeferredWakes();  // wakes what was deferred; the lock must be released by now
    SimDeferredWakes(const SimDeferredWakes&) = delete;
    SimDeferredWakes& operator=(const SimDeferredWakes&) = delete;
    // The reader's wake is deferred when one is active on this thread; false: wake it now.
    static bool defer(const std::shared_ptr<std::condition_variable>& cv);

private:
    SimDeferredWakes* m_outer;
    std::vector<std::shared_ptr<std::condition_variable>> m_wakes;
};

// Most input reports a handle keeps while nobody reads it; the oldest are dropped beyond it.
inline constexpr size_t kMaxQueuedReports = 256;

uint16_t frameChecksum(const uint8_t* frame);

}  // namespace sim
