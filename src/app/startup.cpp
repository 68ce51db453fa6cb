// Start-up, shut-down and the entry function.
#include "app/startup.h"

#include <cstdlib>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include "app/display.h"
#include "app/music.h"
#include "app/script.h"
#include "background/background.h"
#include "background/tables.h"
#include "text/font.h"
#include "text/texts.h"

int has_mmx() {
#if defined(__i386__) || defined(__x86_64__)
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 1;
    return static_cast<int>(edx & (1u << 23));
#else
    return 1;
#endif
}

int startup() {
    frame_buffer = static_cast<uint32_t *>(malloc(SCREEN_WIDTH * SCREEN_HEIGHT * 4));
    if (!frame_buffer) return 0;
    if (!init_background(data_file_names + DATA_BACKGROUND_1)) return 0;
    if (!load_font()) return 0;
    if (!display_open(show_title, SCREEN_WIDTH, SCREEN_HEIGHT)) return 0;
    if (!music_start()) return 0;
    build_sine_tables();
    return 1;
}

int shutdown() {
    free(frame_buffer);
    frame_buffer = nullptr;
    music_stop();
    release_texts();
    free_background();
    return display_close();
}

void key_pressed() {
    shutdown();
    exit(0);
}

int resultro_main() {
    display_key_callback = key_pressed;
    if (!has_mmx()) return 0;
    if (!startup()) return shutdown();
    run_script();
}
