#include "platform/sharedmemory.h"

#include <cstdint>
#include <cstdio>

bool isSharedMapping(const void* address)
{
#if defined(__linux__)
    if (!address) return false;
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps) return false;
    const auto at = reinterpret_cast<uintptr_t>(address);
    bool shared = false;
    // Lines read "start-end perms offset dev inode path"; the fourth letter of perms is 's' for a
    // shared mapping and 'p' for a private one.
    char line[512];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long long start = 0, end = 0;
        char perms[5] = {};
        if (std::sscanf(line, "%llx-%llx %4s", &start, &end, perms) != 3) continue;
        if (at >= start && at < end) {
            shared = perms[3] == 's';
            break;
        }
    }
    std::fclose(maps);
    return shared;
#else
    (void)address;
    return false;
#endif
}
