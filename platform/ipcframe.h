#pragma once
// Messages between the running program and other programs of the same user (a second start,
// kestrunectl, game integrations, audio tools) on the program's local socket.
//
// One frame per message, all integers little-endian:
//   u32 body length | u8 name length | name (UTF-8) | i64 wParam | i64 lParam | u32 data length | data
// Every length is bounded; a frame that breaks a bound or does not add up is malformed and the
// connection that sent it is dropped (a byte stream cannot be resynchronised).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct IpcMessage {
    std::string name;
    int64_t wParam = 0;
    int64_t lParam = 0;
    std::vector<uint8_t> data;

    bool operator==(const IpcMessage&) const = default;
};

inline constexpr size_t kIpcMaxNameLength = 64;
inline constexpr size_t kIpcMaxDataLength = 4096;
inline constexpr size_t kIpcMaxBodyLength = 1 + kIpcMaxNameLength + 8 + 8 + 4 + kIpcMaxDataLength;

// Message names: the activation message, the companion-program messages and the game events.
namespace IpcName {
inline constexpr const char* kActivate = "Kestrune";
inline constexpr const char* kRelay = "{4695579F-999A-41d4-9FAF-EFFCE93EBF15}";
inline constexpr const char* kAnnounce = "{4695579F-999A-41d4-9FAF-EFFCE93EBF16}";
inline constexpr const char* kLightingControl = "{4695579F-999A-41d4-9FAF-EFFCE93EBF17}";
inline constexpr const char* kDeviceList = "{4695579F-999A-41d4-9FAF-EFFCE93EBF18}";
inline constexpr const char* kGameStart = "Game_Start";
inline constexpr const char* kGameEnd = "Game_End";
inline constexpr const char* kGameKill = "Game_Kill";
inline constexpr const char* kGameDeath = "Game_Death";
// Copied data: wParam carries the block's kind (1 audio samples, 2 audio levels, 5 device list).
inline constexpr const char* kCopyData = "WM_COPYDATA";
// The application's own message 3093: open the settings (update) window.
inline constexpr const char* kOpenSettingsWindow = "3093";
}  // namespace IpcName

inline constexpr int64_t kCopyDataAudioFrame = 1;
inline constexpr int64_t kCopyDataAudioLevels = 2;
inline constexpr int64_t kCopyDataDeviceList = 5;

// The encoded frame; empty when the name or the data is too long (or the name is empty).
std::vector<uint8_t> encodeIpcFrame(const IpcMessage& message);

// Collects bytes from a stream and cuts them into messages.
class IpcFrameReader {
public:
    enum class Result { Message, NeedMore, Malformed };

    void feed(const uint8_t* bytes, size_t count);
    void feed(const std::vector<uint8_t>& bytes) { feed(bytes.data(), bytes.size()); }
    // Takes the next complete message out of the buffer. After Malformed the reader stays broken
    // (every later call answers Malformed) and the buffer is dropped.
    Result next(IpcMessage& out);
    size_t buffered() const { return m_buffer.size(); }

private:
    std::vector<uint8_t> m_buffer;
    bool m_broken = false;
};

// Decodes exactly one frame from a buffer (convenience for tests and one-shot callers).
bool decodeIpcFrame(const uint8_t* bytes, size_t count, IpcMessage& out);

// The 1024-byte device-list block: the program version as four integers, the number N of rows of
// the interface table, then per row its vendor id, product id and kind; the rest zero.
inline constexpr size_t kDeviceListBlockSize = 1024;
std::vector<uint8_t> buildDeviceListBlock();

// The socket of the running program: "$XDG_RUNTIME_DIR/Kestrune", or a private folder
// "/tmp/kestrune-<uid>/Kestrune" (created with mode 0700) when the runtime folder is not set.
std::string instanceSocketPath();

// Client side: connects, sends one message and, when `reply` is given, waits up to `timeoutMs`
// for one message back. False with *error set when nothing listens, the peer is not this user or
// no valid reply came.
bool ipcSendMessage(const std::string& socketPath, const IpcMessage& message, IpcMessage* reply, int timeoutMs,
                    std::string* error);
