// The browser build's SIMD kernels against their plain twins, run under
// Node: there the SIMD kernels are WebAssembly's, with paths of their own.
//   node kernel-paths.js   (built with the page by tools/build-web.sh)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "background/background.h"
#include "background/tables.h"
#include "base/screen.h"
#include "base/simd.h"
#include "filler_paths.h"

namespace {

// The background pattern both ways over a whole cycle of the centres, on a
// random texture. Returns "" when every frame matched.
std::string background_paths_differ() {
    build_sine_tables();
    polar_table =
        static_cast<int32_t *>(malloc(sizeof(int32_t) * size_t{POLAR_SIZE} * size_t{POLAR_SIZE}));
    std::vector<uint32_t> texture(BG_PIXELS), simd(SCREEN_WIDTH * SCREEN_HEIGHT),
        plain(SCREEN_WIDTH * SCREEN_HEIGHT);
    if (!polar_table) return "out of memory";
    build_polar_table();
    if (!build_window_words()) return "out of memory";
    std::mt19937 rng(5);
    for (uint32_t &t : texture) t = rng();
    bg_texture = texture.data();
    std::string failed;
    for (int32_t t = 0; t < 2048 && failed.empty(); t += 4) {
        const int32_t ms = 4 * t + (t & 3);
        std::vector<uint32_t> *const into[2] = {&simd, &plain};
        for (int path = 0; path < 2; path++) {
            simd_use(path == 0);
            frame_buffer = into[path]->data();
            draw_pattern(ms);
        }
        if (simd != plain) failed = "the background differs at " + std::to_string(ms) + " ms";
    }
    simd_use(true);
    frame_buffer = nullptr;
    bg_texture = nullptr;
    free_background();
    return failed;
}

} // namespace

int main() {
    if (!simd_available()) {
        std::printf("kernel-paths: built without SIMD, nothing to compare\n");
        return 1;
    }
    long pixels = 0;
    std::string failed = filler_paths_differ(&pixels);
    if (failed.empty()) failed = background_paths_differ();
    if (!failed.empty()) {
        std::printf("kernel-paths: %s\n", failed.c_str());
        return 1;
    }
    std::printf("kernel-paths: the SIMD and plain kernels agree (filler over %ld pixels, "
                "background over a cycle)\n",
                pixels);
    return 0;
}
