// The display layer seam: the three calls go to whichever layer the
// platform installed.
#include "app/display.h"

void (*display_key_callback)() = nullptr;

namespace {
const DisplayLayer *layer = &null_display_layer;
}

void display_use(const DisplayLayer *replacement) {
    layer = replacement ? replacement : &null_display_layer;
}

int display_open(const char *title, int width, int height) {
    return layer->open(title, width, height);
}

int display_present(const uint32_t *pixels) {
    return layer->present(pixels);
}

int display_close() {
    return layer->close();
}
