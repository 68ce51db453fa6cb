// The SDL2 platform: the fullscreen display layer and the sound device's
// libmikmod driver, installed by the program's entry.
#pragma once

struct DisplayLayer;
struct MDRIVER;
struct SDL_Keysym;
struct SDL_Window;

extern const DisplayLayer sdl_display_layer;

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
