// The music: libmikmod set-up, the module, and its take-down.
#pragma once

struct MDRIVER;
struct MODULE;

extern MODULE *music_module;

// Registers the drivers and the XM loader, sets the mixer up, loads
// data/strudel.xm and starts it looping. 1 on success, 0 on failure.
int music_start();

// Stops and frees the module and shuts libmikmod down; safe to call when
// nothing was started.
void music_stop();

// Driver registered ahead of the no-sound driver. Null (the default) picks
// the platform's sound device; the capture tool passes its own.
void music_use_driver(MDRIVER *driver);
