// The frame loop: the only place frames are drawn.
#pragma once
#include <cstdint>

// Clock reading at the start of the current frame; 0 before the first.
extern int32_t now_ms;
extern int32_t wait_start_ms;

// Draws frames until ms milliseconds have passed since the call; always at
// least one frame.
void play_for(int32_t ms);
