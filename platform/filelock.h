#pragma once
// An advisory lock (flock) on a lock file, held for the life of the object. Processes that change
// the files of one folder take it around every read-change-write, so that two of them never
// interleave. The lock goes with the process: a killed holder never leaves it taken.
#include <filesystem>

class CFileLock {
public:
    // Waits up to timeoutMs for an exclusive lock on `lockFile` (created when missing).
    explicit CFileLock(const std::filesystem::path& lockFile, int timeoutMs = 10000);
    ~CFileLock();
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;

    bool locked() const { return m_fd >= 0; }

    // Tries once without waiting (single instance): true when `fd` now holds the lock (the
    // caller closes it to let go). On false errno is EWOULDBLOCK when another holder has it.
    static bool tryLock(const std::filesystem::path& lockFile, int& fd);

private:
    int m_fd = -1;
};

// Removes the temporary files that writeFileAtomic leaves when its process is killed mid-write
// ("<name>.tmp<pid>_<n>"), for processes that no longer run. The number of files removed.
int removeStaleTemporaryFiles(const std::filesystem::path& folder);
