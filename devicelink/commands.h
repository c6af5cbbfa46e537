#pragma once
// Every command sent over a DeviceLink. Each returns a link result code (1 = success).
// Chunked transfers walk the area in chunks of the link's chunk size (56 wired, 24 receiver),
// stop at the first frame whose result is not 1 and return it.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "devicelink/devicelink.h"

enum CommandCode : uint8_t {
    CMD_BEGIN_TRANSFER = 0x01,
    CMD_END_TRANSFER = 0x02,
    CMD_READ_DEVICE_INFO = 0x03,
    CMD_READ_SETTINGS = 0x05,
    CMD_WRITE_SETTINGS = 0x06,
    CMD_READ_DEFAULT_KEY_MAP = 0x07,
    CMD_READ_KEY_MAP = 0x08,
    CMD_WRITE_KEY_MAP = 0x09,
    CMD_WRITE_CUSTOM_LIGHTING = 0x0B,
    CMD_WRITE_LIGHT_FRAME = 0x12,
    CMD_WRITE_MACROS = 0x15,
    CMD_WRITE_RECOIL_DATA = 0x17,
    CMD_READ_STATUS = 0x1A,
    CMD_READ_LED_INDEX_TABLE = 0x1B,
    CMD_ENABLE_SOFTWARE_LIGHTING = 0x1C,
    CMD_READ_DEFAULT_FN_MAP = 0x25,
    CMD_READ_FN_MAP = 0x26,
    CMD_WRITE_FN_MAP = 0x27,
    CMD_QUERY_RECEIVER_LINK = 0xAA,
};

inline constexpr int kDeviceInfoSize = 34;
inline constexpr uint16_t kKeyMapProfileStride = 378;  // key maps and Fn maps: profile × 378
inline constexpr uint16_t kCustomLightingGroupStride = 512;
inline constexpr int kMaxProfile = 2;        // profile-addressed commands take 0..2, else -201
inline constexpr uint8_t kRecoilChunk = 56;  // recoil data always goes in 56-byte chunks
inline constexpr int kEndTransferPauseMs = 10;

int BeginTransfer(DeviceLink& link);
int EndTransfer(DeviceLink& link);  // waits 10 ms first
int ReadDeviceInfo(DeviceLink& link, uint8_t out[kDeviceInfoSize]);
int ReadSettings(DeviceLink& link, uint16_t base, uint8_t* out, uint16_t length);
int WriteSettings(DeviceLink& link, uint16_t base, const uint8_t* data, uint16_t length);
int ReadDefaultKeyMap(DeviceLink& link, uint8_t* out);        // keyMapLength() bytes
int ReadKeyMap(DeviceLink& link, int profile, uint8_t* out);  // -201 for profile > 2
int WriteKeyMap(DeviceLink& link, int profile, const uint8_t* data);
int WriteCustomLighting(DeviceLink& link, int group, const uint8_t* data, uint16_t length);
int WriteLightFrame(DeviceLink& link, const uint8_t* data, uint16_t length);
int WriteMacros(DeviceLink& link, const uint8_t* data, uint16_t length);
// Called after each chunk that went out: bytes sent so far, bytes in all.
using TransferProgress = std::function<void(size_t done, size_t total)>;
int WriteRecoilData(DeviceLink& link, const uint8_t* data, uint16_t length,
                    const TransferProgress& progress = {});  // always 56-byte chunks
int ReadStatus(DeviceLink& link, uint16_t address, uint8_t* out, uint8_t length);
int ReadLedIndexTable(DeviceLink& link, uint8_t* out);  // keyMapLength() / 3 bytes
int EnableSoftwareLighting(DeviceLink& link);
int ReadDefaultFnMap(DeviceLink& link, uint8_t* out);
int ReadFnMap(DeviceLink& link, int profile, uint8_t* out);
int WriteFnMap(DeviceLink& link, int profile, const uint8_t* data);
bool QueryReceiverLink(DeviceLink& link);
