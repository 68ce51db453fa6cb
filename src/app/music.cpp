#include "app/music.h"

#include <SDL.h>
#include <mikmod.h>

#include "app/startup.h"

MODULE *music_module = nullptr;

namespace {

MDRIVER *chosen_driver = nullptr;
// MikMod_Exit calls through the driver that only a successful MikMod_Init
// sets up; before that it dereferences null.
bool mikmod_up = false;

// libmikmod's PulseAudio driver blocks in MikMod_Update and its ALSA
// driver can abort inside its presence test, so the sound device is
// reached through SDL, which mixes on its own audio thread. Its presence
// test passes even without an output, so probe for one first.
bool sdl_can_open_audio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (id != 0) SDL_CloseAudioDevice(id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return id != 0;
}

// The one place that decides which driver stands ahead of drv_nos.
MDRIVER *sound_device_driver() {
    if (chosen_driver) return chosen_driver;
    return sdl_can_open_audio() ? &drv_sdl : nullptr;
}

} // namespace

void music_use_driver(MDRIVER *driver) { chosen_driver = driver; }

int music_start() {
    if (MDRIVER *device = sound_device_driver()) MikMod_RegisterDriver(device);
    MikMod_RegisterDriver(&drv_nos);
    MikMod_RegisterLoader(&load_xm);

    md_mode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC;
    md_mixfreq = 44100;
    md_reverb = 0;
    md_pansep = 128;
    md_volume = 128;
    md_musicvolume = 128;
    md_sndfxvolume = 128;

    if (MikMod_Init(nullptr) != 0) return 0;
    mikmod_up = true;

    FILE *file = open_data_file("strudel.xm");
    if (!file) return 0;
    music_module = Player_LoadFP(file, 64, 0);
    fclose(file);
    if (!music_module) return 0;

    music_module->wrap = 1;
    Player_Start(music_module);
    return 1;
}

void music_stop() {
    if (Player_Active()) Player_Stop();
    if (music_module) {
        Player_Free(music_module);
        music_module = nullptr;
    }
    if (mikmod_up) {
        MikMod_Exit();
        mikmod_up = false;
    }
}
