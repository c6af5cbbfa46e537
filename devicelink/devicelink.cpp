#include "devicelink/devicelink.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/debugout.h"

namespace {

// One 32-byte line of a frame dump: groups of four bytes, three spaces between the first four
// groups and two between the others.
std::string hexLine(const uint8_t* bytes)
{
    std::string line;
    line.reserve(32 * 3 + 16);
    char hex[4];
    for (int i = 0; i < 32; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
        line += hex;
        if (i == 31) break;
        if ((i + 1) % 4 != 0)
            line += ' ';
        else
            line += (i + 1) / 4 <= 3 ? "   " : "  ";
    }
    return line;
}

void logFrame(const char* title, const uint8_t frame[kFrameSize])
{
    if (!debugOutputEnabled()) return;  // formatting costs more than the frame itself
    debugOut(title);
    debugOut(hexLine(frame));
    debugOut(hexLine(frame + 32));
}

}  // namespace

std::string formatFrameLine(const uint8_t bytes[32])
{
    return hexLine(bytes);
}

uint16_t frameChecksum(const uint8_t frame[kFrameSize])
{
    uint32_t sum = 0;
    for (int i = 3; i < kFrameSize; ++i) sum += frame[i];
    return static_cast<uint16_t>(sum);
}

void buildFrame(uint8_t frame[kFrameSize], uint8_t command, uint8_t length, uint16_t address, const uint8_t* payload,
                size_t payloadLength)
{
    std::memset(frame, 0, kFrameSize);
    frame[0] = kCommandReportId;
    frame[3] = command;
    frame[4] = length;
    frame[5] = static_cast<uint8_t>(address & 0xFF);
    frame[6] = static_cast<uint8_t>(address >> 8);
    frame[7] = 0;
    if (payload && payloadLength > 0)
        std::memcpy(frame + kFramePayloadOffset, payload, std::min<size_t>(payloadLength, kFramePayloadMax));
    uint16_t sum = frameChecksum(frame);
    frame[1] = static_cast<uint8_t>(sum & 0xFF);
    frame[2] = static_cast<uint8_t>(sum >> 8);
}

DeviceLink::DeviceLink(std::shared_ptr<HidBackend> backend) : m_wired(backend), m_receiver(backend) {}

DeviceLink::~DeviceLink()
{
    m_open.store(false);
    m_wired.close();
    m_receiver.close();
}

void DeviceLink::setConnectionMode(int mode)
{
    bool receiver = mode == 2;
    m_receiverMode.store(receiver);
    m_chunkSize.store(receiver ? kReceiverChunk : kWiredChunk);
}

bool DeviceLink::setKeyMapLength(uint16_t length)
{
    if (length > kMaxKeyMapLength) return false;
    m_keyMapLength.store(length);
    return true;
}

int DeviceLink::transact(const uint8_t* request, size_t requestLength, uint8_t* reply, size_t replySize,
                         uint32_t* received)
{
    struct BusyScope {
        std::atomic<uint8_t>& flag;
        explicit BusyScope(std::atomic<uint8_t>& f) : flag(f) { flag.store(1); }
        ~BusyScope() { flag.store(0); }
    } busy(m_busy);
    if (received) *received = 0;
    if (!isOpen()) return LINK_NO_REPLY;

    uint8_t frame[kFrameSize] = {};
    if (request) std::memcpy(frame, request, std::min<size_t>(requestLength, kFrameSize));
    logFrame("命令", frame);

    const bool receiver = receiverMode();
    HidInterface& itf = receiver ? m_receiver : m_wired;
    const int timeout = receiver ? kReceiverTimeoutMs : kWiredTimeoutMs;

    uint32_t n = 0;
    bool written;
    {
        std::lock_guard io(m_ioLock);
        written = itf.writeReport(frame, kFrameSize, &n, timeout);
    }
    if (!written) return LINK_WRITE_FAILED;

    // The reply to our command, read at most twice: one stray report (a reply to another
    // command, a late reply to an earlier one) is skipped. Only a report that echoes our command
    // byte and address is the answer; a second stray one means the outcome is unknown, never
    // success.
    uint8_t in[kFrameSize];
    int result = LINK_NO_REPLY;
    {
        std::lock_guard io(m_ioLock);
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::memset(in, 0, sizeof in);  // a short or missing reply reads as zeros
            uint32_t got = 0;
            bool ok = itf.readReport(in, kFrameSize, &got, timeout);
            if (received) *received = got;
            if (!ok) {
                result = LINK_NO_REPLY;
                continue;
            }
            // A reply echoes the command byte and the address; a late reply to another chunk
            // of the same command is as foreign as one to another command.
            if (in[3] == frame[3] && in[5] == frame[5] && in[6] == frame[6]) {
                result = LINK_OK;
                break;
            }
            if (receiver && in[3] == CMD_RECEIVER_MARKER) {
                result = LINK_RECEIVER_ONLY;
                break;
            }
            result = LINK_FOREIGN_REPLY;
        }
    }
    if (reply && replySize > 0) std::memcpy(reply, in, std::min<size_t>(replySize, kFrameSize));
    logFrame("返回", in);
    return result;
}

int DeviceLink::transactDirect(const uint8_t* request, size_t requestLength, uint8_t* reply, size_t replySize,
                               uint32_t* received)
{
    if (received) *received = 0;
    if (!isOpen()) return LINK_NO_REPLY;
    uint8_t frame[kFrameSize] = {};
    if (request) std::memcpy(frame, request, std::min<size_t>(requestLength, kFrameSize));
    uint32_t n = 0;
    {
        std::lock_guard io(m_ioLock);
        if (!m_wired.writeReport(frame, kFrameSize, &n, kWiredTimeoutMs)) return LINK_WRITE_FAILED;
    }
    uint8_t in[kFrameSize] = {};
    bool ok;
    {
        std::lock_guard io(m_ioLock);
        ok = m_wired.readReport(in, kFrameSize, &n, kWiredTimeoutMs);
    }
    if (received) *received = ok ? n : 0;
    if (reply && replySize > 0) std::memcpy(reply, in, std::min<size_t>(replySize, kFrameSize));
    return ok ? LINK_OK : LINK_NO_REPLY;
}
