// The null display layer: no window, no messages, frames dropped. Keep it
// working when the real layers change; a new platform starts from it.
#include "app/display.h"

namespace {

bool opened = false;

int null_open(const char *, int, int) {
    opened = true;
    return 1;
}

int null_present(const uint32_t *) {
    return 1;
}

// 1 when something was open, as the real layers report.
int null_close() {
    const bool was = opened;
    opened = false;
    return was ? 1 : 0;
}

} // namespace

extern const DisplayLayer null_display_layer = {null_open, null_present, null_close};
