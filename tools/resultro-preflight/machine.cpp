// The machine: the data folder the show would read, the processor test,
// and the fullscreen display, opened through the show's own display layer.
#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/display.h"
#include "app/script.h"
#include "app/startup.h"
#include "base/data.h"
#include "base/screen.h"
#include "checks.h"
#include "platform/sdl/sdl_platform.h"
#include "report.h"

namespace {

std::string absolute(const char *path) {
    if (path[0] == '/') return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

// The show's window among SDL's, once the display layer has opened it.
SDL_Window *show_window() {
    for (Uint32 id = 1; id < 64; ++id) {
        SDL_Window *w = SDL_GetWindowFromID(id);
        if (w && strcmp(SDL_GetWindowTitle(w), show_title) == 0) return w;
    }
    return nullptr;
}

} // namespace

// Where the data folder should be, in the terms of the system's build.
#ifdef _WIN32
const char *const DATA_ADVICE =
    "resultro reads data\\ in the folder it is started from, else the one beside "
    "resultro.exe: unpack the whole zip and keep data\\ beside the programs, or make one "
    "with make-assets.exe data";
#else
const char *const DATA_ADVICE =
    "resultro reads data/ in the folder it is started from: start it from the folder that "
    "holds data/ (the repository root), or make one there with build/bin/make-assets data";
#endif

bool check_data_folder() {
    const std::string where = absolute(data_root());
    struct stat st;
    const bool exists = stat(data_root(), &st) == 0;
    if (!exists || !S_ISDIR(st.st_mode)) {
        say(FOUND_PROBLEM, "data folder", "%s is %s; %s", where.c_str(),
            exists ? "not a folder" : "missing", DATA_ADVICE);
        return false;
    }
    say(FOUND_OK, "data folder", "%s", where.c_str());
    return true;
}

void check_processor() {
    if (has_mmx())
        say(FOUND_OK, "processor", "MMX present");
    else
        say(FOUND_PROBLEM, "processor", "no MMX; the show ends at once on this processor");
}

bool check_display() {
    display_use(&sdl_display_layer);
    hush_libraries();
    const bool open = display_open(show_title, SCREEN_WIDTH, SCREEN_HEIGHT) != 0;
    unhush_libraries();
    if (!open) {
        const char *driver = SDL_GetCurrentVideoDriver();
        const char *error = SDL_GetError();
        if (driver && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0))
            say(FOUND_PROBLEM, "display",
                "no screen to show on (SDL found only its invisible '%s' driver); run this in "
                "the desktop session the show will run in (DISPLAY or WAYLAND_DISPLAY unset?)",
                driver);
        else
            say(FOUND_PROBLEM, "display", "the fullscreen window did not open%s%s%s%s",
                driver ? " on " : "", driver ? driver : "", *error ? ": " : "", error);
        display_close();
        return false;
    }
    SDL_DisplayMode mode{};
    SDL_GetDesktopDisplayMode(0, &mode);
    char rate[64];
    if (mode.refresh_rate > 0)
        snprintf(rate, sizeof rate, " at %d Hz", mode.refresh_rate);
    else
        snprintf(rate, sizeof rate, ", refresh rate unknown (paced as 60 Hz)");

    SDL_Window *window = show_window();
    SDL_Renderer *renderer = window ? SDL_GetRenderer(window) : nullptr;
    SDL_RendererInfo info{};
    const bool have_info = renderer && SDL_GetRendererInfo(renderer, &info) == 0;
    float scale_x = 0, scale_y = 0;
    if (renderer) SDL_RenderGetScale(renderer, &scale_x, &scale_y);
    const int scale = static_cast<int>(scale_x < scale_y ? scale_x : scale_y);
    char renderer_words[128];
    snprintf(renderer_words, sizeof renderer_words, "%s renderer %s",
             have_info ? info.name : "an unknown",
             have_info && (info.flags & SDL_RENDERER_PRESENTVSYNC)
                 ? "with vsync"
                 : "without vsync (the show paces its frames itself)");
    const char *driver = SDL_GetCurrentVideoDriver();
    if (scale < 1) {
        say(FOUND_WARNING, "display",
            "%d × %d%s, %s, %s: smaller than the %d × %d frame, which will not fit", mode.w, mode.h,
            rate, driver, renderer_words, SCREEN_WIDTH, SCREEN_HEIGHT);
        return true;
    }
    say(FOUND_OK, "display",
        "%d × %d%s, %s, %s; the %d × %d frame is scaled %d × to %d × %d, centred on black", mode.w,
        mode.h, rate, driver, renderer_words, SCREEN_WIDTH, SCREEN_HEIGHT, scale,
        SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale);
    return true;
}

void close_display() {
    display_close();
}
