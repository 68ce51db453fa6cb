// The presentation replayed on a clock read from a file, for the browser
// tests: the web page logs every reading its clock gave the program, and
// this draws the frames the program makes from those same readings (each
// text added when the page added it), so a frame the browser painted is
// named by its reading even where no fixed clock would draw it.
//   clock-replay READINGS.txt OUT.rgb   (from the folder that holds data/)
// READINGS.txt: the readings in ms, in the order they were taken. OUT.rgb:
// for each frame whose reading was in the file, that reading (the frame's
// clock, 32 bits little-endian) and the frame, 320 x 240 RGB.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/display.h"
#include "app/music.h"
#include "app/startup.h"
#include "base/clock.h"
#include "base/screen.h"

namespace {

std::vector<int32_t> readings;
size_t next_reading = 0;
bool past_end = false;
FILE *out = nullptr;

int32_t replayed_clock() {
    if (next_reading < readings.size()) return readings[next_reading++];
    past_end = true; // this frame was never drawn by the page
    return readings.empty() ? 0 : readings.back();
}

int present(const uint32_t *pixels) {
    if (past_end) {
        if (fclose(out) != 0) {
            perror("clock-replay: the frames");
            exit(1);
        }
        exit(0);
    }
    static unsigned char rgb[4 + SCREEN_WIDTH * SCREEN_HEIGHT * 3];
    const uint32_t at = static_cast<uint32_t>(now_ms);
    for (int b = 0; b < 4; b++) rgb[b] = static_cast<unsigned char>(at >> (8 * b));
    for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; i++) {
        rgb[4 + 3 * i] = static_cast<unsigned char>(pixels[i] >> 16);
        rgb[4 + 3 * i + 1] = static_cast<unsigned char>(pixels[i] >> 8);
        rgb[4 + 3 * i + 2] = static_cast<unsigned char>(pixels[i]);
    }
    if (fwrite(rgb, sizeof rgb, 1, out) != 1) {
        perror("clock-replay: the frames");
        exit(1);
    }
    return 1;
}

int open_display(const char *, int, int) {
    return 1;
}
int close_display() {
    return 1;
}
const DisplayLayer layer = {open_display, present, close_display};

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: clock-replay READINGS.txt OUT.rgb\n");
        return 2;
    }
    FILE *in = fopen(argv[1], "r");
    if (!in) {
        perror(argv[1]);
        return 1;
    }
    long value;
    while (fscanf(in, "%ld", &value) == 1) readings.push_back(static_cast<int32_t>(value));
    fclose(in);
    out = fopen(argv[2], "wb");
    if (!out) {
        perror(argv[2]);
        return 1;
    }
    clock_use(replayed_clock);
    display_use(&layer);
    music_use_driver(nullptr);
    return resultro_main();
}
