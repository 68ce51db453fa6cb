// The canvas display layer and the two clocks: the page's, and the virtual
// one a still is drawn on (frame k at floor(k * 1000 / fps) ms), which also
// runs the frames before a later start. It also tells the page the lines on
// screen, how far a still or a later start has got, and when the show
// proper begins.
#include <emscripten.h>

#include <cstring>

#include "app/display.h"
#include "base/screen.h"
#include "platform/web/web_platform.h"
#include "text/texts.h"

extern "C" {
int web_display_open(const char *title);
void web_display_show(const uint32_t *rgba);
void web_display_close();
int web_wait_frame();
void web_yield();
void web_screen_text(const char *lines);
int web_still_progress(double done, double total);
double web_page_clock();
void web_live_begin(double frames);
}

WebMode web_mode = {false, 60, 0};

namespace {

// The canvas takes bytes R, G, B, A; the frame is 0x00RRGGBB words.
uint32_t rgba[SCREEN_WIDTH * SCREEN_HEIGHT];
int64_t frames_presented = 0;
double last_yield_ms = 0;
bool opened = false;

// Long enough that yielding costs nothing, short enough that the page
// stays responsive while a late still is computed.
constexpr double STILL_YIELD_MS = 50;

// The texts on screen, for the page's live region; told only on a change.
const char *told[MAX_TEXT_OBJECTS];
int told_count = -1;
char lines[MAX_TEXT_OBJECTS * 256];

void tell_screen_text() {
    bool same = told_count == text_count;
    for (int i = 0; i < text_count && same; i++) same = told[i] == text_objects[i].text;
    if (same) return;
    told_count = text_count;
    // Reading order: top to bottom, then left to right.
    int order[MAX_TEXT_OBJECTS];
    for (int i = 0; i < text_count; i++) {
        told[i] = text_objects[i].text;
        int j = i;
        const TextObject &t = text_objects[i];
        for (; j > 0; j--) {
            const TextObject &o = text_objects[order[j - 1]];
            if (o.y < t.y || (o.y == t.y && o.x <= t.x)) break;
            order[j] = order[j - 1];
        }
        order[j] = i;
    }
    size_t at = 0;
    for (int i = 0; i < text_count; i++) {
        const char *text = text_objects[order[i]].text;
        const size_t length = text ? strnlen(text, 254) : 0;
        if (length) memcpy(lines + at, text, length);
        at += length;
        lines[at++] = '\n';
    }
    lines[at] = '\0';
    web_screen_text(lines);
}

void convert(const uint32_t *pixels) {
    for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; i++) {
        const uint32_t p = pixels[i];
        rgba[i] = 0xFF000000u | (p & 0x0000FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
    }
}

int web_open(const char *title, int width, int height) {
    if (width != SCREEN_WIDTH || height != SCREEN_HEIGHT) return 0;
    opened = web_display_open(title) != 0;
    return opened ? 1 : 0;
}

// Lets the page's event loop run now and then, with the progress of the
// frames computed towards frame `target`; 0 when the viewer cancelled. Out
// of line, as the two below, so the Asyncify list's names stay true.
__attribute__((noinline)) int step_towards(int64_t k, int64_t target) {
    const double now = emscripten_get_now();
    if (now - last_yield_ms < STILL_YIELD_MS) return 1;
    if (!web_still_progress(static_cast<double>(k), static_cast<double>(target))) return 0;
    web_yield();
    last_yield_ms = emscripten_get_now();
    return 1;
}

__attribute__((noinline)) int still_present(const uint32_t *pixels) {
    const int64_t k = frames_presented++;
    if (k == web_mode.frame) {
        convert(pixels);
        tell_screen_text();
        web_display_show(rgba);
        // The still is drawn: stop as a key would, leaving it on show.
        if (display_key_callback) display_key_callback();
        return 1;
    }
    // A cancel stops as a key would.
    if (!step_towards(k, web_mode.frame) && display_key_callback) display_key_callback();
    return 1;
}

// A start further in: the frames before it are drawn, not shown; after the
// last the page's clock takes over where the virtual one stands.
__attribute__((noinline)) int skipped_present() {
    const int64_t k = frames_presented++;
    if (k + 1 == web_mode.frame) {
        web_live_begin(static_cast<double>(web_mode.frame));
        return 1;
    }
    if (!step_towards(k, web_mode.frame) && display_key_callback) display_key_callback();
    return 1;
}

int web_present(const uint32_t *pixels) {
    if (web_mode.still) return still_present(pixels);
    if (frames_presented < web_mode.frame) return skipped_present();
    if (frames_presented == 0) web_live_begin(0);
    convert(pixels);
    tell_screen_text();
    web_display_show(rgba);
    frames_presented++;
    if (web_wait_frame() && display_key_callback) display_key_callback();
    return 1;
}

int web_close() {
    const bool was = opened;
    opened = false;
    if (was) web_display_close();
    return was ? 1 : 0;
}

} // namespace

extern const DisplayLayer web_display_layer = {web_open, web_present, web_close};

int32_t web_live_clock() {
    if (frames_presented < web_mode.frame) return web_virtual_clock();
    return static_cast<int32_t>(static_cast<int64_t>(web_page_clock()));
}

int32_t web_virtual_clock() {
    return static_cast<int32_t>(frames_presented * 1000 / web_mode.fps);
}
