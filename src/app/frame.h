// The frame loop: the only place frames are drawn.
#pragma once
#include <cstdint>
#include "base/clock.h"

// Clock reading when the current wait began.
extern int32_t wait_start_ms;

// What a frame holds: both layers unless a platform draws one alone, for
// compositing elsewhere (the letters add onto the background with
// saturation, so the two alone add up to the whole frame).
extern bool frame_background;
extern bool frame_letters;

// Draws frames until ms milliseconds have passed since the call; always at
// least one frame.
void play_for(int32_t ms);
