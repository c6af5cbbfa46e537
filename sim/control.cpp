// The emulator's control channel: a local socket taking one command per line, so devices can be
// plugged and unplugged while a program runs. Only the same user can connect.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/threadname.h"
#include "sim/emulator.h"

namespace sim {

namespace {
// Limits what is left in the buffer after the complete lines have been taken out, that is, a line
// whose end has not come yet.
constexpr size_t kMaxLine = 1024;
// Longest silence between two pieces of data; the wait starts afresh after each one.
constexpr int kClientIdleMs = 2000;

bool fillAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The path must be shorter than sun_path, so that a zero byte from the memset remains behind
    // it. With the 108 bytes Linux gives sun_path, 107 characters are the most.
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    return true;
}

bool writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        // send may take only part of the text, so the loop goes on from done. MSG_NOSIGNAL turns a
        // vanished peer into an error return; without it SIGPIPE could end the whole program.
        ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The kernel supplies the peer's user id, so the client cannot choose it. A failed query counts as
// another user, and root is refused too unless the emulator itself runs as root.
bool sameUser(int fd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}
struct AreaName {
    const char* name;
    Area area;
};
// The words the read command accepts, compared with their case. areaNames lists them in this order
// in the error text.
constexpr AreaName kAreaNames[] = {
    {"info", Area::DeviceInfo},
    {"settings", Area::Settings},
    {"keymap", Area::KeyMap},
    {"default-keymap", Area::DefaultKeyMap},
    {"fnmap", Area::FnMap},
    {"default-fnmap", Area::DefaultFnMap},
    {"led-index", Area::LedIndexTable},
    {"macro", Area::MacroMemory},
    {"custom-lighting", Area::CustomLighting},
    {"recoil", Area::RecoilData},
    {"status", Area::Status},
    {"light-frame", Area::LightFrame},
};

bool areaFromName(const std::string& name, Area& out)
{
    for (const auto& a : kAreaNames)
        if (name == a.name) {
            out = a.area;
            return true;
        }
    return false;
}

std::string areaNames()
{
    std::string out;
    for (const auto& a : kAreaNames) out += (out.empty() ? "" : ", ") + std::string(a.name);
    return out;
}

// Decimal or 0x-prefixed hexadecimal.
bool parseNumber(const std::string& text, unsigned long long& out)
{
    // 18 characters hold 0x and 16 hexadecimal digits, the full 64 bits.
    if (text.empty() || text.size() > 18) return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 lets the beginning of the text pick the base: 20 is 20, 0x20 is 32, and 020 is read
    // as octal 16.
    out = std::strtoull(text.c_str(), &end, 0);
    // strtoull stops at the first foreign character, so the end test refuses 12k. It also accepts
    // a minus sign and wraps the value round, hence the test of the first character.
    return errno == 0 && end && *end == '\0' && text[0] != '-';
}
}  // namespace

std::string defaultControlSocketPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return std::string(runtime) + "/kestrune-sim.sock";
    // The user id keeps the folders of different users apart: user 1000 gets /tmp/kestrune-1000.
    return "/tmp/kestrune-" + std::to_string(::geteuid()) + "/kestrune-sim.sock";
}

// Runs one command and returns the whole reply. It ends with a line "ok", or is a single line
// starting with "error: "; sendControlLine finds the end of the reply by this, so no data line
// before it may look like either.
std::string CEmulator::handleControlLine(const std::string& rawLine)
{
    std::string line = rawLine;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.pop_back();
    // Only the first space separates, so plug and unplug take names with spaces whole. read and
    // state split their argument at white space, and a device with such a name must be given by
    // its id there.
    size_t space = line.find(' ');
    std::string verb = line.substr(0, space);
    std::string argument = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (verb == "plug") {
        std::string error;
        int id = plug(argument, &error);
        if (id < 0) return "error: " + error + "\n";
        return "plugged " + std::to_string(id) + " " + argument + "\nok\n";
    }
    if (verb == "unplug") {
        if (argument.empty()) return "error: unplug needs a device id or name\n";
        return unplug(argument) ? "ok\n" : "error: no plugged device '" + argument + "'\n";
    }
    if (verb == "list") {
        std::string out;
        for (const auto& d : devices()) {
            char head[96];
            std::snprintf(head, sizeof head, "%d %s %04x:%04x version %04x%s\n", d->id(), d->name().c_str(),
                          d->vendorId(), d->productId(), d->version(), d->asleep() ? " asleep" : "");
            out += head;
        }
        return out + "ok\n";
    }
    if (verb == "read" || verb == "state") {
        std::istringstream in(argument);
        std::string who, areaName;
        in >> who;
        std::shared_ptr<CEmulatedDevice> d;
        // A word made only of digits is taken as an id, any other as a name. The shared pointer
        // keeps the device alive until the reply is built, even if it is unplugged meanwhile.
        if (!who.empty() && who.find_first_not_of("0123456789") == std::string::npos)
            d = device(std::atoi(who.c_str()));
        else if (!who.empty())
            d = findDevice(who);
        if (!d) return "error: no plugged device '" + who + "'\n";
        if (verb == "state") {
            // The five lines need at most 118 characters, with each number at its longest, so
            // nothing is cut off.
            char text[160];
            std::snprintf(text, sizeof text,
                          "profile %d\nsoftware-lighting %d\ntransfer-open %d\nlight-frames %llu\nframes %zu\n",
                          d->activeProfile(), d->softwareLighting() ? 1 : 0, d->transferOpen() ? 1 : 0,
                          static_cast<unsigned long long>(d->lightFrameCount()), d->frameCount());
            return std::string(text) + "ok\n";
        }
        in >> areaName;
        Area area{};
        if (!areaFromName(areaName, area)) return "error: unknown area '" + areaName + "' (" + areaNames() + ")\n";
        const size_t size = d->areaSize(area);
        unsigned long long offset = 0, length = size;
        std::string offsetText, lengthText;
        if (in >> offsetText && !parseNumber(offsetText, offset)) return "error: bad offset '" + offsetText + "'\n";
        // Without a length the read runs to the end of the area: 64 bytes from offset 16 give 48.
        // An offset past the end gives 0 here, which avoids a wrapped subtraction, and is refused
        // below.
        length = offset < size ? size - offset : 0;
        if (in >> lengthText && !parseNumber(lengthText, length)) return "error: bad length '" + lengthText + "'\n";
        // The offset is tested first, so size - offset cannot wrap. Adding offset and length
        // instead could overflow with huge numbers. An offset equal to the size passes and reads
        // nothing.
        if (offset > size || length > size - offset)
            return "error: " + areaName + " holds " + std::to_string(size) + " bytes\n";
        const std::vector<uint8_t> bytes = d->memory(area, offset, length);
        std::string out;
        // Sixteen bytes to a row, labelled with the position in the area, not in the reply: 20
        // bytes from offset 0x20 give the rows 000020 with 16 bytes and 000030 with 4.
        for (size_t i = 0; i < bytes.size(); i += 16) {
            char head[16];
            std::snprintf(head, sizeof head, "%06zx:", static_cast<size_t>(offset + i));
            out += head;
            for (size_t j = i; j < bytes.size() && j < i + 16; ++j) {
                char b[4];
                std::snprintf(b, sizeof b, " %02x", bytes[j]);
                out += b;
            }
            out += '\n';
        }
        return out + "ok\n";
    }
    return "error: unknown command '" + verb +
           "' (plug NAME, unplug ID|NAME, list, read ID|NAME AREA [OFFSET [LENGTH]], state ID|NAME)\n";
}

// Opens the socket and starts the thread that serves it. m_listenFd and m_socketPath are set only
// once the socket and the pipe are ready, so a refused start leaves the channel closed and start
// can be called again.
bool CEmulator::startControlServer(const std::string& requestedPath, std::string* error)
{
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    std::lock_guard lock(m_serverMutex);
    if (m_listenFd >= 0) return fail("the control channel is already open on " + m_socketPath);
    std::string path = requestedPath.empty() ? defaultControlSocketPath() : requestedPath;
    sockaddr_un addr{};
    if (!fillAddress(path, addr)) return fail("control socket path too long: " + path);

    // Without XDG_RUNTIME_DIR the socket goes in a private folder of our own.
    std::string folder = path.substr(0, path.rfind('/'));
    if (requestedPath.empty() && !std::getenv("XDG_RUNTIME_DIR")) {
        ::mkdir(folder.c_str(), 0700);
        struct stat st {};
        // The result of mkdir is not needed, as the folder may exist already; what is found there
        // decides. lstat does not follow a symbolic link, so a link fails the directory test.
        // Group and others may have no rights: mode 0750 & 077 leaves 050 and is refused.
        if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
            (st.st_mode & 077) != 0)
            return fail("unsafe control socket folder " + folder);
    }

    struct stat st {};
    // An existing socket file would make bind fail, even when nobody listens any more. A trial
    // connection tells the cases apart: if it is accepted, another emulator is alive and keeps its
    // path. A file that is not a socket is never removed.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return fail(path + " exists and is not a socket");
        int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool alive = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (probe >= 0) ::close(probe);
        if (alive) return fail("another emulator listens on " + path);
        ::unlink(path.c_str());  // left behind by a program that ended
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(std::string("socket: ") + std::strerror(errno));
    // The mode is set before listen, and until then nobody can connect, so the socket is never
    // open to clients with wider rights.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
        ::listen(fd, 4) != 0) {
        // The message is built before close, which could change errno.
        std::string message = "cannot listen on " + path + ": " + std::strerror(errno);
        ::close(fd);
        return fail(message);
    }
    // A byte in this pipe wakes the server thread out of poll when the channel is to stop.
    if (::pipe2(m_stopPipe, O_CLOEXEC) != 0) {
        ::close(fd);
        ::unlink(path.c_str());
        return fail(std::string("pipe: ") + std::strerror(errno));
    }
    // Set before the thread starts, because the loop reads the descriptors without taking the
    // mutex.
    m_listenFd = fd;
    m_socketPath = path;
    m_serverThread = std::thread([this] {
        nameThisThread("kst-sim-control");
        controlServerLoop();
    });
    return true;
}

// Ends the server thread and waits for it while holding m_serverMutex. Nothing that runs on that
// thread may therefore take this mutex, or the join would never return. Does nothing when the
// channel is closed.
void CEmulator::stopControlServer()
{
    std::lock_guard lock(m_serverMutex);
    if (m_listenFd < 0) return;
    // The loop never reads this byte, so the pipe stays readable and whichever poll comes next
    // sees it. The descriptors are closed only after the join; otherwise the thread could poll
    // numbers already given to other files.
    char byte = 1;
    (void)!::write(m_stopPipe[1], &byte, 1);
    if (m_serverThread.joinable()) m_serverThread.join();
    ::close(m_listenFd);
    ::close(m_stopPipe[0]);
    ::close(m_stopPipe[1]);
    m_listenFd = -1;
    m_stopPipe[0] = m_stopPipe[1] = -1;
    ::unlink(m_socketPath.c_str());
    m_socketPath.clear();
}

std::string CEmulator::controlSocketPath() const
{
    // The cast is needed to lock in a const method. The path is empty while the channel is closed.
    std::lock_guard lock(const_cast<std::mutex&>(m_serverMutex));
    return m_socketPath;
}

void CEmulator::controlServerLoop()
{
    const int listenFd = m_listenFd;
    const int stopFd = m_stopPipe[0];
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Tested before the listening socket, so a stop wins over a waiting client.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        if (!sameUser(client)) {
            ::close(client);
            continue;
        }
        // One client at a time; it is dropped when idle or when a line is too long.
        std::string pending;
        bool open = true;
        while (open) {
            pollfd cfds[2] = {{client, POLLIN, 0}, {stopFd, POLLIN, 0}};
            int r = ::poll(cfds, 2, kClientIdleMs);
            if (r < 0 && errno == EINTR) continue;
            // 0 means the client was idle too long and a negative value that poll failed; both
            // drop only this client. A stop request closes the client and ends the thread.
            if (r <= 0 || cfds[1].revents) {
                if (r > 0) {
                    ::close(client);
                    return;
                }
                break;
            }
            char buffer[256];
            ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            pending.append(buffer, static_cast<size_t>(n));
            size_t newline;
            // One piece of data may hold several commands or part of one: from "list\nsta" the
            // first is answered and "sta" waits for the rest. A rest without a newline is lost
            // when the client leaves.
            while ((newline = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, newline);
                pending.erase(0, newline + 1);
                if (!writeAll(client, handleControlLine(line))) {
                    // The break leaves only the inner loop; the flag ends the outer one.
                    open = false;
                    break;
                }
            }
            if (pending.size() > kMaxLine) {
                writeAll(client, "error: line too long\n");
                break;
            }
        }
        ::close(client);
    }
}

// Sends one command and waits for its reply. On success reply holds the data lines without the
// closing "ok"; on failure it stays empty and error gets the text.
bool sendControlLine(const std::string& socketPath, const std::string& line, std::string& reply, std::string* error)
{
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    reply.clear();
    sockaddr_un addr{};
    if (!fillAddress(socketPath, addr)) return fail("bad control socket path " + socketPath);
    // A newline inside would make two commands with two replies, of which only one might be read.
    if (line.find('\n') != std::string::npos) return fail("a control command is one line");
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(std::string("socket: ") + std::strerror(errno));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::string message = "no emulator answers on " + socketPath + " (" + std::strerror(errno) + ")";
        ::close(fd);
        return fail(message);
    }
    if (!writeAll(fd, line + "\n")) {
        ::close(fd);
        return fail("cannot send to " + socketPath);
    }
    std::string received;
    for (;;) {
        // The reply ends with a line "ok" or "error: ...".

        if (!received.empty() && received.back() == '\n') {
            // Finds the start of the last complete line. In "a\nok\n" the search from index 3
            // finds the newline at 1, so the last line starts at 2 and reply becomes "a\n". With
            // "ok\n" alone none is found, and the line starts at 0.
            size_t lineStart = received.rfind('\n', received.size() - 2);
            lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
            std::string last = received.substr(lineStart, received.size() - 1 - lineStart);
            if (last == "ok") {
                reply = received.substr(0, lineStart);
                ::close(fd);
                return true;
            }
            if (last.rfind("error: ", 0) == 0) {
                ::close(fd);
                // Cuts off the 7 characters of "error: ".
                return fail(last.substr(7));
            }
        }

        // The 3 seconds count for each wait, not for the whole reply.
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, 3000);
        if (r < 0 && errno == EINTR) continue;
        char buffer[512];
        ssize_t n = r > 0 ? ::recv(fd, buffer, sizeof buffer, 0) : -1;
        if (n <= 0) {
            ::close(fd);
            return fail(r == 0 ? "the emulator did not answer" : "the emulator closed the connection");
        }
        received.append(buffer, static_cast<size_t>(n));
        // 1 MiB bounds the memory a reply can take. A full dump row has 56 characters for 16
        // bytes, so a read of about 299,000 bytes still fits.
        if (received.size() > (1u << 20)) {
            ::close(fd);
            return fail("reply too long");
        }
    }
}

}  // namespace sim
