// The display layer: a 320 x 240 framebuffer presenter. The default layer
// is a fullscreen SDL2 window; the capture tool swaps in its own.
#pragma once
#include <cstdint>

int display_open(const char *title, int width, int height);
int display_present(const uint32_t *pixels);
int display_close();

// Called with no arguments on every key press but Escape.
extern void (*display_key_callback)();

struct DisplayLayer {
    int (*open)(const char *title, int width, int height);
    int (*present)(const uint32_t *pixels);
    int (*close)();
};

// Replaces the layer behind the three calls above; null restores SDL2.
void display_use(const DisplayLayer *layer);
