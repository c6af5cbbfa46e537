/*
 * Takes exclusive flock locks on a lock file, either waiting up to a deadline or trying once, and
 * clears temporary files left by processes that are gone. The lock belongs to the open descriptor,
 * so holding it means keeping that descriptor open.
 */
#include "platform/filelock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/debugout.h"

namespace {
int openLockFile(const std::filesystem::path& lockFile)
{
    // O_CLOEXEC keeps a program started by exec from inheriting the descriptor and with it the
    // lock.
    return ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}
}  // namespace

CFileLock::CFileLock(const std::filesystem::path& lockFile, int timeoutMs)
{
    int fd = openLockFile(lockFile);
    if (fd < 0) {
        debugOut("cannot open the lock file " + lockFile.string());
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Each object opens the file anew, so a second lock on it in the same process also waits.
        // With a time-out of 0 one attempt is still made.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    debugOut("the lock " + lockFile.string() + " is held by another process");
    ::close(fd);
}

CFileLock::~CFileLock()
{
    if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
}

bool CFileLock::tryLock(const std::filesystem::path& lockFile, int& fd)
{
    fd = openLockFile(lockFile);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    const int why = errno;
    ::close(fd);
    fd = -1;
    // The close may have changed errno, which callers read to tell a held lock from other
    // failures.
    errno = why;  // EWOULDBLOCK: another holder
    return false;
}

int removeStaleTemporaryFiles(const std::filesystem::path& folder)
{
    int removed = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // "<name>.tmp<pid>_<counter>"
        const size_t at = name.rfind(".tmp");
        if (at == std::string::npos || at == 0) continue;
        const std::string tail = name.substr(at + 4);
        const size_t underscore = tail.find('_');
        if (underscore == std::string::npos || underscore == 0 || underscore + 1 >= tail.size()) continue;
        bool digits = true;
        for (size_t i = 0; i < tail.size(); ++i)
            if (i != underscore && (tail[i] < '0' || tail[i] > '9')) digits = false;
        // At most 9 digits before the underscore keep stol and pid_t from overflowing. For
        // "a.tmp1234_7" the tail is "1234_7" and the process number 1234.
        if (!digits || underscore > 9) continue;
        const long pid = std::stol(tail.substr(0, underscore));
        // Another thread of this process may still be writing its own temporary file.
        if (pid == long(::getpid())) continue;
        // A process that still runs may be writing it right now.
        if (pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM)) continue;
        std::error_code rmError;
        if (std::filesystem::remove(it->path(), rmError)) {
            ++removed;
            debugOut("stale temporary file removed: " + it->path().string());
        }
    }
    return removed;
}
