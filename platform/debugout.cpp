/*
 * Writes diagnostic lines to standard error while a shared switch is on. The first query settles
 * an undecided switch from the environment, unless setDebugOutputEnabled did so earlier.
 */
#include "platform/debugout.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {
std::atomic<int> g_state{-1};  // -1 undecided (read the environment), 0 off, 1 on
std::mutex g_writeMutex;
}  // namespace

bool debugOutputEnabled()
{
    int s = g_state.load(std::memory_order_relaxed);
    if (s < 0) {
        const char* env = std::getenv("KESTRUNE_DEBUG");
        // Unset, empty and exactly "0" mean off; other text, even "no", means on.
        s = (env && *env && std::strcmp(env, "0") != 0) ? 1 : 0;
        g_state.store(s, std::memory_order_relaxed);
    }
    return s == 1;
}

void setDebugOutputEnabled(bool enabled) { g_state.store(enabled ? 1 : 0); }

void debugOut(std::string_view line)
{
    if (!debugOutputEnabled()) return;
    // Keeps a line and its added newline together between threads.
    std::lock_guard lock(g_writeMutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    if (line.empty() || line.back() != '\n') std::fputc('\n', stderr);
    std::fflush(stderr);
}
