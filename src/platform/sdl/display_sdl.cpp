// Fullscreen SDL2 presenter on the screen under the mouse pointer: the
// frame scaled by the largest whole factor that fits it, centred on black,
// nearest-neighbour, paced to the refresh.
#include <SDL.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "app/display.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/sleep_precise.h"

namespace {

bool initialised = false;
SDL_Window *window = nullptr;
SDL_Renderer *renderer = nullptr;
SDL_Texture *texture = nullptr;
int frame_width = 0;
int frame_height = 0;
SdlScreenChoice chosen{-1, 0, 0, 0};
int refresh_hz = 0; // as the screen reports it; 0 when it does not say

// Pacing. The morph advances a step per frame and is meant to take about
// 256 refreshes, so frames must not run faster than the display. Where
// the renderer does not wait for vsync we sleep to each deadline ourselves,
// and so does a window nobody can see.
int64_t refresh_ns = 0;
int64_t next_present = 0;
int64_t last_present = 0;
bool self_paced = false;
bool resting = false;
int fast_presents = 0;
bool marked = false;

// Keys that are not someone asking the show to stop: modifiers and locks
// pressed alone, media, volume and system keys, the screenshot key.
bool ignored_scancode(int code) {
    switch (code) {
    case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_SCROLLLOCK:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_PRINTSCREEN:
    case SDL_SCANCODE_APPLICATION:
    case SDL_SCANCODE_POWER:
    case SDL_SCANCODE_MUTE:
    case SDL_SCANCODE_VOLUMEUP:
    case SDL_SCANCODE_VOLUMEDOWN:
        return true;
    }
    return (code >= SDL_SCANCODE_LCTRL && code <= SDL_SCANCODE_RGUI) ||
           (code >= SDL_SCANCODE_MODE && code <= SDL_SCANCODE_AUDIOFASTFORWARD);
}

// SDL turns SIGINT and SIGTERM into a quit event; a hang-up (the terminal
// or the session gone) ends the show the same way.
volatile std::sig_atomic_t hung_up = 0;

#ifdef SIGHUP // Windows has none
void on_hangup(int) {
    hung_up = 1;
}
#endif

void handle_events() {
    if (hung_up) {
        display_close();
        exit(0);
    }
    sdl_sound_poll();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            display_close();
            exit(0);
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_ESCAPE) {
                display_close();
                exit(0);
            }
            if (sdl_key_ends_show(event.key.keysym) && display_key_callback) display_key_callback();
            break;
        }
    }
}

// Sleeps to the next refresh's deadline; after falling behind, the next
// deadline is a period from now, so frames never come in a burst.
void sleep_to_next_refresh() {
    const int64_t now = precise_now_ns();
    next_present += refresh_ns;
    if (next_present < now) next_present = now;
    precise_sleep_until(next_present);
}

// A frame that comes well inside one refresh after the last did not wait
// for vsync (a slow machine's may still take most of a refresh); a run of
// them means it never will. Meanwhile none comes sooner than nearly a
// refresh after the last (vsync's own never do, so this costs them
// nothing).
void watch_vsync() {
    const int64_t now = precise_now_ns();
    fast_presents = now - last_present < refresh_ns - refresh_ns / 8 ? fast_presents + 1 : 0;
    if (fast_presents >= 8) self_paced = true;
    precise_sleep_until(last_present + refresh_ns - refresh_ns / 16);
    last_present = next_present = precise_now_ns();
}

// With no screen to show on, SDL falls back to an invisible off-screen
// driver; a presentation nobody can see should fail instead, unless that
// driver was asked for by name.
bool invisible_driver() {
    const char *name = SDL_GetCurrentVideoDriver();
    if (!name || (strcmp(name, "offscreen") != 0 && strcmp(name, "dummy") != 0)) return false;
    const char *asked = getenv("SDL_VIDEODRIVER");
    return !asked || strcmp(asked, name) != 0;
}

// A screen is named, and SDL was left to choose how to reach it.
bool display_named() {
    const char *x = getenv("DISPLAY");
    const char *wayland = getenv("WAYLAND_DISPLAY");
    const char *asked = getenv("SDL_VIDEODRIVER");
    return ((x && *x) || (wayland && *wayland)) && !(asked && *asked);
}

// A display that is named but does not answer (an X server still starting
// up, or one resetting as its last client leaves, which hangs up on
// whoever connects meanwhile) also sends SDL to its invisible driver: such
// a display gets a few seconds' patience, an unnamed one none.
bool init_video() {
    const Uint64 give_up = SDL_GetTicks64() + 10000;
    for (;;) {
        const bool up = SDL_Init(SDL_INIT_VIDEO) == 0;
        if (up && !invisible_driver()) return true;
        if (!display_named() || SDL_GetTicks64() >= give_up) return up;
        if (up) SDL_Quit();
        SDL_Delay(100);
    }
}

// The window flags the renderer SDL will pick needs. A window made
// without them is made again by SDL_CreateRenderer, which under X costs
// about 300 ms before the first picture.
Uint32 renderer_window_flags() {
    const char *name = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    SDL_RendererInfo info;
    if ((!name || !*name) && SDL_GetNumRenderDrivers() > 0 &&
        SDL_GetRenderDriverInfo(0, &info) == 0)
        name = info.name;
    if (!name) return 0;
    if (!strncmp(name, "opengl", 6)) return SDL_WINDOW_OPENGL; // opengl, opengles2, opengles
    if (!strcmp(name, "metal")) return SDL_WINDOW_METAL;
    return 0; // Direct3D and software draw into any window
}

int sdl_open(const char *title, int width, int height) {
    if (!init_video()) return 0;
    initialised = true;
#ifdef SIGHUP
    signal(SIGHUP, on_hangup);
#endif
    if (invisible_driver()) return 0;
    frame_width = width;
    frame_height = height;

    // Fullscreen on the desktop's own mode of the screen under the pointer.
    // The window is also made borderless at exactly that screen's bounds,
    // which covers it where no window manager honours the fullscreen
    // request. A click on another screen must not minimise it.
    chosen = sdl_choose_screen();
    const int screen = chosen.index;
    SDL_Rect bounds{0, 0, width, height};
    SDL_GetDisplayBounds(screen, &bounds);
    SDL_DisplayMode mode;
    refresh_hz = SDL_GetDesktopDisplayMode(screen, &mode) == 0 ? mode.refresh_rate : 0;
    if (refresh_hz < 0) refresh_hz = 0;
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    const Uint32 flags = SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
    const Uint32 for_renderer = renderer_window_flags();
    window = SDL_CreateWindow(title, bounds.x, bounds.y, bounds.w, bounds.h, flags | for_renderer);
    // Without the library that flag loads, the renderer falls back to another.
    if (!window && for_renderer)
        window = SDL_CreateWindow(title, bounds.x, bounds.y, bounds.w, bounds.h, flags);
    if (!window) return 0;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) return 0;
    if (SDL_RenderSetLogicalSize(renderer, width, height) != 0) return 0;
    SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
    // ARGB8888 is 0x00RRGGBB in a 32-bit word: the frame buffer's own layout.
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                width, height);
    if (!texture) return 0;
    SDL_ShowCursor(SDL_DISABLE);

    SDL_RendererInfo info;
    refresh_ns = 1000000000 / (refresh_hz > 0 ? refresh_hz : 60);
    self_paced =
        SDL_GetRendererInfo(renderer, &info) != 0 || !(info.flags & SDL_RENDERER_PRESENTVSYNC);
    fast_presents = 0;
    resting = false;
    last_present = next_present = precise_now_ns();
    marked = false;
    return 1;
}

int sdl_present(const uint32_t *pixels) {
    handle_events();
    if (!renderer) return 1;
    // Shown means presented, focused or not (the technician works on the
    // other screen); only a window nobody can see rests, one frame a
    // refresh.
    const bool unseen = SDL_GetWindowFlags(window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN);
    if (unseen) {
        if (!resting) next_present = precise_now_ns();
        resting = true;
        sleep_to_next_refresh();
        return 1;
    }
    if (resting) {
        // Back in view: the long gap says nothing about vsync.
        resting = false;
        fast_presents = 0;
        last_present = next_present = precise_now_ns();
    }
    SDL_UpdateTexture(texture, nullptr, pixels, frame_width * 4);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    // Self-paced, the frame waits for its deadline and then goes out, so
    // presents come at even intervals.
    if (self_paced) sleep_to_next_refresh();
    SDL_RenderPresent(renderer);
    if (!marked) {
        sdl_mark_presented(window);
        marked = true;
    }
    if (!self_paced) watch_vsync();
    return 1;
}

int sdl_close() {
    if (!initialised) return 0;
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    chosen.index = -1;
    SDL_Quit();
    initialised = false;
    return 1;
}

} // namespace

bool sdl_key_ends_show(const SDL_Keysym &key) {
    // With Ctrl, Alt, Super or AltGr held it is a shortcut for the desktop
    // (switching windows, say), not for us.
    if (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI | KMOD_MODE)) return false;
    if (ignored_scancode(key.scancode)) return false;
    // Keys without a character carry their scancode in the key code, which
    // names them even where the physical key is not known.
    if ((key.sym & SDLK_SCANCODE_MASK) && ignored_scancode(key.sym & ~SDLK_SCANCODE_MASK))
        return false;
    // A key nothing names is no one asking for anything.
    return key.scancode != SDL_SCANCODE_UNKNOWN || key.sym != SDLK_UNKNOWN;
}

int sdl_screen_nearest(const SDL_Rect *bounds, int count, int x, int y) {
    int best = 0;
    int64_t best_distance = -1;
    for (int i = 0; i < count; ++i) {
        const SDL_Rect &r = bounds[i];
        // Squared distance from the point to the rectangle; 0 inside it.
        const int64_t dx = x < r.x ? r.x - x : x >= r.x + r.w ? x - (r.x + r.w - 1) : 0;
        const int64_t dy = y < r.y ? r.y - y : y >= r.y + r.h ? y - (r.y + r.h - 1) : 0;
        const int64_t distance = dx * dx + dy * dy;
        if (best_distance < 0 || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

SdlScreenChoice sdl_choose_screen() {
    SdlScreenChoice choice{0, 0, 0, 0};
    choice.screens = SDL_GetNumVideoDisplays();
    if (choice.screens < 1) return choice;
    SDL_GetGlobalMouseState(&choice.pointer_x, &choice.pointer_y);
    SDL_Rect bounds[16];
    int count = 0;
    for (int i = 0; i < choice.screens && count < 16; ++i)
        if (SDL_GetDisplayBounds(i, &bounds[count]) == 0) ++count;
    if (count == choice.screens)
        choice.index = sdl_screen_nearest(bounds, count, choice.pointer_x, choice.pointer_y);
    return choice;
}

SdlDisplayState sdl_display_state() {
    SdlDisplayState state{};
    state.choice = chosen;
    if (!window) state.choice.index = -1;
    state.refresh_hz = refresh_hz;
    state.paced_hz =
        refresh_ns > 0 ? static_cast<int>((1000000000 + refresh_ns / 2) / refresh_ns) : 0;
    state.self_paced = self_paced;
    if (window) SDL_GetWindowPosition(window, &state.window.x, &state.window.y);
    if (window) SDL_GetWindowSize(window, &state.window.w, &state.window.h);
    if (renderer && SDL_GetRendererOutputSize(renderer, &state.output_w, &state.output_h) == 0 &&
        frame_width > 0 && frame_height > 0) {
        const int sx = state.output_w / frame_width, sy = state.output_h / frame_height;
        state.scale = sx < sy ? sx : sy;
    }
    return state;
}

extern const DisplayLayer sdl_display_layer = {sdl_open, sdl_present, sdl_close};
