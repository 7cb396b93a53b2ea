// The clocks and Sleep, all on the host's monotonic clock.
#include "platform/sync.h"

#include <cerrno>
#include <sched.h>
#include <time.h>

namespace {

// Bases the performance counter and the tick count on one reading of the host's monotonic clock in
// nanoseconds, so both advance together. Sleep uses the host's relative sleep, and nothing here
// keeps state between calls.
int64_t MonotonicNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

PLATFORM_API BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount)
{
    if (!lpPerformanceCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    lpPerformanceCount->QuadPart = MonotonicNs();
    return TRUE;
}

PLATFORM_API BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency)
{
    if (!lpFrequency) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    lpFrequency->QuadPart = 1000000000;
    return TRUE;
}

PLATFORM_API DWORD GetTickCount()
{
    // The cast keeps the low 32 bits, so the count wraps to 0 after 4294967296 ms, about 49.7
    // days.
    return DWORD(MonotonicNs() / 1000000);
}

PLATFORM_API void Sleep(DWORD dwMilliseconds)
{
    if (dwMilliseconds == 0) {
        sched_yield();
        return;
    }
    if (dwMilliseconds == INFINITE) {
        for (;;) {
            timespec day{86400, 0};
            nanosleep(&day, nullptr);
        }
    }
    // 1500 ms becomes 1 s and 500000000 ns. A signal that interrupts the sleep leaves the
    // remaining time in left, so the loop resumes with that and not with the full span.
    timespec left{time_t(dwMilliseconds / 1000), long(dwMilliseconds % 1000) * 1000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
