// The presentation run with nothing shown, for the tests and benchmarks
// that follow the script frame by frame: a display layer that hands each
// frame to a watcher, and a virtual clock of a given rate that moves on a
// frame at each present (frame k at tick_ms(k, rate), as the capture's).
#pragma once
#include <cstdint>
#include <cstdlib>

#include "app/display.h"
#include "app/script.h"
#include "app/timeline.h"
#include "background/background.h"
#include "background/tables.h"
#include "base/clock.h"
#include "base/data.h"
#include "base/screen.h"
#include "text/font.h"
#include "text/texts.h"

namespace virtual_screen {

inline int rate = 60;
inline int64_t presents = 0; // frames presented so far
// Called with each frame before the clock moves on; it may throw to end
// the run.
inline int (*watcher)(const uint32_t *pixels) = nullptr;

inline int32_t virtual_clock() {
    return static_cast<int32_t>(tick_ms(presents, rate));
}
inline int present(const uint32_t *pixels) {
    const int ok = watcher ? watcher(pixels) : 1;
    ++presents;
    return ok;
}
inline int open_display(const char *, int, int) {
    return 1;
}
inline int close_display() {
    return 1;
}
inline const DisplayLayer layer = {open_display, present, close_display};
inline void ignore_glyph(int, float, float, float, float, int, Colour, Colour, float) {}

// Installs the layer and the clock at frame 0 with an empty text table and
// the background's pictures from data_dir, letters drawn nowhere. False
// when the pictures cannot be read.
inline bool start(const char *data_dir, int fps, int (*watch)(const uint32_t *)) {
    data_use_root(data_dir);
    const bool pictures = init_background(data_file_names + DATA_BACKGROUND_1) == 1;
    data_use_root(nullptr);
    if (!pictures) return false;
    build_sine_tables();
    frame_buffer = static_cast<uint32_t *>(calloc(SCREEN_WIDTH * SCREEN_HEIGHT, 4));
    rate = fps;
    presents = 0;
    watcher = watch;
    now_ms = 0;
    text_count = 0;
    heading = 0;
    clock_use(virtual_clock);
    display_use(&layer);
    draw_glyph_hook = ignore_glyph;
    return true;
}

inline void stop() {
    clock_use(nullptr);
    display_use(nullptr);
    draw_glyph_hook = nullptr;
    watcher = nullptr;
    free(frame_buffer);
    frame_buffer = nullptr;
    free_background();
    text_count = 0;
    now_ms = 0;
}

} // namespace virtual_screen
