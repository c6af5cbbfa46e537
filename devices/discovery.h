#pragma once
// Finds the supported HID interfaces, claims a row of the interface table for each, and reports
// arrivals and removals. The scanning thread sleeps in the backend's change wait (udev events for
// real devices, plug events for the emulator), so it costs nothing while nothing changes.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devices/catalogue.h"
#include "platform/hidbackend.h"

class DeviceLink;

// One row of the interface table with its run-time state.
struct InterfaceEntry {
    InterfaceRow row;
    bool inUse = false;
    std::string path;
};

// Receives discovery's reports. Called on the discovery thread; an implementation that must act
// on another thread (the UI) hands the call over and returns when it has been handled.
class IDiscoverySink {
public:
    virtual ~IDiscoverySink() = default;
    virtual void deviceArrived(int row) = 0;
    virtual void deviceRemoved(int row) = 0;
    virtual void firstScanComplete() = 0;
};

class CDeviceDiscovery {
public:
    CDeviceDiscovery(std::shared_ptr<HidBackend> backend, IDiscoverySink& sink);
    ~CDeviceDiscovery();

    void start();
    // Ends the thread; returns true when it ended within the time limit (1000 ms).
    bool stop();

    // One pass: claim new interfaces, then free the rows whose interface has gone. Runs on the
    // caller's thread (the discovery thread, or a test).
    void scanOnce();

    // A snapshot of the table (rows, in-use flags and paths).
    std::vector<InterfaceEntry> table() const;
    int rowsInUse() const;

    // True while a keyboard receiver is present whose keyboard could not be asked which product
    // it is (asleep, out of range): the thread then looks again every kReceiverRetryMs.
    bool receiverPending() const { return m_receiverPending.load(); }
    static constexpr int kReceiverRetryMs = 3000;

private:
    void run();
    bool claimRow(const HidDeviceRecord& record, const std::vector<HidDeviceRecord>& present, int& claimedRow);
    // The product ID of the keyboard behind a keyboard receiver (0 when it does not answer).
    uint16_t keyboardBehind(const HidDeviceRecord& record, const std::vector<HidDeviceRecord>& present);

    std::shared_ptr<HidBackend> m_backend;
    IDiscoverySink& m_sink;
    mutable std::mutex m_tableMutex;
    std::array<InterfaceEntry, kInterfaceRowCount> m_table;
    bool m_firstScanDone = false;
    // Receiver nodes whose keyboard has answered: node -> product ID of that keyboard.
    std::map<std::string, uint16_t> m_receiverProducts;
    std::atomic<bool> m_receiverPending{false};
    // The link a receiver is being asked through, so that stop() can end the question at once.
    std::mutex m_probeMutex;
    DeviceLink* m_probe = nullptr;

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_doneMutex;
    std::condition_variable m_doneCv;
    bool m_done = true;
};
