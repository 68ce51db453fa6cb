// Where the SDL2 platform finds the data folder.
#include <SDL.h>

#include <string>
#include <sys/stat.h>

#include "base/data.h"
#include "platform/sdl/sdl_platform.h"

namespace {

bool is_folder(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && (st.st_mode & S_IFMT) == S_IFDIR;
}

} // namespace

// Started from elsewhere (a prompt in another folder, a shortcut with no
// working folder), a program whose working folder has no data folder takes
// the one beside itself.
void sdl_find_data() {
    if (is_folder("data")) return;
    char *base = SDL_GetBasePath();
    if (!base) return;
    const std::string beside = std::string(base) + "data";
    SDL_free(base);
    if (is_folder(beside.c_str())) data_use_root(beside.c_str());
}
