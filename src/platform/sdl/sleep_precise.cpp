// A monotonic clock in nanoseconds and a sleep to a deadline on it that
// wakes within a fraction of a millisecond, so pacing never has to spin.
#include "platform/sdl/sleep_precise.h"

#ifdef _WIN32
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#endif
#include <windows.h>
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif
#else
#include <cerrno>
#include <ctime>
#endif

#ifdef _WIN32

namespace {

int64_t counter_hz() {
    static int64_t hz = 0;
    if (!hz) {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        hz = f.QuadPart > 0 ? f.QuadPart : 1;
    }
    return hz;
}

} // namespace

int64_t precise_now_ns() {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    const int64_t hz = counter_hz();
    return c.QuadPart / hz * 1000000000 + c.QuadPart % hz * 1000000000 / hz;
}

void precise_sleep_until(int64_t deadline_ns) {
    // The high-resolution timer (Windows 10 1803 and later) wakes within
    // about half a millisecond; older systems get Sleep at the system's
    // timer resolution, which SDL sets to 1 ms.
    static HANDLE timer = CreateWaitableTimerExW(
        nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    const int64_t left = deadline_ns - precise_now_ns();
    if (left <= 0) return;
    if (timer) {
        LARGE_INTEGER due;
        due.QuadPart = -(left / 100); // relative, in 100 ns
        if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
            WaitForSingleObject(timer, INFINITE);
            return;
        }
    }
    Sleep(static_cast<DWORD>(left / 1000000));
}

#else

int64_t precise_now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void precise_sleep_until(int64_t deadline_ns) {
    timespec t;
    t.tv_sec = static_cast<time_t>(deadline_ns / 1000000000);
    t.tv_nsec = static_cast<long>(deadline_ns % 1000000000);
    // An absolute deadline: a signal that cuts the sleep short resumes it
    // without drift.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

#endif
