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

// The page a step brings on screen: a page line, or a line of a page
// counted down (a text that points into the pages); -1 for any other.
int page_of(const TimedStep &step) {
    if (step.effect == EFFECT_PAGE_LINE) return step.step->value;
    const char *text = step.step->look.text;
    const char *end = text_pages + static_cast<ptrdiff_t>(page_count) * PAGE_LINES * PAGE_LINE_SIZE;
    if (step.effect != EFFECT_TEXT || !text || text < text_pages || text >= end) return -1;
    return static_cast<int>((text - text_pages) / (PAGE_LINES * PAGE_LINE_SIZE));
}

// Whether ?from's name names this page or its competition.
bool page_is(int page, const char *name) {
    return strcmp(page_names[page], name) == 0 || strcmp(page_competitions[page], name) == 0;
}

} // namespace

int64_t web_start_frame(const char *name) {
    Timeline timeline = edition_timeline(60);
    if (!name) return timeline_pass_start(timeline, 2);
    // Where the first line of any page of that name or competition arrives,
    // in the credits or the first pass (a page counted down starts with
    // its last place, which may be on a later page of the same name).
    TimedStep step;
    while (timeline_next(&timeline, &step) && step.pass <= 1) {
        const int page = page_of(step);
        if (page >= 0 && page < page_count && page_is(page, name)) return step.start;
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
            mode->frame = web_start_frame(nullptr);
        } else if (!strcmp(a, "--from") && i + 1 < argc) {
            if (!*argv[++i] || (mode->frame = web_start_frame(argv[i])) < 0) return 0;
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

// names[index] if it is the first of its name and the show reaches it;
// else null, for nowhere to start or a name already given.
const char *start_name(const char *const *names, int index) {
    if (index < 0 || index >= page_count || !*names[index]) return nullptr;
    for (int i = 0; i < index; i++)
        if (strcmp(names[i], names[index]) == 0) return nullptr;
    return web_start_frame(names[index]) >= 0 ? names[index] : nullptr;
}

// The names ?from takes, each once and in the show's order: the pages'
// and their competitions', each for index up to web_page_count.
extern "C" EMSCRIPTEN_KEEPALIVE const char *web_page_name(int index) {
    return start_name(page_names, index);
}

extern "C" EMSCRIPTEN_KEEPALIVE const char *web_competition_name(int index) {
    return start_name(page_competitions, index);
}

int main(int argc, char **argv) {
    if (!web_parse_mode(argc, argv, &web_mode)) return 2;
    display_use(&web_display_layer);
    music_use_driver(&web_sound_driver);
    clock_use(web_mode.still ? web_virtual_clock : web_live_clock);
    return resultro_main();
}
