// resultro in a web page: the presentation on the browser platform. The
// page calls main once the viewer has started the show (at its start, at a
// page, or at the loop), or at once for a still ("--still FPS FRAME").
#include <emscripten.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/display.h"
#include "app/frame.h"
#include "app/music.h"
#include "app/script.h"
#include "app/startup.h"
#include "app/timeline.h"
#include "base/clock.h"
#include "base/data.h"
#include "platform/web/web_platform.h"

namespace {

// A whole decimal number in [low, high].
bool parse_number(const char *text, long long low, long long high, long long *value) {
    if (!text || !*text) return false;
    errno = 0;
    char *end = nullptr;
    const long long v = strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    *value = v;
    return true;
}

int page_index(const char *name) {
    for (int i = 0; i < page_count; i++)
        if (strcmp(page_names[i], name) == 0) return i;
    return -1;
}

} // namespace

int64_t web_start_frame(int page) {
    Timeline timeline = edition_timeline(60);
    if (page < 0) return timeline_pass_start(timeline, 2);
    // Where the page's first line arrives, in the credits or the first pass.
    TimedStep step;
    while (timeline_next(&timeline, &step) && step.pass <= 1) {
        if (step.effect == EFFECT_PAGE_LINE && step.line == 0 && step.step->value == page)
            return step.start;
    }
    return -1;
}

int web_parse_mode(int argc, char **argv, WebMode *mode) {
    *mode = {false, 60, 0};
    bool started = false; // a still or a later start was given
    bool layer = false;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (!strcmp(a, "--letters") || !strcmp(a, "--background")) {
            if (layer) return 0;
            layer = true;
            frame_background = a[2] == 'b';
            frame_letters = a[2] == 'l';
            continue;
        }
        if (started) return 0;
        started = true;
        if (!strcmp(a, "--still")) {
            long long fps, frame;
            // Up to ten hours in, well inside the clock's 32 bits.
            if (i + 2 >= argc || !parse_number(argv[i + 1], 1, 1000, &fps) ||
                !parse_number(argv[i + 2], 0, 999999999, &frame) || frame * 1000 / fps > 36000000)
                return 0;
            *mode = {true, static_cast<int>(fps), frame};
            i += 2;
        } else if (!strcmp(a, "--loop")) {
            mode->frame = web_start_frame(-1);
        } else if (!strcmp(a, "--from") && i + 1 < argc) {
            const int page = page_index(argv[++i]);
            if (page < 0 || (mode->frame = web_start_frame(page)) < 0) return 0;
        } else {
            return 0;
        }
    }
    return 1;
}

// The show's title, for the page's heading before the show starts.
extern "C" EMSCRIPTEN_KEEPALIVE const char *web_show_title() {
    return show_title;
}

extern "C" EMSCRIPTEN_KEEPALIVE int web_data_file_count() {
    return DATA_FILE_COUNT;
}

extern "C" EMSCRIPTEN_KEEPALIVE const char *web_data_file_name(int index) {
    return index >= 0 && index < DATA_FILE_COUNT ? data_file_names[index] : nullptr;
}

extern "C" EMSCRIPTEN_KEEPALIVE int web_page_count() {
    return page_count;
}

// The page's name, or null for a page never shown (nowhere to start).
extern "C" EMSCRIPTEN_KEEPALIVE const char *web_page_name(int index) {
    if (index < 0 || index >= page_count) return nullptr;
    return web_start_frame(index) >= 0 ? page_names[index] : nullptr;
}

int main(int argc, char **argv) {
    if (!web_parse_mode(argc, argv, &web_mode)) return 2;
    display_use(&web_display_layer);
    music_use_driver(&web_sound_driver);
    clock_use(web_mode.still ? web_virtual_clock : web_live_clock);
    return resultro_main();
}
