// The pacing clock: monotonic nanoseconds and a sleep to a deadline on
// them with the system's finest timer.
#pragma once
#include <cstdint>

int64_t precise_now_ns();
// Returns at the deadline or just after it (at once when it has passed).
void precise_sleep_until(int64_t deadline_ns);
