// Fullscreen SDL2 presenter: the frame scaled by the largest whole factor
// that fits the desktop, centred on black, nearest-neighbour.
#include <SDL.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "app/display.h"
#include "platform/sdl/sdl_platform.h"

namespace {

bool initialised = false;
bool active = true;
SDL_Window *window = nullptr;
SDL_Renderer *renderer = nullptr;
SDL_Texture *texture = nullptr;
int frame_width = 0;
int frame_height = 0;

// Pacing. The morph advances a step per frame and is meant to take about
// 256 refreshes, so frames must not run faster than the display. Where
// the renderer does not wait for vsync we wait out the period ourselves.
Uint64 ticks_per_second = 1;
Uint64 refresh_ticks = 0;
Uint64 next_present = 0;
bool self_paced = false;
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
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
            case SDL_WINDOWEVENT_FOCUS_LOST:
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_HIDDEN:
                active = false;
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SHOWN:
                active = true;
                break;
            }
            break;
        }
    }
}

void pace() {
    Uint64 now = SDL_GetPerformanceCounter();
    if (!self_paced) {
        // A frame that comes well inside one refresh after the last did
        // not wait for vsync (a slow machine's may still take most of a
        // refresh); a run of them means it never will.
        Uint64 spent = now - next_present;
        fast_presents = spent < refresh_ticks - refresh_ticks / 8 ? fast_presents + 1 : 0;
        if (fast_presents >= 8) self_paced = true;
        // Meanwhile none comes sooner than nearly a refresh after the last
        // (vsync's own never do, so this costs them nothing).
        const Uint64 soonest = next_present + refresh_ticks - refresh_ticks / 16;
        while ((now = SDL_GetPerformanceCounter()) < soonest) {
            Uint64 left_ms = (soonest - now) * 1000 / ticks_per_second;
            if (left_ms > 1) SDL_Delay(static_cast<Uint32>(left_ms - 1));
        }
        next_present = now;
        return;
    }
    next_present += refresh_ticks;
    if (next_present < now) next_present = now; // fell behind: no burst
    while ((now = SDL_GetPerformanceCounter()) < next_present) {
        Uint64 left_ms = (next_present - now) * 1000 / ticks_per_second;
        if (left_ms > 1) SDL_Delay(static_cast<Uint32>(left_ms - 1));
    }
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

int sdl_open(const char *title, int width, int height) {
    if (!init_video()) return 0;
    initialised = true;
#ifdef SIGHUP
    signal(SIGHUP, on_hangup);
#endif
    if (invisible_driver()) return 0;
    frame_width = width;
    frame_height = height;

    // Fullscreen on the desktop's own mode. The window is also made
    // borderless at the desktop's size, which covers the screen where no
    // window manager honours the fullscreen request.
    SDL_DisplayMode mode;
    int refresh = 60, desktop_w = width, desktop_h = height;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        if (mode.refresh_rate > 0) refresh = mode.refresh_rate;
        desktop_w = mode.w;
        desktop_h = mode.h;
    }
    window = SDL_CreateWindow(title, 0, 0, desktop_w, desktop_h,
                              SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS);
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
    ticks_per_second = SDL_GetPerformanceFrequency();
    refresh_ticks = ticks_per_second / static_cast<Uint64>(refresh);
    self_paced =
        SDL_GetRendererInfo(renderer, &info) != 0 || !(info.flags & SDL_RENDERER_PRESENTVSYNC);
    fast_presents = 0;
    next_present = SDL_GetPerformanceCounter();
    active = true;
    marked = false;
    return 1;
}

int sdl_present(const uint32_t *pixels) {
    handle_events();
    if (!active || !renderer) {
        SDL_Delay(1);
        return 1;
    }
    SDL_UpdateTexture(texture, nullptr, pixels, frame_width * 4);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    if (!marked) {
        sdl_mark_presented(window);
        marked = true;
    }
    pace();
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

extern const DisplayLayer sdl_display_layer = {sdl_open, sdl_present, sdl_close};
