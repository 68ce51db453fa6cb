// The presentation clock: milliseconds since the process started.
// The capture tool swaps in a virtual clock.
#pragma once
#include <cstdint>

int32_t clock_ms();

// Replaces the clock's source; null restores the monotonic clock.
void clock_use(int32_t (*source)());
