// The SDL2 platform: the fullscreen display layer and the sound device's
// libmikmod driver, installed by the program's entry.
#pragma once

struct DisplayLayer;
struct MDRIVER;

extern const DisplayLayer sdl_display_layer;

// libmikmod's SDL driver behind a presence test that really opens the
// audio device once.
MDRIVER *sdl_sound_driver();
