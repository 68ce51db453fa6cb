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

// Polar table, zeroed texture, the three images. 1 on success, 0 on failure.
int init_background();
void select_background(int index);
// One morph step if one is running, then every pixel of frame_buffer.
void render_background();
// Every byte of texture one step toward the same byte of target.
void morph_step(uint32_t *texture, const uint32_t *target);
// The two forms behind morph_step, for tests: same bytes.
void morph_step_plain(uint32_t *texture, const uint32_t *target);
void morph_step_simd(uint32_t *texture, const uint32_t *target);
void free_background();

// Top-left corners (column x, row y) of the two screen-sized windows into
// polar_table at a given time; render_background walks exactly these.
struct BgWindows {
    int32_t x1, y1, x2, y2;
};
BgWindows background_windows(int32_t time_ms);
