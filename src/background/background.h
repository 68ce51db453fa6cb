// The interference background: two wandering centres looked up through
// the polar table, coloured from a 128 x 128 texture that morphs toward
// one of three images.
#pragma once
#include <cstdint>

constexpr int BG_SIZE = 128;
constexpr int BG_PIXELS = BG_SIZE * BG_SIZE;

extern uint32_t *bg_images[3];
extern uint32_t *bg_texture;
extern const uint32_t *morph_target;
extern int32_t morph_frames_left;

// Polar table, zeroed texture, the three images read from the data folder
// under the names given. 1 on success, 0 on failure.
int init_background(const char *const pictures[3]);
void select_background(int index);
// One morph step if one is running, then every pixel of frame_buffer: the
// pattern, or black when draw is false (the letters alone, for compositing).
void render_background(bool draw = true);
// The part of polar_table the two windows reach, as compact 16-bit words
// the pattern is drawn from; init_background builds it right after the
// polar table, and again after the table changes. 1 on success, 0 when out
// of memory.
int build_window_words();
// The pattern alone at a given time, every pixel of frame_buffer, as
// render_background draws it (SSE2 or the plain twin, by simd_use).
void draw_pattern(int32_t time_ms);
// Every byte of texture one step toward the same byte of target.
void morph_step(uint32_t *texture, const uint32_t *target);
void free_background();

// Top-left corners (column x, row y) of the two screen-sized windows into
// polar_table at a given time; render_background walks exactly these.
struct BgWindows {
    int32_t x1, y1, x2, y2;
};
BgWindows background_windows(int32_t time_ms);
