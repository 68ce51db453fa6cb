// The sound device for the SDL2 platform: a libmikmod output driver that
// mixes on SDL's audio thread into a device opened in the mixer's own
// format, so SDL converts when the hardware wants another one.
#include "platform/sdl/sdl_platform.h"

#include <SDL.h>
#include <mikmod.h>

#include <algorithm>
#include <cstring>

#include "app/music.h"

namespace {

constexpr Uint16 SAMPLES = 1024;

SDL_AudioDeviceID device = 0;
// Whether the callback may mix. The callback takes libmikmod's lock, which
// the library holds while it calls this driver, so the driver never waits
// on the audio thread: it only flips this flag, and the callback checks it
// again once it holds the lock.
SDL_atomic_t mixing;
int silence = 0;

// The mixer's own format, from libmikmod's settings.
SDL_AudioSpec wanted_spec(SDL_AudioCallback callback) {
    SDL_AudioSpec want{};
    want.freq = md_mixfreq;
    want.format = (md_mode & DMODE_FLOAT)    ? AUDIO_F32SYS
                  : (md_mode & DMODE_16BITS) ? AUDIO_S16SYS
                                             : AUDIO_U8;
    want.channels = (md_mode & DMODE_STEREO) ? 2 : 1;
    want.samples = SAMPLES;
    want.callback = callback;
    return want;
}

void fill(void *, Uint8 *stream, int len) {
    ULONG done = 0;
    if (SDL_AtomicGet(&mixing)) {
        MikMod_Lock();
        if (SDL_AtomicGet(&mixing))
            done = VC_WriteBytes(reinterpret_cast<SBYTE *>(stream), static_cast<ULONG>(len));
        MikMod_Unlock();
    }
    if (done < static_cast<ULONG>(len)) memset(stream + done, silence, len - done);
}

// A device lost mid-show (the sound server restarted, headphones or a USB
// card unplugged): the music goes on, mixed into nothing at the device's
// pace, and a device is looked for again every second.
constexpr Uint32 RETRY_MS = 1000;
bool lost = false;
Uint32 lost_at = 0, last_try = 0;
Uint64 dropped_frames = 0; // sample frames mixed since lost_at
unsigned char drop_buffer[16384];

void mix_into_nothing(Uint32 now) {
    const int frame_bytes = ((md_mode & DMODE_FLOAT)    ? 4
                             : (md_mode & DMODE_16BITS) ? 2
                                                        : 1) *
                            ((md_mode & DMODE_STEREO) ? 2 : 1);
    const Uint64 due = static_cast<Uint64>(now - lost_at) * md_mixfreq / 1000;
    // Never more than a second at once, should the loop have stalled.
    if (due - dropped_frames > md_mixfreq) dropped_frames = due - md_mixfreq;
    MikMod_Lock();
    while (dropped_frames < due && SDL_AtomicGet(&mixing)) {
        const Uint64 frames =
            std::min<Uint64>(due - dropped_frames, sizeof drop_buffer / frame_bytes);
        VC_WriteBytes(reinterpret_cast<SBYTE *>(drop_buffer),
                      static_cast<ULONG>(frames * frame_bytes));
        dropped_frames += frames;
    }
    MikMod_Unlock();
    dropped_frames = due;
}

// SDL's own presence test passes even without an output, so this one
// opens the device once.
BOOL sdl_is_present() {
    if (device && SDL_WasInit(SDL_INIT_AUDIO)) return 1;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    SDL_AudioSpec want = wanted_spec(nullptr);
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (id != 0) SDL_CloseAudioDevice(id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return id != 0;
}

int sdl_init() {
    if (device && !SDL_WasInit(SDL_INIT_AUDIO)) device = 0; // SDL was shut down since
    // Opened once and left running: closing it waits for the audio thread,
    // which may be waiting for the lock the library holds around this call.
    // SDL closes it when the platform shuts SDL down.
    if (!device && !lost) {
        SDL_AudioSpec want = wanted_spec(fill);
        silence = want.format == AUDIO_U8 ? 0x80 : 0;
        // No changes allowed: SDL converts to whatever the device plays.
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
            device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        if (device) {
            SDL_PauseAudioDevice(device, 0);
        } else {
            // Present a moment ago and gone as the music starts (the
            // sound server ended in between): the show starts as with a
            // device lost mid-show, silent, and takes one up when it is back.
            lost = true;
            lost_at = last_try = SDL_GetTicks();
            dropped_frames = 0;
        }
    }
    return music_mixer_open();
}

void sdl_exit() {
    SDL_AtomicSet(&mixing, 0);
    music_mixer_close();
}

int sdl_reset() {
    sdl_exit();
    return sdl_init();
}

int sdl_play_start() {
    if (!music_mixer_start()) return 0;
    SDL_AtomicSet(&mixing, 1);
    return 1;
}

void sdl_play_stop() {
    SDL_AtomicSet(&mixing, 0);
    music_mixer_stop();
}

MDRIVER sdl_driver =
    music_mixer_driver({"SDL audio", "resultro's driver over SDL audio", "sdlaudio", sdl_is_present,
                        sdl_init, sdl_exit, sdl_reset, sdl_play_start, sdl_play_stop});

} // namespace

MDRIVER *sdl_sound_driver() {
    return &sdl_driver;
}

int sdl_sound_waiting() {
    return lost;
}

void sdl_sound_poll() {
    if (!lost) {
        if (!device || SDL_GetAudioDeviceStatus(device) != SDL_AUDIO_STOPPED) return;
        // Gone: SDL stops feeding it, so the music is mixed here from now.
        // Closing waits for its thread, which takes the library's lock;
        // nobody holds that between frames.
        SDL_CloseAudioDevice(device);
        device = 0;
        lost = true;
        lost_at = last_try = SDL_GetTicks();
        dropped_frames = 0;
        return;
    }
    const Uint32 now = SDL_GetTicks();
    mix_into_nothing(now);
    if (now - last_try < RETRY_MS) return;
    last_try = now;
    // A back-end finds its server when it starts: start SDL's sound afresh.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec want = wanted_spec(fill);
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!id) return;
    device = id;
    lost = false;
    SDL_PauseAudioDevice(device, 0);
}
