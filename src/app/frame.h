// The frame loop: the only place frames are drawn.
#pragma once
#include <cstdint>
#include "base/clock.h"

// Clock reading when the current wait began.
extern int32_t wait_start_ms;

// Draws frames until ms milliseconds have passed since the call; always at
// least one frame.
void play_for(int32_t ms);
