#pragma once
// A scripted HID backend for the device-link tests: one or more records, a responder that turns
// each written frame into replies, and switches for the faults a real device shows (silence,
// a vanished device, a refused write). Reads never wait on the clock: with nothing queued a
// bounded read reports a time-out at once, an unbounded one blocks until cancel or a reply.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/hidbackend.h"

namespace fakehid {

// Interface 1 of a keyboard: collection 1 consumer control (report ID 3, a 16-bit usage array),
// collection 2 the vendor command collection (report ID 4, 63 data bytes in and out).
std::vector<uint8_t> keyboardDescriptor();

struct WrittenFrame {
    std::vector<uint8_t> bytes;
    std::chrono::steady_clock::time_point at;
};

struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<HidDeviceRecord> records;
    std::vector<uint8_t> descriptor = keyboardDescriptor();
    uint16_t vendorId = 0x05AC, productId = 0x024F, version = 0x0100;

    std::vector<WrittenFrame> written;
    std::deque<std::vector<uint8_t>> replies;
    std::atomic<int> reads{0};
    int pendingCancels = 0;
    bool writeFails = false;
    bool gone = false;
    int vanishAfterFrames = -1;  // >= 0: the device disappears after this many frames
    bool silent = false;         // the responder is skipped
    // Turns a written frame into the reports the device sends back (appended to `out`).
    std::function<void(const std::vector<uint8_t>& frame, std::deque<std::vector<uint8_t>>& out)> responder;

    std::vector<std::vector<uint8_t>> framesWithCommand(uint8_t command);
};

// The reply a well-behaved device gives: the frame echoed with status 0, and for reads the
// data bytes (address + i) & 0xFF so that tests can see where each chunk landed.
std::vector<uint8_t> echoReply(const std::vector<uint8_t>& frame, uint8_t status = 0);

class Backend final : public HidBackend {
public:
    Backend();
    std::shared_ptr<State> state() { return m_state; }
    std::vector<HidDeviceRecord> enumerate() override;
    std::unique_ptr<HidConnection> open(const std::string& path, const HidOpenOptions& options) override;
    bool waitForChange(int) override { return false; }
    void interruptWait() override {}

    static constexpr const char* kCommandPath = "fake:0#vid_05ac&pid_024f&mi_01&col02";
    static constexpr const char* kConsumerPath = "fake:0#vid_05ac&pid_024f&mi_01&col01";

private:
    std::shared_ptr<State> m_state;
};

}  // namespace fakehid
