#pragma once
// The request/response channel to one device: 64-byte command frames (report ID 4, 16-bit
// checksum of bytes 3..63 in bytes 1-2, command in byte 3, length in byte 4, address in 5-6,
// reply status in 7, payload from 8), sent on the wired or the receiver interface.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "devicelink/hidinterface.h"

// Result codes of the device link and the command set. Every value other than 1 is a failure.
enum LinkResult : int {
    LINK_OK = 1,
    LINK_NO_REPLY = 0,  // link not open, or no reply in time
    LINK_WRITE_FAILED = -1,
    LINK_RECEIVER_ONLY = -101,  // receiver mode: the receiver answered instead of the device (0xAA)
    LINK_REFUSED_FF = -102,
    LINK_REFUSED_FE = -103,
    LINK_FOREIGN_REPLY = -104,  // only replies to other commands came back: the command's outcome is unknown
    LINK_BAD_PROFILE = -201,
};

inline constexpr int kFrameSize = 64;
inline constexpr uint8_t kCommandReportId = 4;
inline constexpr int kWiredTimeoutMs = 1000;
inline constexpr int kReceiverTimeoutMs = 5000;
inline constexpr uint8_t kWiredChunk = 56;
inline constexpr uint8_t kReceiverChunk = 24;
inline constexpr int kFramePayloadOffset = 8;
inline constexpr int kFramePayloadMax = kFrameSize - kFramePayloadOffset;  // 56
inline constexpr uint16_t kMaxKeyMapLength = 512;
// In receiver mode a reply whose command byte is this one comes from the receiver itself: the
// device behind it did not answer.
inline constexpr uint8_t CMD_RECEIVER_MARKER = 0xAA;

// Builds a 64-byte frame: report ID, command, length, address, payload, checksum.
void buildFrame(uint8_t frame[kFrameSize], uint8_t command, uint8_t length, uint16_t address, const uint8_t* payload,
                size_t payloadLength);
uint16_t frameChecksum(const uint8_t frame[kFrameSize]);  // sum of bytes 3..63, low 16 bits
// One line of the frame dump written for every command and reply: 32 bytes in hexadecimal.
std::string formatFrameLine(const uint8_t bytes[32]);

class DeviceLink {
public:
    explicit DeviceLink(std::shared_ptr<HidBackend> backend = nullptr);
    ~DeviceLink();

    void setConnectionMode(int mode);  // 2 = receiver, anything else = wired
    bool setKeyMapLength(uint16_t length);
    uint16_t keyMapLength() const { return m_keyMapLength.load(); }
    bool isOpen() const { return m_open.load(); }
    void setOpen(bool open) { m_open.store(open); }
    bool isBusy() const { return m_busy.load() != 0; }
    bool receiverMode() const { return m_receiverMode.load(); }
    uint8_t chunkSize() const { return m_chunkSize.load(); }
    int timeoutMs() const { return receiverMode() ? kReceiverTimeoutMs : kWiredTimeoutMs; }

    // One full transaction: write the frame, then read up to two reports for the reply (see the
    // result codes above). Busy while it runs; every frame and reply is dumped to debugOut().
    int transact(const uint8_t* request, size_t requestLength, uint8_t* reply, size_t replySize, uint32_t* received);
    // Light frames: wired interface only, one read, no dump, busy untouched.
    int transactDirect(const uint8_t* request, size_t requestLength, uint8_t* reply, size_t replySize,
                       uint32_t* received);

    HidInterface& wiredInterface() { return m_wired; }
    HidInterface& receiverInterface() { return m_receiver; }

    std::mutex& ioLock() { return m_ioLock; }
    std::mutex& commandLock() { return m_commandLock; }
    std::mutex& lightingLock() { return m_lightingLock; }
    std::mutex& notificationLock() { return m_notificationLock; }

    std::atomic<bool> previewPaused{false};  // owned by the device object; the link never reads it

private:
    HidInterface m_wired;
    HidInterface m_receiver;
    std::mutex m_ioLock;
    std::mutex m_notificationLock;
    std::mutex m_commandLock;
    std::mutex m_lightingLock;
    std::atomic<uint16_t> m_keyMapLength{kMaxKeyMapLength};
    std::atomic<uint8_t> m_busy{0};
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_receiverMode{false};
    std::atomic<uint8_t> m_chunkSize{24};
};
