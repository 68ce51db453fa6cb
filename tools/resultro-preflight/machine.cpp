// The machine: the data folder the show would read, the processor test,
// and the fullscreen display, opened through the show's own display layer.
#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// Presents this many black frames before looking: the window manager
// makes the window fullscreen meanwhile, and the layer learns whether
// presents wait for vsync. Then this many more, timed.
constexpr int SETTLE_PRESENTS = 12;
constexpr int TIMED_PRESENTS = 24;
double measured_hz = 0;

void settle_and_time() {
    static const uint32_t black[SCREEN_WIDTH * SCREEN_HEIGHT] = {};
    for (int i = 0; i < SETTLE_PRESENTS; ++i) display_present(black);
    const Uint64 start = SDL_GetPerformanceCounter();
    for (int i = 0; i < TIMED_PRESENTS; ++i) display_present(black);
    const double seconds = static_cast<double>(SDL_GetPerformanceCounter() - start) /
                           static_cast<double>(SDL_GetPerformanceFrequency());
    measured_hz = seconds > 0 ? TIMED_PRESENTS / seconds : 0;
}

void refresh_words(char *out, size_t size, int hz) {
    if (hz > 0)
        snprintf(out, size, "%d Hz", hz);
    else
        snprintf(out, size, "refresh rate unknown");
}

// Every screen SDL sees, and which one the show takes and why.
void say_screens() {
    const SdlDisplayState state = sdl_display_state();
    const SdlScreenChoice &choice = state.choice;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect r{};
        SDL_GetDisplayBounds(i, &r);
        SDL_DisplayMode mode{};
        SDL_GetDesktopDisplayMode(i, &mode);
        char rate[64];
        refresh_words(rate, sizeof rate, mode.refresh_rate);
        const char *name = SDL_GetDisplayName(i);
        char topic[32];
        snprintf(topic, sizeof topic, "screen %d", i + 1);
        char why[200] = "";
        if (i == choice.index) {
            const SDL_Point pointer{choice.pointer_x, choice.pointer_y};
            if (count == 1)
                snprintf(why, sizeof why, "; the show takes it, the only one");
            else
                snprintf(why, sizeof why,
                         "; the show takes this one: the mouse pointer is %s (at %d, %d); "
                         "for another, move the pointer there before starting",
                         SDL_PointInRect(&pointer, &r) ? "on it" : "nearest to it",
                         choice.pointer_x, choice.pointer_y);
        }
        say(FOUND_OK, topic, "%s%s%s%d × %d at (%d, %d), %s%s", name ? "\"" : "", name ? name : "",
            name ? "\", " : "", r.w, r.h, r.x, r.y, rate, why);
    }
}

// The window on its screen and the frame's scale there.
void say_display() {
    const SdlDisplayState state = sdl_display_state();
    SDL_Rect screen{};
    SDL_GetDisplayBounds(state.choice.index, &screen);
    SDL_Window *window = show_window();
    SDL_Renderer *renderer = window ? SDL_GetRenderer(window) : nullptr;
    SDL_RendererInfo info{};
    const bool have_info = renderer && SDL_GetRendererInfo(renderer, &info) == 0;
    const char *driver = SDL_GetCurrentVideoDriver();
    char where[160];
    snprintf(where, sizeof where, "%d × %d on screen %d, %s, %s renderer", screen.w, screen.h,
             state.choice.index + 1, driver ? driver : "SDL", have_info ? info.name : "an unknown");
    const SDL_Rect &w = state.window;
    if (w.x != screen.x || w.y != screen.y || w.w != screen.w || w.h != screen.h)
        say(FOUND_WARNING, "display",
            "%s: the window covers %d × %d at (%d, %d), not its screen (%d × %d at (%d, %d)); "
            "the window manager did not make it fullscreen",
            where, w.w, w.h, w.x, w.y, screen.w, screen.h, screen.x, screen.y);
    if (state.scale < 1) {
        say(FOUND_WARNING, "display", "%s: smaller than the %d × %d frame, which will not fit",
            where, SCREEN_WIDTH, SCREEN_HEIGHT);
        return;
    }
    say(FOUND_OK, "display", "%s; the %d × %d frame is scaled %d × to %d × %d, centred on black",
        where, SCREEN_WIDTH, SCREEN_HEIGHT, state.scale, SCREEN_WIDTH * state.scale,
        SCREEN_HEIGHT * state.scale);
}

// What the timed presents showed.
void say_pacing() {
    const SdlDisplayState state = sdl_display_state();
    char reported[64];
    if (state.refresh_hz > 0)
        snprintf(reported, sizeof reported, "the screen reports %d Hz", state.refresh_hz);
    else
        snprintf(reported, sizeof reported, "the screen reports no rate");
    if (state.self_paced)
        say(FOUND_OK, "pacing",
            "self-paced: presents do not wait for vsync, so the show sleeps to each refresh "
            "itself, %d a second (%s); %d presents came at %.1f a second",
            state.paced_hz, reported, TIMED_PRESENTS, measured_hz);
    else
        say(FOUND_OK, "pacing",
            "vsync: presents wait for the screen's refresh; %d presents came at %.1f a second "
            "(%s)",
            TIMED_PRESENTS, measured_hz, reported);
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
    // A link that leads back to itself is there, but leads nowhere.
    if (!exists && errno == ELOOP) {
        say(FOUND_PROBLEM, "data folder",
            "%s is a loop of symbolic links (each points on to the next, and back); remove the "
            "link and put the folder there: %s",
            where.c_str(), DATA_ADVICE);
        return false;
    }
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
    settle_and_time();
    say_screens();
    say_display();
    say_pacing();
    return true;
}

void close_display() {
    display_close();
}
