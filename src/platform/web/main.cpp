// resultro in a web page: the presentation on the browser platform. The
// page calls main once the viewer has started the show, or at once for a
// still ("--still FPS FRAME").
#include <emscripten.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/display.h"
#include "app/music.h"
#include "app/script.h"
#include "app/startup.h"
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

} // namespace

int web_parse_mode(int argc, char **argv, WebMode *mode) {
    *mode = {false, 60, 0};
    if (argc <= 1) return 1;
    long long fps, frame;
    // Up to ten hours in, well inside the clock's 32 bits.
    if (argc != 4 || strcmp(argv[1], "--still") != 0 || !parse_number(argv[2], 1, 1000, &fps) ||
        !parse_number(argv[3], 0, 999999999, &frame) || frame * 1000 / fps > 36000000) {
        return 0;
    }
    *mode = {true, static_cast<int>(fps), frame};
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

int main(int argc, char **argv) {
    if (!web_parse_mode(argc, argv, &web_mode)) return 2;
    display_use(&web_display_layer);
    music_use_driver(&web_sound_driver);
    if (web_mode.still) {
        clock_use(web_virtual_clock);
    } else {
        web_start_live_clock();
        clock_use(web_live_clock);
    }
    return resultro_main();
}
