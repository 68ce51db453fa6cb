// resultro: the presentation on the SDL2 platform, fullscreen with sound.
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

// Our main is the program's entry on every system; SDL is told so below.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "app/display.h"
#include "app/music.h"
#include "app/startup.h"
#include "platform/sdl/sdl_platform.h"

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
    sdl_find_data();
    display_use(&sdl_display_layer);
    music_use_driver(sdl_sound_driver());
    return resultro_main();
}
