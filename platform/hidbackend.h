#pragma once
// The small interface every HID access goes through. Two implementations exist: the hidraw
// backend for real devices (platform/linux) and the device emulator (sim/).
//
// Paths. One record is one top-level collection of one USB interface. Its path is
//     <node>#vid_XXXX&pid_XXXX&mi_XX&colXX
// where <node> names the device node (a hidraw node, or "sim:..." for the emulator) and the part
// after '#' carries the identifiers in the same tokens a Windows HID path does, so the same path
// parser serves every platform. "&colXX" is present only when the interface's report descriptor
// has more than one top-level collection; XX is then the 1-based position of the collection.
// Several records (collections) share one node; every open handle on a node receives every input
// report of that node, and readers keep only the report IDs of their own collection.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct HidDeviceRecord {
    std::string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t version = 0;
    int interfaceNumber = 0;
    int collectionNumber = 0;  // 0 when the interface has a single top-level collection
    uint16_t usagePage = 0;
    uint16_t usage = 0;
};

struct HidOpenOptions {
    bool read = true;
    bool write = false;
    bool overlapped = true;
    bool exclusive = false;
};

// One open device node. read/write/cancel may be called from different threads; cancel() is the
// only call allowed concurrently with a pending read() or write().
class HidConnection {
public:
    virtual ~HidConnection() = default;

    virtual uint16_t vendorId() const = 0;
    virtual uint16_t productId() const = 0;
    virtual uint16_t versionNumber() const = 0;
    // The raw report descriptor of the node (all its collections). False when it cannot be read.
    virtual bool reportDescriptor(std::vector<uint8_t>& out) const = 0;

    // Writes one output report (byte 0 is the report ID). Returns the bytes written, 0 when the
    // time-out passed, -1 on failure (device gone, cancelled).
    virtual int write(const uint8_t* data, size_t length, int timeoutMs) = 0;
    // Reads one input report (byte 0 is the report ID, also for devices without numbered reports
    // it is 0). Returns its length, 0 when the time-out passed, -1 on failure or cancel.
    // A negative time-out waits without limit.
    virtual int read(uint8_t* buffer, size_t length, int timeoutMs) = 0;
    // Ends one pending (or the next) read or write with -1. Safe from any thread.
    virtual void cancel() = 0;
    // The reader wants only these input report IDs (sorted; empty: every report). A backend
    // that can may drop the others before they wake a pending read(); read() may still return
    // any report, so the caller keeps filtering. Called once, before the first read().
    virtual void keepInputReports(const std::vector<uint8_t>& /*ids*/) {}
};

class HidBackend {
public:
    virtual ~HidBackend() = default;

    // Every collection of every HID interface present now, in a stable order.
    virtual std::vector<HidDeviceRecord> enumerate() = 0;
    // Opens the node of a path returned by enumerate(); nullptr when it cannot be opened.
    virtual std::unique_ptr<HidConnection> open(const std::string& path, const HidOpenOptions& options) = 0;
    // Blocks until an interface may have been added or removed (true), the time-out passed or
    // interruptWait() was called (false). Costs nothing while nothing changes.
    virtual bool waitForChange(int timeoutMs) = 0;
    // Makes a pending waitForChange() return at once.
    virtual void interruptWait() = 0;
};

// The process-wide backend used by HidInterface objects that are not given one explicitly.
void setHidBackend(std::shared_ptr<HidBackend> backend);
std::shared_ptr<HidBackend> hidBackend();
