// The sound output: a libmikmod driver that mixes only when the page asks
// for samples to feed its audio output, the way a device's callback would.
#include <emscripten.h>
#include <mikmod.h>

#include "app/music.h"
#include "platform/web/web_platform.h"

extern "C" {
int web_audio_running();
void web_audio_stop();
}

namespace {

int16_t mix_buffer[WEB_MIX_MAX * 2];
bool mixer_up = false;

// A still needs no sound, but takes this driver all the same: it mixes
// nothing unless asked, where the no-sound driver would mix every frame.
BOOL web_is_present() {
    return web_mode.still || web_audio_running() ? 1 : 0;
}

int web_init() {
    if (!music_mixer_open()) return 0;
    mixer_up = true;
    return 1;
}

void web_exit() {
    if (mixer_up) music_mixer_close();
    mixer_up = false;
    web_audio_stop();
}

} // namespace

MDRIVER web_sound_driver =
    music_mixer_driver({"Web Audio", "resultro browser output", "webaudio", web_is_present,
                        web_init, web_exit, nullptr, nullptr, nullptr});

extern "C" EMSCRIPTEN_KEEPALIVE const int16_t *web_mix(int count) {
    if (!mixer_up || count <= 0 || count > WEB_MIX_MAX) return nullptr;
    VC_WriteBytes(reinterpret_cast<SBYTE *>(mix_buffer), static_cast<ULONG>(count) * 4);
    return mix_buffer;
}
