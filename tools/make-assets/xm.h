// A small in-memory XM module (FastTracker 2 format, version 0x0104) and
// its writer. One sample per instrument is all the generator needs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "assets.h"

constexpr uint8_t XM_KEY_OFF = 97;

struct XmSample {
    std::string name;
    std::vector<int16_t> data; // stored as 16-bit deltas
    bool loop = false;
    uint32_t loop_start = 0, loop_length = 0; // in sample frames
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relative_note = 0;
};

struct XmEnvelope {
    std::vector<uint16_t> ticks, values; // at most 12 points, values 0..64
    int sustain = -1;                    // point index, or -1
};

struct XmInstrument {
    std::string name;
    XmSample sample;
    XmEnvelope volume;
    uint16_t fadeout = 0;
    uint8_t vibrato_type = 0, vibrato_sweep = 0, vibrato_depth = 0, vibrato_rate = 0;
};

struct XmCell {
    uint8_t note = 0;       // 1..96, XM_KEY_OFF, 0 for none
    uint8_t instrument = 0; // 1-based, 0 for none
    uint8_t volume = 0;     // volume column byte (0x10..0x50 sets a volume)
    uint8_t effect = 0, param = 0;
};

struct XmPattern {
    int rows = 64;
    std::vector<XmCell> cells; // rows * channels, row by row
};

struct XmModule {
    std::string name;
    int channels = 8;
    int speed = 6, bpm = 125;
    int restart = 0;
    std::vector<uint8_t> order;
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
};

Bytes write_xm(const XmModule &module);
