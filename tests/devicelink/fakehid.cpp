/*
 * Emulates an HID node in memory. Handles given out by the backend act on one shared State, which
 * holds the device records, the logged frames, the queued replies and the fault switches. A write
 * logs its frame, lets the responder answer and queues the answers; a read takes the oldest queued
 * report, so a report taken through one handle is no longer there for another. The mutex in State
 * guards this data, and its condition variable wakes reads that block.
 */
#include "fakehid.h"

#include <algorithm>

namespace fakehid {

std::vector<uint8_t> keyboardDescriptor()
{
    return {
        0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01,        // consumer page, consumer control, application
        0x85, 0x03, 0x15, 0x00, 0x26, 0xFF, 0x03,  //   report 3, logical 0..1023
        0x19, 0x00, 0x2A, 0xFF, 0x03,              //   usages 0..0x3FF
        0x75, 0x10, 0x95, 0x01, 0x81, 0x00,        //   one 16-bit array element, input
        0xC0,                                      // end
        0x06, 0x1C, 0xFF, 0x09, 0x92, 0xA1, 0x01,  // vendor page 0xFF1C, usage 0x92, application
        0x85, 0x04, 0x15, 0x00, 0x26, 0xFF, 0x00,  //   report 4, bytes
        0x75, 0x08, 0x95, 0x3F,                    //   63 of them
        0x09, 0x01, 0x81, 0x02,                    //   input
        0x09, 0x02, 0x91, 0x02,                    //   output
        0xC0,                                      // end
    };
}

std::vector<std::vector<uint8_t>> State::framesWithCommand(uint8_t command)
{
    std::lock_guard lock(mutex);
    std::vector<std::vector<uint8_t>> out;
    // A frame of three bytes or fewer has no command byte at index 3 and never matches.
    for (const auto& f : written)
        if (f.bytes.size() > 3 && f.bytes[3] == command) out.push_back(f.bytes);
    return out;
}

std::vector<uint8_t> echoReply(const std::vector<uint8_t>& frame, uint8_t status)
{
    std::vector<uint8_t> reply(frame.begin(), frame.end());
    // Sizing comes first, so that bytes 5 to 7 and the data area exist even for a short frame.
    reply.resize(64, 0);
    reply[7] = status;
    uint16_t address = static_cast<uint16_t>(reply[5] | (reply[6] << 8));
    // Overwrites the 56 bytes from index 8 on whatever the command was. Address 0xFE gives 0xFE,
    // 0xFF, 0x00 and so on.
    for (int i = 8; i < 64; ++i) reply[i] = static_cast<uint8_t>(address + i - 8);
    return reply;
}

namespace {
class Connection final : public HidConnection {
public:
    explicit Connection(std::shared_ptr<State> s) : m_state(std::move(s)) {}
    uint16_t vendorId() const override { return m_state->vendorId; }
    uint16_t productId() const override { return m_state->productId; }
    uint16_t versionNumber() const override { return m_state->version; }
    bool reportDescriptor(std::vector<uint8_t>& out) const override
    {
        out = m_state->descriptor;
        return true;
    }
    int write(const uint8_t* data, size_t length, int) override
    {
        std::unique_lock lock(m_state->mutex);
        // One cancel() makes one call fail, whichever write or read comes next.
        if (m_state->pendingCancels > 0) {
            --m_state->pendingCancels;
            return -1;
        }
        if (m_state->gone || m_state->writeFails) return -1;
        std::vector<uint8_t> frame(data, data + length);
        m_state->written.push_back({frame, std::chrono::steady_clock::now()});
        // With a limit of 2 the second frame is still logged, answered and reported as written;
        // the third write is the first to fail.
        if (m_state->vanishAfterFrames >= 0 && static_cast<int>(m_state->written.size()) >= m_state->vanishAfterFrames)
            m_state->gone = true;
        auto responder = m_state->responder;
        bool silent = m_state->silent;
        if (responder && !silent) {
            std::deque<std::vector<uint8_t>> out;
            // The mutex is not recursive, so a responder that calls into the link or locks State
            // would deadlock if it were still held.
            lock.unlock();
            responder(frame, out);  // may call back into the link under test
            lock.lock();
            for (auto& r : out) m_state->replies.push_back(std::move(r));
        }
        // Also needed without a reply: gone may just have been set, and a blocked read has to
        // notice it.
        m_state->changed.notify_all();
        return static_cast<int>(length);
    }
    int read(uint8_t* buffer, size_t length, int timeoutMs) override
    {
        std::unique_lock lock(m_state->mutex);
        // Counted before any waiting, so a test can tell that a reader has arrived.
        ++m_state->reads;
        for (;;) {
            if (m_state->pendingCancels > 0) {
                --m_state->pendingCancels;
                return -1;
            }
            if (!m_state->replies.empty()) {
                auto r = std::move(m_state->replies.front());
                m_state->replies.pop_front();
                size_t n = std::min(length, r.size());
                std::copy(r.begin(), r.begin() + static_cast<long>(n), buffer);
                return static_cast<int>(n);
            }
            // Tested after the queue, so replies queued before the device vanished are still
            // delivered.
            if (m_state->gone) return -1;
            if (timeoutMs >= 0) return 0;
            m_state->changed.wait(lock);
        }
    }
    void cancel() override
    {
        std::lock_guard lock(m_state->mutex);
        // A counter keeps a cancel that arrives before the read it is meant for.
        ++m_state->pendingCancels;
        m_state->changed.notify_all();
    }

private:
    std::shared_ptr<State> m_state;
};
}  // namespace

Backend::Backend() : m_state(std::make_shared<State>())
{
    HidDeviceRecord consumer{kConsumerPath, 0x05AC, 0x024F, 0x0100, 1, 1, 0x000C, 0x01};
    HidDeviceRecord command{kCommandPath, 0x05AC, 0x024F, 0x0100, 1, 2, 0xFF1C, 0x92};
    m_state->records = {consumer, command};
    m_state->responder = [](const std::vector<uint8_t>& frame, std::deque<std::vector<uint8_t>>& out) {
        out.push_back(echoReply(frame));
    };
}

std::vector<HidDeviceRecord> Backend::enumerate()
{
    std::lock_guard lock(m_state->mutex);
    return m_state->records;
}

// Returns null for a vanished device or a path that equals no record. Success clears
// pendingCancels, since one left by a closed handle would fail the first call on the new one.
std::unique_ptr<HidConnection> Backend::open(const std::string& path, const HidOpenOptions&)
{
    std::lock_guard lock(m_state->mutex);
    if (m_state->gone) return nullptr;
    bool known = std::any_of(m_state->records.begin(), m_state->records.end(),
                             [&](const HidDeviceRecord& r) { return r.path == path; });
    if (!known) return nullptr;
    // Every connection shares the node's state: every handle sees every report.
    m_state->pendingCancels = 0;
    return std::make_unique<Connection>(m_state);
}

}  // namespace fakehid
