#include "platform/fileutil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

std::optional<std::string> readWholeFile(const std::filesystem::path& path)
{
    // Only regular files: a folder opens fine but fails on the first read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string data;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        data.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return data;
}

namespace {
std::atomic<bool> g_fileSync{true};
}

void setFileSyncEnabled(bool on)
{
    g_fileSync = on;
}

namespace {
// Whether the file at path already holds exactly these bytes. Most saves (the program's settings
// and each device's profile list at every start) write what is already there: such a save
// leaves the file alone and costs no flush to the disk.
bool holdsAlready(const std::filesystem::path& path, std::string_view contents)
{
    std::error_code error;
    if (std::filesystem::file_size(path, error) != contents.size() || error) return false;
    const std::optional<std::string> current = readWholeFile(path);
    return current && *current == contents;
}
}  // namespace

bool writeFileAtomic(const std::filesystem::path& path, std::string_view contents)
{
    if (holdsAlready(path, contents)) return true;
    static std::atomic<unsigned> counter{0};
    std::filesystem::path tmp = path;
    tmp += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const char* p = contents.data();
    size_t left = contents.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if ((g_fileSync.load() && ::fsync(fd) != 0) || ::close(fd) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool isPlainFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    }
    return true;
}
