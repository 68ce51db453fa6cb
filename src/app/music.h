// The music: libmikmod set-up, the module, and its take-down. The sound
// device's driver comes from the platform.
#pragma once

struct MDRIVER;
struct MODULE;

extern MODULE *music_module;

// Registers the platform's driver (if any), the no-sound driver and the XM
// loader, sets the mixer up, loads the module data file and starts it
// looping. 1 on success, 0 on failure.
int music_start();

// music_start's steps, for a caller that reports on each: the drivers,
// the loader and the mixer settings, then libmikmod initialised on the
// first driver present; the module data file loaded, not started.
int music_open_device();
int music_load_module();

// Stops and frees the module and shuts libmikmod down; safe to call when
// nothing was started.
void music_stop();

// An output driver over libmikmod's software mixer: the platform's own
// steps; the mixer's functions fill the rest of libmikmod's driver record,
// and a frame has nothing to do (the output pulls the samples). The steps
// return 1 on success and 0 on failure, as everything in the core does;
// the record adapts them to libmikmod's 0 for success.
struct MixerDriver {
    const char *name, *version, *alias; // name: one string per driver
    int (*is_present)();                // 1 when the output is there
    int (*init)();                      // null, each of these: the mixer's own
    void (*exit)();
    int (*reset)(); // null: the mixer closed and opened again
    int (*play_start)();
    void (*play_stop)();
};
MDRIVER music_mixer_driver(const MixerDriver &steps);

// The software mixer's own steps, for a driver's: 1 on success, 0 on
// failure.
int music_mixer_open();
void music_mixer_close();
int music_mixer_start();
void music_mixer_stop();

// Driver registered ahead of the no-sound driver, for the platform's sound
// device; null (the default) leaves only the no-sound driver. libmikmod
// takes the first whose presence test succeeds.
void music_use_driver(MDRIVER *driver);
