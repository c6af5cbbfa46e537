/*
 * Turns device operations into 64-byte frames and judges the answers. Each operation supplies a
 * command byte, an address and a lock, and reaches sendFrame directly or through singleFrame,
 * chunkedRead or chunkedWrite. sendFrame builds the frame, holds the lock for one exchange and
 * checks the reply's status byte. Lighting data goes out under the lighting lock, recoil data
 * under none, the rest under the command lock, so other commands can slip in between two chunks of
 * a transfer.
 */
#include "devicelink/commands.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/debugout.h"

namespace {

// Transact marks the link busy, follows the connection mode and matches the reply to the command
// and address; Direct uses the wired interface and takes the first report it reads as the reply.
enum class Path { Transact, Direct };

// Sends one frame under `lock` (none for recoil data) and judges the reply: the transaction's
// result when it is not 1, else the reply status (0xFF, 0xFE refused; anything else success).
int sendFrame(DeviceLink& link, std::mutex* lock, Path path, uint8_t command, uint8_t length, uint16_t address,
              const uint8_t* payload, size_t payloadLength, uint8_t reply[kFrameSize])
{
    uint8_t frame[kFrameSize];
    buildFrame(frame, command, length, address, payload, payloadLength);
    // The link returns without touching the reply when it is closed or the write fails, so zeroing
    // here keeps stale stack bytes out of the caller's buffer.
    std::memset(reply, 0, kFrameSize);
    uint32_t received = 0;
    int result;
    {
        // An empty guard owns nothing, which is how a null lock is skipped. Otherwise the lock
        // spans both the write and the read of the reply, because the link's own I/O lock is
        // dropped between the two.
        std::unique_lock<std::mutex> guard;
        if (lock) guard = std::unique_lock(*lock);
        result = path == Path::Direct ? link.transactDirect(frame, kFrameSize, reply, kFrameSize, &received)
                                      : link.transact(frame, kFrameSize, reply, kFrameSize, &received);
    }
    if (result != LINK_OK) return result;
    if (reply[7] == 0xFF) return LINK_REFUSED_FF;
    if (reply[7] == 0xFE) return LINK_REFUSED_FE;
    return LINK_OK;
}

int singleFrame(DeviceLink& link, uint8_t command)
{
    uint8_t reply[kFrameSize];
    return sendFrame(link, &link.commandLock(), Path::Transact, command, 0, 0, nullptr, 0, reply);
}

// Reads `total` bytes from base.. in chunks of the link's chunk size.
int chunkedRead(DeviceLink& link, uint8_t command, uint16_t base, uint8_t* out, size_t total)
{
    if (total > 0 && !out) return LINK_NO_REPLY;
    const size_t chunk = link.chunkSize();
    uint8_t reply[kFrameSize];
    // With 56-byte chunks, 378 bytes take six full frames and one of 42, the last at base + 336.
    // Bytes already copied to out stay there when a later frame fails.
    for (size_t offset = 0; offset < total; offset += chunk) {
        auto n = static_cast<uint8_t>(std::min(chunk, total - offset));
        int r = sendFrame(link, &link.commandLock(), Path::Transact, command, n, static_cast<uint16_t>(base + offset),
                          nullptr, 0, reply);
        if (r != LINK_OK) return r;
        std::memcpy(out + offset, reply + kFramePayloadOffset, n);
    }
    return LINK_OK;
}

// The chunk size is a parameter because recoil data ignores the link's own. It must be 1 to 56: 0
// would never advance the loop, and buildFrame cuts a payload after 56 bytes.
int chunkedWrite(DeviceLink& link, std::mutex* lock, Path path, uint8_t command, uint16_t base, const uint8_t* data,
                 size_t total, size_t chunk, const TransferProgress* progress = nullptr)
{
    // buildFrame skips a null payload, so without this check the device would be told to store a
    // chunk of zeros.
    if (total > 0 && !data) return LINK_WRITE_FAILED;
    uint8_t reply[kFrameSize];
    for (size_t offset = 0; offset < total; offset += chunk) {
        auto n = static_cast<uint8_t>(std::min(chunk, total - offset));
        int r = sendFrame(link, lock, path, command, n, static_cast<uint16_t>(base + offset), data + offset, n, reply);
        if (r != LINK_OK) return r;
        // Runs after sendFrame has released the lock, so a callback may send commands of its own.
        // An empty function is skipped.
        if (progress && *progress) (*progress)(offset + n, total);
    }
    return LINK_OK;
}

bool validProfile(int profile)
{
    return profile >= 0 && profile <= kMaxProfile;
}

uint16_t profileBase(int profile)
{
    // Profile 2 starts at 2 × 378 = 756. Callers check validProfile first, so the product fits 16
    // bits.
    return static_cast<uint16_t>(profile * kKeyMapProfileStride);
}

}  // namespace

int BeginTransfer(DeviceLink& link)
{
    return singleFrame(link, CMD_BEGIN_TRANSFER);
}

int EndTransfer(DeviceLink& link)
{
    // The device needs a moment to store the last chunk before it closes the transfer.
    std::this_thread::sleep_for(std::chrono::milliseconds(kEndTransferPauseMs));
    return singleFrame(link, CMD_END_TRANSFER);
}

int ReadDeviceInfo(DeviceLink& link, uint8_t out[kDeviceInfoSize])
{
    return chunkedRead(link, CMD_READ_DEVICE_INFO, 0, out, kDeviceInfoSize);
}

int ReadSettings(DeviceLink& link, uint16_t base, uint8_t* out, uint16_t length)
{
    return chunkedRead(link, CMD_READ_SETTINGS, base, out, length);
}

int WriteSettings(DeviceLink& link, uint16_t base, const uint8_t* data, uint16_t length)
{
    return chunkedWrite(link, &link.commandLock(), Path::Transact, CMD_WRITE_SETTINGS, base, data, length,
                        link.chunkSize());
}

int ReadDefaultKeyMap(DeviceLink& link, uint8_t* out)
{
    return chunkedRead(link, CMD_READ_DEFAULT_KEY_MAP, 0, out, link.keyMapLength());
}

int ReadKeyMap(DeviceLink& link, int profile, uint8_t* out)
{
    if (!validProfile(profile)) return LINK_BAD_PROFILE;
    return chunkedRead(link, CMD_READ_KEY_MAP, profileBase(profile), out, link.keyMapLength());
}

int WriteKeyMap(DeviceLink& link, int profile, const uint8_t* data)
{
    if (!validProfile(profile)) return LINK_BAD_PROFILE;
    return chunkedWrite(link, &link.commandLock(), Path::Transact, CMD_WRITE_KEY_MAP, profileBase(profile), data,
                        link.keyMapLength(), link.chunkSize());
}

// Group 3 starts at 3 × 512 = 1536. Sharing the lighting lock with WriteLightFrame keeps the two
// kinds of colour data from overlapping within one exchange.
int WriteCustomLighting(DeviceLink& link, int group, const uint8_t* data, uint16_t length)
{
    return chunkedWrite(link, &link.lightingLock(), Path::Transact, CMD_WRITE_CUSTOM_LIGHTING,
                        static_cast<uint16_t>(group * kCustomLightingGroupStride), data, length, link.chunkSize());
}

// Busy and receiver mode are tested again for each chunk, so a frame can go out in part. Skipped
// chunks are no error: LINK_OK may mean that nothing was sent.
int WriteLightFrame(DeviceLink& link, const uint8_t* data, uint16_t length)
{
    if (length > 0 && !data) return LINK_WRITE_FAILED;
    const size_t chunk = link.chunkSize();
    uint8_t reply[kFrameSize];
    for (size_t offset = 0; offset < length; offset += chunk) {
        // Live colours: a frame that would interleave with a full transaction is dropped (the
        // next one follows within milliseconds), and the receiver link is too slow for them.
        if (link.isBusy()) {
            debugOut("放弃灯光数据");
            continue;
        }
        if (link.receiverMode()) continue;
        auto n = static_cast<uint8_t>(std::min<size_t>(chunk, length - offset));
        int r = sendFrame(link, &link.lightingLock(), Path::Direct, CMD_WRITE_LIGHT_FRAME, n,
                          static_cast<uint16_t>(offset), data + offset, n, reply);
        if (r != LINK_OK) return r;
    }
    return LINK_OK;
}

int WriteMacros(DeviceLink& link, const uint8_t* data, uint16_t length)
{
    return chunkedWrite(link, &link.commandLock(), Path::Transact, CMD_WRITE_MACROS, 0, data, length, link.chunkSize());
}

int WriteRecoilData(DeviceLink& link, const uint8_t* data, uint16_t length, const TransferProgress& progress)
{
    // The caller holds no other transaction open while the pattern goes out, so no lock.
    return chunkedWrite(link, nullptr, Path::Transact, CMD_WRITE_RECOIL_DATA, 0, data, length, kRecoilChunk, &progress);
}

// Uses a single frame and never chunks. Asked for 100 bytes, it fills 56 and leaves the rest of
// out as it was; with a null out only the result code remains.
int ReadStatus(DeviceLink& link, uint16_t address, uint8_t* out, uint8_t length)
{
    uint8_t reply[kFrameSize];
    int r = sendFrame(link, &link.commandLock(), Path::Transact, CMD_READ_STATUS, length, address, nullptr, 0, reply);
    if (r != LINK_OK) return r;
    // A reply carries at most 56 data bytes, whatever length was asked for.
    if (out) std::memcpy(out, reply + kFramePayloadOffset, std::min<size_t>(length, kFramePayloadMax));
    return LINK_OK;
}

int ReadLedIndexTable(DeviceLink& link, uint8_t* out)
{
    // Three key map bytes correspond to one table byte: a length of 378 gives 126.
    return chunkedRead(link, CMD_READ_LED_INDEX_TABLE, 0, out, link.keyMapLength() / 3u);
}

int EnableSoftwareLighting(DeviceLink& link)
{
    return singleFrame(link, CMD_ENABLE_SOFTWARE_LIGHTING);
}

int ReadDefaultFnMap(DeviceLink& link, uint8_t* out)
{
    return chunkedRead(link, CMD_READ_DEFAULT_FN_MAP, 0, out, link.keyMapLength());
}

int ReadFnMap(DeviceLink& link, int profile, uint8_t* out)
{
    if (!validProfile(profile)) return LINK_BAD_PROFILE;
    return chunkedRead(link, CMD_READ_FN_MAP, profileBase(profile), out, link.keyMapLength());
}

int WriteFnMap(DeviceLink& link, int profile, const uint8_t* data)
{
    if (!validProfile(profile)) return LINK_BAD_PROFILE;
    return chunkedWrite(link, &link.commandLock(), Path::Transact, CMD_WRITE_FN_MAP, profileBase(profile), data,
                        link.keyMapLength(), link.chunkSize());
}

// A wired link counts as connected without sending anything. This command byte equals
// CMD_RECEIVER_MARKER, but transact tests for the echo first, so a reply with address 0 is
// accepted as the answer and not reported as LINK_RECEIVER_ONLY.
bool QueryReceiverLink(DeviceLink& link)
{
    if (!link.receiverMode()) return true;
    uint8_t reply[kFrameSize];
    int r = sendFrame(link, &link.commandLock(), Path::Transact, CMD_QUERY_RECEIVER_LINK, 0, 0, nullptr, 0, reply);
    // The receiver answers 0xFF in byte 8 while the device behind it is awake and in range.
    return r == LINK_OK && reply[kFramePayloadOffset] == 0xFF;
}
