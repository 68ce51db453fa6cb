// Writes the XM layout: song header, packed patterns, then each
// instrument's header, sample header and delta-encoded sample data.
#include "xm.h"

namespace {

void put8(Bytes &out, uint32_t v) {
    out.push_back((uint8_t)v);
}
void put16(Bytes &out, uint32_t v) {
    put8(out, v);
    put8(out, v >> 8);
}
void put32(Bytes &out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// Fixed-width text field, padded with zeros.
void put_text(Bytes &out, const std::string &s, size_t width) {
    for (size_t i = 0; i < width; ++i) put8(out, i < s.size() ? (uint8_t)s[i] : 0);
}

Bytes pack_pattern(const XmPattern &p, int channels) {
    Bytes data;
    for (int r = 0; r < p.rows; ++r)
        for (int c = 0; c < channels; ++c) {
            const XmCell &cell = p.cells[(size_t)r * channels + c];
            uint8_t mask = 0x80;
            if (cell.note) mask |= 1;
            if (cell.instrument) mask |= 2;
            if (cell.volume) mask |= 4;
            if (cell.effect) mask |= 8;
            if (cell.param) mask |= 16;
            put8(data, mask);
            if (cell.note) put8(data, cell.note);
            if (cell.instrument) put8(data, cell.instrument);
            if (cell.volume) put8(data, cell.volume);
            if (cell.effect) put8(data, cell.effect);
            if (cell.param) put8(data, cell.param);
        }
    return data;
}

void put_instrument(Bytes &out, const XmInstrument &ins) {
    put32(out, 263); // instrument header size, as FastTracker 2 writes it
    put_text(out, ins.name, 22);
    put8(out, 0);
    put16(out, 1);                             // one sample
    put32(out, 40);                            // sample header size
    for (int i = 0; i < 96; ++i) put8(out, 0); // every note plays sample 0
    const XmEnvelope &env = ins.volume;
    for (size_t i = 0; i < 12; ++i) {
        put16(out, i < env.ticks.size() ? env.ticks[i] : 0);
        put16(out, i < env.values.size() ? env.values[i] : 0);
    }
    for (int i = 0; i < 12; ++i) put32(out, 0); // no panning envelope
    put8(out, (uint32_t)env.ticks.size());
    put8(out, 0);
    put8(out, env.sustain < 0 ? 0 : (uint32_t)env.sustain);
    put8(out, 0); // loop start
    put8(out, 0); // loop end
    put8(out, 0);
    put8(out, 0);
    put8(out, 0);
    put8(out, (env.ticks.empty() ? 0 : 1) | (env.sustain >= 0 ? 2 : 0));
    put8(out, 0); // panning envelope off
    put8(out, ins.vibrato_type);
    put8(out, ins.vibrato_sweep);
    put8(out, ins.vibrato_depth);
    put8(out, ins.vibrato_rate);
    put16(out, ins.fadeout);
    for (int i = 0; i < 22; ++i) put8(out, 0); // reserved

    const XmSample &s = ins.sample;
    put32(out, (uint32_t)s.data.size() * 2);
    put32(out, s.loop ? s.loop_start * 2 : 0);
    put32(out, s.loop ? s.loop_length * 2 : 0);
    put8(out, s.volume);
    put8(out, (uint8_t)s.finetune);
    put8(out, (s.loop ? 1 : 0) | 0x10); // forward loop, 16-bit
    put8(out, s.panning);
    put8(out, (uint8_t)s.relative_note);
    put8(out, 0);
    put_text(out, s.name, 22);

    int16_t previous = 0;
    for (int16_t v : s.data) {
        put16(out, (uint16_t)(v - previous));
        previous = v;
    }
}

} // namespace

Bytes write_xm(const XmModule &m) {
    Bytes out;
    put_text(out, "Extended Module: ", 17);
    put_text(out, m.name, 20);
    put8(out, 0x1A);
    put_text(out, "make-assets", 20);
    put16(out, 0x0104);
    put32(out, 276);
    put16(out, (uint32_t)m.order.size());
    put16(out, (uint32_t)m.restart);
    put16(out, (uint32_t)m.channels);
    put16(out, (uint32_t)m.patterns.size());
    put16(out, (uint32_t)m.instruments.size());
    put16(out, 1); // linear frequency table
    put16(out, (uint32_t)m.speed);
    put16(out, (uint32_t)m.bpm);
    for (size_t i = 0; i < 256; ++i) put8(out, i < m.order.size() ? m.order[i] : 0);

    for (const XmPattern &p : m.patterns) {
        const Bytes data = pack_pattern(p, m.channels);
        put32(out, 9);
        put8(out, 0);
        put16(out, (uint32_t)p.rows);
        put16(out, (uint32_t)data.size());
        out.insert(out.end(), data.begin(), data.end());
    }
    for (const XmInstrument &ins : m.instruments) put_instrument(out, ins);
    return out;
}
