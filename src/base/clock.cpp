// The presentation clock: a monotonic source in milliseconds from the
// start of the process, replaceable by the platform.
#include "base/clock.h"

#include <chrono>

int32_t now_ms = 0;

namespace {

using steady = std::chrono::steady_clock;

// Taken during static initialisation, before main runs.
const steady::time_point clock_origin = steady::now();

int32_t monotonic_ms() {
    auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - clock_origin);
    return static_cast<int32_t>(elapsed.count());
}

int32_t (*clock_source)() = monotonic_ms;

} // namespace

int32_t clock_ms() {
    return clock_source();
}

void clock_use(int32_t (*source)()) {
    clock_source = source ? source : monotonic_ms;
}
