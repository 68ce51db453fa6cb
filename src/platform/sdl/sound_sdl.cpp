// The sound device for the SDL2 platform: libmikmod's SDL driver, which
// mixes on SDL's audio thread.
#include "platform/sdl/sdl_platform.h"

#include <SDL.h>
#include <mikmod.h>

namespace {

// libmikmod's PulseAudio driver blocks in MikMod_Update and its ALSA
// driver can abort inside its presence test, so the sound device is
// reached through SDL. SDL's presence test passes even without an output,
// so ours opens the device once.
BOOL sdl_can_open_audio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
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

MDRIVER checked_sdl_driver;

} // namespace

MDRIVER *sdl_sound_driver() {
    checked_sdl_driver = drv_sdl;
    checked_sdl_driver.next = nullptr;
    checked_sdl_driver.IsPresent = sdl_can_open_audio;
    return &checked_sdl_driver;
}
