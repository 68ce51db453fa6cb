// The SDL2 platform: the fullscreen display layer and the sound device's
// libmikmod driver, installed by the program's entry.
#pragma once

#include <SDL_rect.h>

struct DisplayLayer;
struct MDRIVER;
struct SDL_Keysym;
struct SDL_Window;

// Fullscreen on the screen the mouse pointer is on at start, the frame
// scaled by the largest whole factor that fits it. Presents go on while the
// window is visible, focused or not; minimised or hidden it rests.
extern const DisplayLayer sdl_display_layer;

// The screen the show takes: the one holding the mouse pointer (the
// nearest one when the pointer is between screens), else the first.
struct SdlScreenChoice {
    int index;
    int screens; // how many SDL sees
    int pointer_x, pointer_y;
};
SdlScreenChoice sdl_choose_screen();
// Of count screens, the one holding the point (x, y), else the nearest to it.
int sdl_screen_nearest(const SDL_Rect *bounds, int count, int x, int y);

// The open display as it turned out.
struct SdlDisplayState {
    SdlScreenChoice choice; // made when the window opened; index -1 when closed
    SDL_Rect window;
    int output_w, output_h; // the renderer's pixels
    int scale;              // of the frame on them
    int refresh_hz;         // as the screen reports it; 0 when unknown
    int paced_hz;           // the rate frames are held to
    bool self_paced;        // presents do not wait for vsync; the layer sleeps itself
};
SdlDisplayState sdl_display_state();

// 1 while the sound driver has no device and mixes into nothing, looking
// for one again every second (it was lost, or failed as the music started).
int sdl_sound_waiting();

// Whether a key press asks the show to end (after the orderly shut-down):
// not a modifier or lock key alone, a media, volume or system key, nor a
// shortcut held with Ctrl, Alt, Super or AltGr. Escape, which ends it at
// once, is handled apart.
bool sdl_key_ends_show(const SDL_Keysym &key);

// Our libmikmod driver over SDL audio (the mixer runs on SDL's audio
// thread), behind a presence test that really opens the device once.
MDRIVER *sdl_sound_driver();

// Called between frames: notices a sound device that went away, keeps the
// music going meanwhile, and opens a device again once there is one.
void sdl_sound_poll();

// The data folder: the working folder's, or, when it has none, the one
// beside the program.
void sdl_find_data();

// Tells the window system that the window shows its first frame (on X,
// the window's _RESULTRO_PRESENTED property), so that whoever types into
// it knows it takes keys; nothing where there is no such system.
void sdl_mark_presented(SDL_Window *window);
