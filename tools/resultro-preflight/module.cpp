// The sound device and the module: libmikmod set up through the show's own
// music steps, then the module played through once, silently and fast, to
// time it.
#include <SDL.h>
#include <mikmod.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/music.h"
#include "app/script.h"
#include "base/data.h"
#include "checks.h"
#include "platform/sdl/sdl_platform.h"
#include "report.h"

namespace {

// A mixer that only libmikmod's software mixer drives: the preflight pulls
// samples from it as fast as it can. Present only while timing, so it is
// never the driver the show's steps would pick.
bool timing = false;
BOOL timing_is_present() {
    return timing;
}

MDRIVER timing_driver =
    music_mixer_driver({"Timing", "resultro-preflight timing mixer", "preflight-timing",
                        timing_is_present, nullptr, nullptr, nullptr, nullptr, nullptr});

constexpr int TIMING_RATE = 8000;
constexpr double LONGEST_PASS_S = 3600;

const char *module_path() {
    static char path[4096 + DATA_NAME_MAX + 2];
    if (!data_file_path(data_file_names[DATA_MODULE], path, sizeof path))
        snprintf(path, sizeof path, "%s", data_file_names[DATA_MODULE]);
    return path;
}

const char *mikmod_error() {
    return MikMod_errno ? MikMod_strerror(MikMod_errno) : "no reason given";
}

// The output the show's driver opened: the system's default one, named
// where the audio system tells.
void say_device() {
    const char *driver = SDL_GetCurrentAudioDriver();
    char *name = nullptr;
    SDL_AudioSpec spec{};
    if (SDL_GetDefaultAudioInfo(&name, &spec, 0) != 0) name = nullptr;
    say(FOUND_OK, "sound",
        "%s, %s%s%s, through %s; should it go away during the show (the sound server "
        "restarted, the device unplugged), the music goes on unheard and is heard again once a "
        "device is back",
        driver ? driver : "SDL audio", name ? "default output \"" : "the default output",
        name ? name : "", name ? "\"" : "",
        md_driver && md_driver->Version ? md_driver->Version : "resultro's driver over SDL audio");
    SDL_free(name);
}

uint32_t le(const unsigned char *p, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// libmikmod loads an XM module that ends early as far as it goes, and the
// show then plays it with patterns or instruments missing. Walks the
// layout to where the file should end; empty when all of it is there.
std::string xm_cut_short(const unsigned char *b, size_t size) {
    if (size < 80 || memcmp(b, "Extended Module: ", 17) != 0) return "";
    size_t at = 60 + le(b + 60, 4);
    const unsigned patterns = le(b + 70, 2), instruments = le(b + 72, 2);
    char where[128];
    for (unsigned p = 0; p < patterns; ++p) {
        snprintf(where, sizeof where, "in pattern %u of %u", p + 1, patterns);
        if (at + 9 > size) return where;
        at += le(b + at, 4) + le(b + at + 7, 2);
    }
    for (unsigned i = 0; i < instruments; ++i) {
        snprintf(where, sizeof where, "in instrument %u of %u", i + 1, instruments);
        if (at + 29 > size) return where;
        const unsigned samples = le(b + at + 27, 2);
        const size_t header = le(b + at, 4);
        const size_t sample_header = samples ? le(b + at + 29, 4) : 0;
        if (samples && at + 33 > size) return where;
        at += header;
        size_t data = 0;
        for (unsigned k = 0; k < samples; ++k, at += sample_header) {
            if (at + 4 > size) return where;
            data += le(b + at, 4);
        }
        at += data;
        if (at > size) return where;
    }
    return "";
}

// Loads the module on the timing mixer and plays it through once.
void time_module(bool say_load_failure) {
    MikMod_RegisterDriver(&timing_driver);
    MikMod_RegisterLoader(&load_xm);
    timing = true;
    md_device = static_cast<UWORD>(MikMod_DriverFromAlias("preflight-timing"));
    md_mode = DMODE_SOFT_MUSIC;
    md_mixfreq = TIMING_RATE;
    if (MikMod_Init(nullptr) != 0) {
        say(FOUND_WARNING, "module", "could not be timed: %s", mikmod_error());
        return;
    }
    MikMod_errno = 0;
    FILE *file = open_data_file(data_file_names[DATA_MODULE]);
    MODULE *module = file ? Player_LoadFP(file, 64, 0) : nullptr;
    if (file) fclose(file);
    if (!module) {
        if (say_load_failure)
            say(FOUND_PROBLEM, module_path(),
                "libmikmod cannot load it (%s); it must be an XM module (FastTracker 2)",
                mikmod_error());
        MikMod_Exit();
        return;
    }
    // One pass: no wrapping, no jumps back.
    module->wrap = 0;
    module->loop = 0;
    Player_Start(module);
    static SBYTE buffer[TIMING_RATE / 100];
    unsigned long long samples = 0;
    while (Player_Active() && samples < LONGEST_PASS_S * TIMING_RATE) {
        VC_WriteBytes(buffer, sizeof buffer);
        samples += sizeof buffer;
    }
    const bool endless = Player_Active();
    Player_Stop();
    const int seconds = static_cast<int>(samples / TIMING_RATE);
    char length[64];
    if (endless)
        snprintf(length, sizeof length, "over an hour a pass");
    else
        snprintf(length, sizeof length, "%d:%02d a pass", seconds / 60, seconds % 60);
    const char *type = module->modtype ? module->modtype : "a module";
    std::string cut;
    size_t size = 0;
    if (unsigned char *bytes = read_data_file(data_file_names[DATA_MODULE], &size)) {
        cut = xm_cut_short(bytes, size);
        free(bytes);
    }
    const char *title = module->songname && *module->songname ? module->songname : nullptr;
    if (seconds < 1)
        say(FOUND_WARNING, module_path(), "%s, %d channels, but it plays for under a second", type,
            module->numchn);
    else if (!cut.empty())
        say(FOUND_WARNING, module_path(),
            "%s, %d channels, %s, but the file ends early (%s): the show plays what is there, "
            "with parts missing; copy it again or save it anew",
            type, module->numchn, length, cut.c_str());
    else
        say(FOUND_OK, module_path(), "%s, %d channels, %s, then again from position %d%s%s%s", type,
            module->numchn, length, module->reppos, title ? ", \"" : "", title ? title : "",
            title ? "\"" : "");
    Player_Free(module);
    MikMod_Exit();
    timing = false;
    md_device = 0;
}

} // namespace

// Says what is wrong when the module file is not there to load.
bool module_file_there() {
    struct stat st;
    const bool found = stat(module_path(), &st) == 0;
    if (found && S_ISREG(st.st_mode) &&
        static_cast<unsigned long long>(st.st_size) > DATA_FILE_MAX) {
        say(FOUND_PROBLEM, module_path(),
            "is %lld bytes, more than the %d MiB a data file may be: the show refuses it; put "
            "an XM module there (or run build/bin/make-assets %s for ours)",
            static_cast<long long>(st.st_size), static_cast<int>(DATA_FILE_MAX >> 20), data_root());
        return false;
    }
    if (found && S_ISREG(st.st_mode)) return true;
    // The show neither waits on a pipe nor reads a device: it refuses them.
    say(FOUND_PROBLEM, module_path(),
        "%s; put an XM module there (or run build/bin/make-assets %s for ours)",
        !found                 ? (errno == ENOENT ? "missing" : strerror(errno))
        : S_ISDIR(st.st_mode)  ? "a folder"
        : S_ISFIFO(st.st_mode) ? "a named pipe, not a regular file"
                               : "a device, not a regular file",
        data_root());
    return false;
}

void check_music(bool with_module) {
    MDRIVER *device = sdl_sound_driver();
    hush_libraries();
    SDL_ClearError();
    const bool present = device->IsPresent();
    const std::string why_absent = SDL_GetError();
    // The show's own steps: the device first, then the module on it.
    music_use_driver(device);
    MikMod_errno = 0;
    const bool up = music_open_device() != 0;
    unhush_libraries();
    if (!present)
        say(FOUND_WARNING, "sound",
            "no sound device%s%s%s; the show will run silent: start the sound server or "
            "plug the device in before the show, as one that comes later is not taken up",
            why_absent.empty() ? "" : " (SDL: ", why_absent.c_str(), why_absent.empty() ? "" : ")");
    if (!up)
        say(FOUND_PROBLEM, "sound",
            "the sound mixer would not start (%s); the show ends at start-up", mikmod_error());
    else if (present && sdl_sound_waiting())
        say(FOUND_WARNING, "sound",
            "the sound device was there but would not open (it may have just gone away); the "
            "show starts silent and takes the device up once it opens again");
    else if (present)
        say_device();
    if (!with_module || !module_file_there()) {
        music_stop();
        return;
    }
    MikMod_errno = 0;
    if (up && !music_load_module()) {
        say(FOUND_PROBLEM, module_path(),
            "libmikmod cannot load it (%s); it must be an XM module (FastTracker 2)",
            mikmod_error());
        music_stop();
        return;
    }
    music_stop();
    // Timing needs a mixer of its own; where the device stopped the show's
    // steps early, the timing load is the module's verdict.
    time_module(!up);
}
