// The browser platform: a canvas display layer, a clock that is either the
// page's or a virtual one, and a libmikmod driver whose mix the page pulls
// into Web Audio. The page's script (page.js) drives it through the exports
// below and the imports of web_library.js.
#pragma once
#include <cstdint>

struct DisplayLayer;
struct MDRIVER;

extern const DisplayLayer web_display_layer;

// Registered ahead of the no-sound driver; present when the page has an
// audio output running, and for a still.
extern MDRIVER web_sound_driver;

// Still mode: frame `frame` of a virtual clock at `fps` frames a second is
// drawn, and the show stops. Otherwise the first `frame` frames are drawn
// unshown on that clock (a start further in), then the page's clock runs.
struct WebMode {
    bool still;
    int fps;
    int64_t frame;
};
extern WebMode web_mode;

// Clock sources for clock_use: the page's (which follows the sound it
// plays), after the virtual one for the frames before a later start.
int32_t web_live_clock();
int32_t web_virtual_clock();

// Parses the page's arguments ("--still FPS FRAME", or a start further in:
// "--from NAME", a page or a competition, or "--loop"; either with
// "--letters" or "--background" for that layer alone); 0 when they are bad.
int web_parse_mode(int argc, char **argv, WebMode *mode);

// The frame at 60 fps where the show first reaches a page of that name or
// of the competition of that name (a line of it arrives), or with null
// where its second pass of the pages starts (the credits skipped; every
// later pass starts the same way); -1 for a name it never shows.
int64_t web_start_frame(const char *name);

extern "C" {
// Mixes count sample frames (16-bit stereo) and returns where they are; a
// null result once the mixer is down. At most WEB_MIX_MAX frames a call.
const int16_t *web_mix(int count);
// The data files start-up reads, for the page to fetch beforehand.
int web_data_file_count();
const char *web_data_file_name(int index);
// The names ?from takes, for the start screen's help: each index below
// web_page_count gives a page's name, or its competition's, or null.
int web_page_count();
const char *web_page_name(int index);
const char *web_competition_name(int index);
}

constexpr int WEB_MIX_MAX = 8192;
