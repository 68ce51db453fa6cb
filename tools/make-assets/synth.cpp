// Every instrument is built here from sines and a fixed noise generator;
// all samples play at C-4 with relative note +24, so one cycle of 128
// frames sounds as C-4 and drums play at their natural speed on C-4.
#include "synth.h"

namespace {

int16_t quantise(double x) {
    double v = x * 32767.0;
    v += v >= 0 ? 0.5 : -0.5;
    if (v > 32767) v = 32767;
    if (v < -32767) v = -32767;
    return (int16_t)(int)v;
}

std::vector<int16_t> quantise_all(const std::vector<double> &x, double gain) {
    std::vector<int16_t> out(x.size());
    for (size_t i = 0; i < x.size(); ++i) out[i] = quantise(x[i] * gain);
    return out;
}

// Scales x so its largest magnitude is peak.
void normalise(std::vector<double> &x, double peak) {
    double m = 0;
    for (double v : x) m = v > m ? v : -v > m ? -v : m;
    if (m > 0)
        for (double &v : x) v *= peak / m;
}

// Per-frame multiplier for a decay with time constant tau seconds.
double decay_factor(double tau) {
    return exp_det(-1.0 / (tau * SYNTH_RATE));
}

XmInstrument instrument(const char *name, std::vector<int16_t> data, uint8_t pan) {
    XmInstrument ins;
    ins.name = name;
    ins.sample.name = name;
    ins.sample.data = std::move(data);
    ins.sample.panning = pan;
    ins.sample.relative_note = 24;
    return ins;
}

// A looped waveform of cycles whole cycles built from harmonic amplitudes
// (index 0 is the fundamental), so the loop joins seamlessly.
std::vector<double> harmonic_loop(const std::vector<double> &amps, int cycles) {
    const int n = SYNTH_CYCLE * cycles;
    std::vector<double> x((size_t)n);
    for (int i = 0; i < n; ++i) {
        double v = 0;
        for (size_t h = 0; h < amps.size(); ++h)
            v += amps[h] * sin_turns((double)((h + 1) * (size_t)i % (size_t)n) / SYNTH_CYCLE);
        x[(size_t)i] = v;
    }
    return x;
}

} // namespace

XmInstrument make_kick() {
    // A sine falling from 150 Hz to 46 Hz under a soft exponential decay,
    // with a short rounded attack so it thumps rather than clicks.
    const int n = (int)(0.5 * SYNTH_RATE);
    std::vector<double> x((size_t)n);
    const double pitch_fall = decay_factor(0.035), amp_fall = decay_factor(0.18);
    double sweep = 1.0, amp = 1.0, phase = 0.0;
    for (int i = 0; i < n; ++i) {
        const double freq = 46.0 + 104.0 * sweep;
        const double attack = i < 64 ? (double)i / 64 : 1.0;
        x[(size_t)i] = sin_turns(phase) * amp * attack;
        phase += freq / SYNTH_RATE;
        if (phase >= 1.0) phase -= 1.0;
        sweep *= pitch_fall;
        amp *= amp_fall;
    }
    normalise(x, 0.95);
    return instrument("kick", quantise_all(x, 1.0), 128);
}

XmInstrument make_snare() {
    // A 190 Hz body and a brighter noise tail.
    const int n = (int)(0.32 * SYNTH_RATE);
    std::vector<double> x((size_t)n);
    Rng rng{0x5eed5eedu};
    const double body_fall = decay_factor(0.05), noise_fall = decay_factor(0.085);
    double body = 1.0, noise = 1.0, phase = 0.0, prev = 0.0, low = 0.0;
    for (int i = 0; i < n; ++i) {
        const double w = rng.bipolar();
        low += (w - low) * 0.35; // soften the very top
        const double bright = low - prev;
        prev = low;
        const double attack = i < 32 ? (double)i / 32 : 1.0;
        x[(size_t)i] = attack * (0.55 * sin_turns(phase) * body + 0.9 * bright * noise);
        phase += 190.0 / SYNTH_RATE;
        if (phase >= 1.0) phase -= 1.0;
        body *= body_fall;
        noise *= noise_fall;
    }
    normalise(x, 0.9);
    return instrument("snare", quantise_all(x, 1.0), 144);
}

XmInstrument make_hat(bool open) {
    // High-passed noise; the open hat rings longer.
    const double length = open ? 0.4 : 0.09;
    const int n = (int)(length * SYNTH_RATE);
    std::vector<double> x((size_t)n);
    Rng rng{open ? 0x0badf00du : 0xfeedbeefu};
    const double fall = decay_factor(open ? 0.11 : 0.022);
    double amp = 1.0, p1 = 0.0, p2 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double w = rng.bipolar();
        const double hp = w - 2.0 * p1 + p2; // second difference: bright
        p2 = p1;
        p1 = w;
        const double attack = i < 16 ? (double)i / 16 : 1.0;
        // Fade the last 5 ms so the end does not click.
        const int tail = n - i;
        const double release = tail < 160 ? (double)tail / 160 : 1.0;
        x[(size_t)i] = hp * amp * attack * release;
        amp *= fall;
    }
    normalise(x, 0.7);
    return instrument(open ? "open hat" : "closed hat", quantise_all(x, 1.0), open ? 84 : 172);
}

XmInstrument make_bass() {
    // Round sine bass with a little second and third harmonic.
    std::vector<double> x = harmonic_loop({1.0, 0.32, 0.12, 0.04}, 1);
    normalise(x, 0.9);
    XmInstrument ins = instrument("bass", quantise_all(x, 1.0), 128);
    ins.sample.loop = true;
    ins.sample.loop_length = (uint32_t)x.size();
    ins.volume.ticks = {0, 2, 18, 60};
    ins.volume.values = {64, 60, 46, 40};
    ins.volume.sustain = 3;
    ins.fadeout = 0x0600;
    return ins;
}

XmInstrument make_lead() {
    // Mellow, hollow lead: mostly odd harmonics, like a soft ocarina.
    std::vector<double> x = harmonic_loop({1.0, 0.08, 0.22, 0.03, 0.09, 0.0, 0.03}, 1);
    normalise(x, 0.9);
    XmInstrument ins = instrument("lead", quantise_all(x, 1.0), 112);
    ins.sample.loop = true;
    ins.sample.loop_length = (uint32_t)x.size();
    ins.volume.ticks = {0, 3, 14, 40};
    ins.volume.values = {0, 64, 54, 48};
    ins.volume.sustain = 3;
    ins.fadeout = 0x0280;
    ins.vibrato_type = 0; // sine
    ins.vibrato_sweep = 48;
    ins.vibrato_depth = 3;
    ins.vibrato_rate = 10;
    return ins;
}

XmInstrument make_pad() {
    // Three saw-like voices, detuned by whole cycles over one long loop
    // (127, 128 and 129 cycles), so the loop is seamless and slowly
    // shimmers.
    const int cycles = 128, n = SYNTH_CYCLE * cycles;
    std::vector<double> x((size_t)n, 0.0);
    const int voice_cycles[3] = {cycles - 1, cycles, cycles + 1};
    for (int v = 0; v < 3; ++v)
        for (int h = 1; h <= 8; ++h) {
            const double amp = 1.0 / (h * (1.0 + 0.3 * h)); // softened saw
            const int64_t step = (int64_t)voice_cycles[v] * h;
            for (int i = 0; i < n; ++i)
                x[(size_t)i] += amp * sin_turns((double)(step * i % n) / n + 0.21 * v * h);
        }
    normalise(x, 0.85);
    XmInstrument ins = instrument("pad", quantise_all(x, 1.0), 128);
    ins.sample.loop = true;
    ins.sample.loop_length = (uint32_t)n;
    ins.volume.ticks = {0, 20, 40};
    ins.volume.values = {20, 56, 64};
    ins.volume.sustain = 2;
    ins.fadeout = 0x0180;
    return ins;
}

XmInstrument make_pluck() {
    // Bell-like pluck: harmonics that die away faster the higher they are.
    const int n = (int)(1.4 * SYNTH_RATE);
    std::vector<double> x((size_t)n, 0.0);
    const double amps[5] = {1.0, 0.5, 0.3, 0.15, 0.08};
    for (int h = 0; h < 5; ++h) {
        const double fall = decay_factor(0.5 / (1.0 + 1.3 * h));
        double amp = amps[h];
        for (int i = 0; i < n; ++i) {
            const double attack = i < 48 ? (double)i / 48 : 1.0;
            const int tail = n - i;
            const double release = tail < 512 ? (double)tail / 512 : 1.0;
            x[(size_t)i] += amp * attack * release *
                            sin_turns((double)((int64_t)(h + 1) * i % SYNTH_CYCLE) / SYNTH_CYCLE);
            amp *= fall;
        }
    }
    normalise(x, 0.9);
    return instrument("pluck", quantise_all(x, 1.0), 196);
}
