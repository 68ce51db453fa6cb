// The frame every stage draws into, described once: its size and the
// buffer. Start-up owns the buffer; the background, the filler and the
// display layer only use it.
#pragma once
#include <cstdint>

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 240;

// SCREEN_WIDTH x SCREEN_HEIGHT pixels 0x00RRGGBB, rows top to bottom, one
// row every SCREEN_WIDTH words. Not cleared: the background writes every
// pixel each frame.
extern uint32_t *frame_buffer;
