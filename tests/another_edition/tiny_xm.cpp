// tiny-xm: writes a small XM module unlike make-assets' (four channels, two
// instruments, 17 s once through, looping from the start), standing in
// for an organiser's own music.
#include <cmath>
#include <cstdio>

#include "xm.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.xm\n", argc > 0 ? argv[0] : "tiny-xm");
        return 2;
    }
    XmModule m;
    m.name = "tiny tune";
    m.channels = 4;
    m.speed = 5;
    m.bpm = 140;
    XmInstrument square, sine;
    square.name = "square";
    sine.name = "sine";
    for (int i = 0; i < 256; ++i) {
        square.sample.data.push_back(i < 128 ? 6000 : -6000);
        sine.sample.data.push_back((int16_t)(9000 * std::sin(i * 6.283185307 / 256)));
    }
    for (XmInstrument *x : {&square, &sine}) {
        x->sample.loop = true;
        x->sample.loop_length = 256;
        x->sample.relative_note = -12;
        x->volume.ticks = {0, 10, 40};
        x->volume.values = {64, 48, 0};
        x->fadeout = 512;
    }
    m.instruments = {square, sine};
    const int notes[8] = {49, 52, 56, 54, 49, 47, 52, 51};
    for (int p = 0; p < 2; ++p) {
        XmPattern pattern;
        pattern.rows = 32;
        pattern.cells.resize(32 * 4);
        for (int r = 0; r < 32; r += 4) {
            XmCell &lead = pattern.cells[r * 4];
            lead.note = (uint8_t)(notes[(r / 4 + p * 3) % 8] + 12);
            lead.instrument = 1;
            lead.volume = 0x30;
            if (r % 8 == 0) {
                XmCell &bass = pattern.cells[r * 4 + 1];
                bass.note = (uint8_t)notes[r / 8];
                bass.instrument = 2;
            }
        }
        m.patterns.push_back(pattern);
    }
    m.order = {0, 1, 0, 1, 1, 0};
    const Bytes bytes = write_xm(m);
    FILE *f = std::fopen(argv[1], "wb");
    const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (!f || std::fclose(f) != 0 || !ok) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
