// resultro: the presentation on the SDL2 platform, fullscreen with sound.
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Our main is the program's entry on every system; SDL is told so below.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "app/display.h"
#include "app/music.h"
#include "app/startup.h"
#include "base/data.h"
#include "platform/sdl/sdl_platform.h"

namespace {

bool is_folder(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && (st.st_mode & S_IFMT) == S_IFDIR;
}

// The data folder is the working folder's. Started from elsewhere (a
// prompt in another folder, a shortcut with no working folder) without
// one there, the program takes the data folder beside itself.
void use_data_beside_program() {
    if (is_folder("data")) return;
    char *base = SDL_GetBasePath();
    if (!base) return;
    const std::string beside = std::string(base) + "data";
    SDL_free(base);
    if (is_folder(beside.c_str())) data_use_root(beside.c_str());
}

} // namespace

int main() {
    // The presentation never writes to its console; libraries it loads
    // (audio back-ends, video drivers) would. The build names the
    // system's null device.
    int null_fd = open(RESULTRO_NULL_DEVICE, O_WRONLY);
    if (null_fd >= 0) {
        dup2(null_fd, STDOUT_FILENO);
        dup2(null_fd, STDERR_FILENO);
        if (null_fd > STDERR_FILENO) close(null_fd);
    }
    SDL_SetMainReady();
    use_data_beside_program();
    display_use(&sdl_display_layer);
    music_use_driver(sdl_sound_driver());
    return resultro_main();
}
