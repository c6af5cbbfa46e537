#pragma once
// What the window benches share: the CPU time of the calling thread (on a shared machine it shows
// the UI thread's own cost where the wall clock also counts other programs' turns).
#include <time.h>

inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
