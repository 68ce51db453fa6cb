// The music: libmikmod's portable player over whichever output driver the
// platform registered.
#include "app/music.h"

#include <mikmod.h>

#include "app/script.h"
#include "base/data.h"

MODULE *music_module = nullptr;

namespace {

MDRIVER *chosen_driver = nullptr;
// MikMod_Exit calls through the driver that only a successful MikMod_Init
// sets up; before that it dereferences null.
bool mikmod_up = false;

void no_update() {}
void no_command_line(const CHAR *) {}

// libmikmod's driver calls return 0 on success, the core's 1. These
// adapters stand between: libmikmod calls them on md_driver, the driver it
// is working with, and they find that driver's steps by its name.
constexpr int MAX_MIXER_DRIVERS = 8;
MixerDriver mixer_steps[MAX_MIXER_DRIVERS];
int mixer_step_count = 0;

const MixerDriver *current_steps() {
    for (int i = 0; i < mixer_step_count; i++)
        if (md_driver && mixer_steps[i].name == md_driver->Name) return &mixer_steps[i];
    return nullptr;
}

int to_mikmod(int ok) {
    return ok ? 0 : 1;
}

// A step a driver leaves null is the mixer's own: open, close, or close
// and open again.
int adapted_init() {
    const MixerDriver *s = current_steps();
    return to_mikmod(s && (s->init ? s->init() : music_mixer_open()));
}

void adapted_exit() {
    const MixerDriver *s = current_steps();
    if (s && s->exit)
        s->exit();
    else
        music_mixer_close();
}

int adapted_reset() {
    const MixerDriver *s = current_steps();
    if (!s) return to_mikmod(0);
    if (s->reset) return to_mikmod(s->reset());
    music_mixer_close();
    return to_mikmod(music_mixer_open());
}

int adapted_play_start() {
    const MixerDriver *s = current_steps();
    return to_mikmod(s && (s->play_start ? s->play_start() : music_mixer_start()));
}

} // namespace

int music_mixer_open() {
    return VC_Init() == 0;
}

void music_mixer_close() {
    VC_Exit();
}

int music_mixer_start() {
    return VC_PlayStart() == 0;
}

void music_mixer_stop() {
    VC_PlayStop();
}

MDRIVER music_mixer_driver(const MixerDriver &steps) {
    // A driver made twice keeps one entry; past the table's end its steps
    // are not found and it fails to start.
    int slot = 0;
    while (slot < mixer_step_count && mixer_steps[slot].name != steps.name) slot++;
    if (slot < MAX_MIXER_DRIVERS) {
        mixer_steps[slot] = steps;
        if (slot == mixer_step_count) mixer_step_count++;
    }
    return MDRIVER{
        nullptr,
        steps.name,
        steps.version,
        0,
        255,
        steps.alias,
        nullptr,
        no_command_line,
        steps.is_present,
        VC_SampleLoad,
        VC_SampleUnload,
        VC_SampleSpace,
        VC_SampleLength,
        adapted_init,
        adapted_exit,
        adapted_reset,
        VC_SetNumVoices,
        adapted_play_start,
        steps.play_stop ? steps.play_stop : VC_PlayStop,
        no_update,
        nullptr,
        VC_VoiceSetVolume,
        VC_VoiceGetVolume,
        VC_VoiceSetFrequency,
        VC_VoiceGetFrequency,
        VC_VoiceSetPanning,
        VC_VoiceGetPanning,
        VC_VoicePlay,
        VC_VoiceStop,
        VC_VoiceStopped,
        VC_VoiceGetPosition,
        VC_VoiceRealVolume,
    };
}

void music_use_driver(MDRIVER *driver) {
    chosen_driver = driver;
}

int music_open_device() {
    if (chosen_driver) MikMod_RegisterDriver(chosen_driver);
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
    return 1;
}

int music_load_module() {
    FILE *file = open_data_file(data_file_names[DATA_MODULE]);
    if (!file) return 0;
    music_module = Player_LoadFP(file, 64, 0);
    fclose(file);
    return music_module != nullptr;
}

int music_start() {
    if (!music_open_device() || !music_load_module()) return 0;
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
