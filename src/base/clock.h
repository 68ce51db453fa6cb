// The presentation clock: milliseconds since the process started, and the
// reading the current frame was drawn at. The platform may swap in its own
// source (the capture tool runs on a virtual clock).
#pragma once
#include <cstdint>

// Clock reading at the start of the current frame; 0 before the first.
// The frame loop sets it; the animation reads it.
extern int32_t now_ms;

int32_t clock_ms();

// Replaces the clock's source; null restores the monotonic clock.
void clock_use(int32_t (*source)());
