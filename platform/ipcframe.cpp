/*
 * Turns messages into length-prefixed frames and back, builds the fixed-size device list block,
 * and sends a message over a local socket. The encoder and both decoders apply the same length
 * limits. A stream reader collects bytes in its buffer and gives up one message per call, so
 * partial frames wait there for more input. The client encodes first, then connects and checks the
 * peer's user id before it sends a byte, and feeds received chunks to such a reader until a
 * message or the deadline comes. On Windows the socket functions only report failure.
 */
#include "platform/ipcframe.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "devices/catalogue.h"

#ifndef _WIN32
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#endif

namespace {
void putU32(std::vector<uint8_t>& out, uint32_t v)
{
    // Shifting writes the lowest byte first whatever the host's byte order: 0x0102 becomes 02 01
    // 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putI64(std::vector<uint8_t>& out, int64_t v)
{
    // The unsigned copy keeps the two's complement bits, so -1 is written as eight FF bytes and
    // getI64 restores it.
    const auto u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}
uint32_t getU32(const uint8_t* p)
{
    // The caller must already know that four bytes are present. Widening each byte before its
    // shift keeps the top byte from landing in a signed int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int64_t getI64(const uint8_t* p)
{
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= uint64_t(p[i]) << (8 * i);
    return static_cast<int64_t>(u);
}

// Parses one body (without its length prefix). False when its parts do not add up exactly.
bool parseBody(const uint8_t* p, size_t size, IpcMessage& out)
{
    if (size < 1) return false;
    const size_t nameLength = p[0];
    if (nameLength == 0 || nameLength > kIpcMaxNameLength) return false;
    size_t at = 1;
    // One check covers every fixed field, so the reads up to the data length stay inside the body.
    // A five-byte name needs at least 1 + 5 + 20 = 26 bytes.
    if (size < at + nameLength + 8 + 8 + 4) return false;
    out.name.assign(reinterpret_cast<const char*>(p + at), nameLength);
    at += nameLength;
    out.wParam = getI64(p + at);
    at += 8;
    out.lParam = getI64(p + at);
    at += 8;
    const size_t dataLength = getU32(p + at);
    at += 4;
    // The check above guarantees at <= size, so the subtraction cannot wrap. Demanding equality
    // rejects surplus bytes as well as missing ones. The name and parameters in `out` are already
    // overwritten when this fails.
    if (dataLength > kIpcMaxDataLength || size - at != dataLength) return false;
    out.data.assign(p + at, p + at + dataLength);
    return true;
}
}  // namespace

std::vector<uint8_t> encodeIpcFrame(const IpcMessage& message)
{
    if (message.name.empty() || message.name.size() > kIpcMaxNameLength) return {};
    if (message.data.size() > kIpcMaxDataLength) return {};
    std::vector<uint8_t> out;
    // The prefix does not count itself: the name "3093" without data gives a body of 1 + 4 + 20 =
    // 25 and a frame of 29 bytes.
    const size_t body = 1 + message.name.size() + 8 + 8 + 4 + message.data.size();
    out.reserve(4 + body);
    putU32(out, static_cast<uint32_t>(body));
    out.push_back(static_cast<uint8_t>(message.name.size()));
    out.insert(out.end(), message.name.begin(), message.name.end());
    putI64(out, message.wParam);
    putI64(out, message.lParam);
    putU32(out, static_cast<uint32_t>(message.data.size()));
    out.insert(out.end(), message.data.begin(), message.data.end());
    return out;
}

void IpcFrameReader::feed(const uint8_t* bytes, size_t count)
{
    if (m_broken || count == 0) return;
    m_buffer.insert(m_buffer.end(), bytes, bytes + count);
}

// One feed can bring several frames or a piece of one, so callers repeat this until it answers
// NeedMore. `out` changes only when a message is returned.
IpcFrameReader::Result IpcFrameReader::next(IpcMessage& out)
{
    if (m_broken) return Result::Malformed;
    if (m_buffer.size() < 4) return Result::NeedMore;
    const size_t body = getU32(m_buffer.data());
    // Tested before waiting for the body, so an oversized prefix ends the stream at once instead
    // of letting the buffer grow towards it. The limit works out at 1 + 64 + 20 + 4096 = 4181
    // bytes.
    if (body > kIpcMaxBodyLength) {
        m_broken = true;
        m_buffer.clear();
        return Result::Malformed;
    }
    if (m_buffer.size() < 4 + body) return Result::NeedMore;
    IpcMessage message;
    if (!parseBody(m_buffer.data() + 4, body, message)) {
        m_broken = true;
        m_buffer.clear();
        return Result::Malformed;
    }
    // Only this frame goes; the start of a following one moves to the front, where the next call
    // expects its length.
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(4 + body));
    out = std::move(message);
    return Result::Message;
}

bool decodeIpcFrame(const uint8_t* bytes, size_t count, IpcMessage& out)
{
    if (count < 4) return false;
    const size_t body = getU32(bytes);
    // Bytes after the frame make this fail, whereas the stream reader would keep them for the next
    // message.
    if (body > kIpcMaxBodyLength || count != 4 + body) return false;
    return parseBody(bytes + 4, body, out);
}

std::vector<uint8_t> buildDeviceListBlock()
{
    // The version figures are the ones companion programs check, not the build's own version.
    static constexpr uint32_t kReportedVersion[4] = {2, 3, 0, 2};
    std::vector<uint8_t> block;
    block.reserve(kDeviceListBlockSize);
    for (uint32_t v : kReportedVersion) putU32(block, v);
    // One row per device model the program supports (the device list's catalogue), not per HID
    // interface.
    putU32(block, kDeviceOptionRowCount);
    for (const DeviceOptionRow& row : kDeviceOptionTable) {
        // The header takes 20 bytes, which leaves room for 83 rows of 12 bytes. A row that would
        // not fit whole is not begun, so the resize below only ever pads.
        if (block.size() + 12 > kDeviceListBlockSize) break;
        putU32(block, row.vendorId);
        putU32(block, row.productId);
        putU32(block, static_cast<uint32_t>(row.kind));
    }
    block.resize(kDeviceListBlockSize, 0);
    return block;
}

#ifndef _WIN32
std::string instanceSocketPath()
{
    // A variable that is set but empty counts as not set.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return (std::filesystem::path(runtime) / "Kestrune").string();
    const std::string folder = "/tmp/kestrune-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    // The result of mkdir is ignored because the folder may exist already; the checks below
    // decide. lstat does not follow a symbolic link, so a link of this name is refused as not
    // being a directory. Mode 0700 passes the mask, 0750 leaves 050 and fails. The empty path then
    // makes ipcSendMessage report that it has no usable socket path.
    struct stat st {};
    // A folder that someone else made (or made open to others) is not ours to use.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        return {};
    return folder + "/Kestrune";
}

namespace {
bool fail(std::string* error, const std::string& text)
{
    if (error) *error = text;
    return false;
}

bool writeAll(int fd, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // send may accept only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE, which would end the process by default.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}
}  // namespace

bool ipcSendMessage(const std::string& socketPath, const IpcMessage& message, IpcMessage* reply, int timeoutMs,
                    std::string* error)
{
    const std::vector<uint8_t> frame = encodeIpcFrame(message);
    if (frame.empty()) return fail(error, "message too large");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating zero, so a length equal to the array size is already
    // too long.
    if (socketPath.empty() || socketPath.size() >= sizeof(address.sun_path))
        return fail(error, "no usable socket path");
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(error, "cannot create a socket");
    // Closes the socket on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        return fail(error, "Kestrune is not running (nothing listens on " + socketPath + ")");
    ucred peer{};
    socklen_t peerLength = sizeof(peer);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) != 0 || peer.uid != ::getuid())
        return fail(error, "the program on " + socketPath + " belongs to another user");
    if (!writeAll(fd, frame)) return fail(error, "the program closed the connection");
    // Without a reply wanted, true means only that the kernel took the bytes, not that the other
    // program has handled them.
    if (!reply) return true;

    IpcFrameReader reader;
    // The deadline starts after sending, so `timeoutMs` limits the wait for the reply and not the
    // connect or send.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t buffer[2048];
    for (;;) {
        IpcMessage message;
        // The reader is asked before polling, so a message completed by the last chunk is returned
        // without another wait.
        switch (reader.next(message)) {
            case IpcFrameReader::Result::Message:
                *reply = std::move(message);
                return true;
            case IpcFrameReader::Result::Malformed:
                return fail(error, "malformed reply");
            case IpcFrameReader::Result::NeedMore:
                break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // The time left is worked out again on each pass, so a reply arriving in pieces cannot
        // stretch the total. A negative value must not reach poll, which would take it as no time
        // limit.
        if (left <= 0) return fail(error, "no reply");
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return fail(error, "no reply");
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(error, "the program closed the connection without a reply");
        reader.feed(buffer, static_cast<size_t>(n));
    }
}
#else
std::string instanceSocketPath()
{
    return {};
}
bool ipcSendMessage(const std::string&, const IpcMessage&, IpcMessage*, int, std::string* error)
{
    if (error) *error = "not available on this system";
    return false;
}
#endif
