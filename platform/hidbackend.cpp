/*
 * Keeps one shared backend pointer under a mutex; a caller's copy keeps its backend alive across a
 * later replacement.
 */
#include "platform/hidbackend.h"

#include <mutex>

namespace {
std::mutex g_backendMutex;
std::shared_ptr<HidBackend> g_backend;
}  // namespace

void setHidBackend(std::shared_ptr<HidBackend> backend)
{
    std::lock_guard lock(g_backendMutex);
    g_backend = std::move(backend);
}

std::shared_ptr<HidBackend> hidBackend()
{
    std::lock_guard lock(g_backendMutex);
    return g_backend;
}
