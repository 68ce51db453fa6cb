// The display layer seam: open a frame-sized display, present the frame
// buffer while handling the window's messages, close. The platform installs
// its layer; until then a null layer stands in.
#pragma once
#include <cstdint>

int display_open(const char *title, int width, int height);
int display_present(const uint32_t *pixels);
int display_close();

// Called with no arguments on every key that ends the show but Escape.
extern void (*display_key_callback)();

struct DisplayLayer {
    int (*open)(const char *title, int width, int height);
    int (*present)(const uint32_t *pixels);
    int (*close)();
};

// A layer that shows nothing: opens, accepts frames and closes. A porting
// aid and the layer the core's own tests draw through.
extern const DisplayLayer null_display_layer;

// Replaces the layer behind the three calls above; null restores the null
// layer.
void display_use(const DisplayLayer *layer);
