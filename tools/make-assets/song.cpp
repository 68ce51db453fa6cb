// "strudel": a calm piece in D minor at 80 beats a minute, ten sections of
// four bars (about two minutes), looping from the second section. The
// notes are laid out on one timeline of rows and cut into patterns, so a
// delayed echo may run into the next section. No effects are used at all:
// every player treats plain notes, volumes and key-offs alike.
#include "synth.h"

#include <cstddef>

namespace {

constexpr int ROWS = 64;     // rows per pattern: four bars of sixteenths
constexpr int SECTIONS = 10; // one pattern each
constexpr int CHANNELS = 10;

enum Channel { KICK, SNARE, HAT, BASS, PAD1, PAD2, PAD3, ARP, LEAD, ECHO };
enum Instrument { I_KICK = 1, I_SNARE, I_HAT, I_OPEN_HAT, I_BASS, I_LEAD, I_PAD, I_PLUCK };

struct Chord {
    int bass;     // MIDI note
    int tones[3]; // pad voicing
};

const Chord VERSE[4] = {
    {38, {65, 69, 76}}, // Dm9
    {34, {65, 69, 74}}, // Bbmaj7
    {41, {64, 69, 72}}, // Fmaj7
    {36, {64, 67, 74}}, // C6/9
};
const Chord BRIDGE[4] = {
    {43, {65, 70, 74}}, // Gm7
    {38, {65, 69, 72}}, // Dm7
    {34, {65, 69, 74}}, // Bbmaj7
    {33, {64, 67, 74}}, // A7sus4, turning to A7 half-way
};

// Melodies: note name with octave (C4 = MIDI 60) or r for a rest, then
// the length in sixteenths. Each is four bars.
const char *const MELODY_1 = "A4:6 G4:2 A4:4 D5:4 F5:8 E5:4 D5:4 C5:6 A4:2 C5:4 E5:4 D5:12 r:4";
const char *const MELODY_2 =
    "Bb4:4 D5:4 F5:6 E5:2 D5:8 A4:4 C5:4 D5:6 C5:2 Bb4:4 A4:4 G4:8 A4:6 r:2";
const char *const MELODY_3 =
    "D5:4 E5:4 F5:4 A5:4 G5:6 F5:2 D5:8 E5:4 C5:4 A4:4 C5:4 E5:4 D5:10 r:2";
const char *const MELODY_END =
    "A4:6 G4:2 A4:4 D5:4 F5:8 E5:4 D5:4 C5:6 A4:2 C5:4 E5:4 D5:6 C5:2 A4:4 r:4";

struct Section {
    const Chord *chords;
    bool intro;
    bool kick, snare, hats, open_hats, bass;
    const char *melody;
};

const Section SONG[SECTIONS] = {
    {VERSE, true, false, false, false, false, true, nullptr},
    {VERSE, false, true, false, true, false, true, nullptr},
    {VERSE, false, true, true, true, false, true, MELODY_1},
    {BRIDGE, false, true, true, true, false, true, MELODY_2},
    {VERSE, false, true, true, true, true, true, MELODY_3},
    {BRIDGE, false, false, false, true, true, true, nullptr},
    {VERSE, false, true, true, true, false, true, MELODY_1},
    {BRIDGE, false, true, true, true, true, true, MELODY_2},
    {VERSE, false, true, true, true, true, true, MELODY_3},
    {VERSE, false, true, true, true, false, true, MELODY_END},
};
constexpr int RESTART = 1; // the intro plays once

struct Timeline {
    std::vector<XmCell> cells = std::vector<XmCell>((size_t)ROWS * SECTIONS * CHANNELS);
    void note(int row, int ch, int midi, int instrument, int volume) {
        if (row < 0 || row >= ROWS * SECTIONS) return;
        XmCell &c = cells[(size_t)row * CHANNELS + ch];
        c.note = (uint8_t)(midi - 11); // XM note 1 is C-0, MIDI 12
        c.instrument = (uint8_t)instrument;
        c.volume = (uint8_t)(0x10 + volume);
    }
    void off(int row, int ch) {
        if (row < 0 || row >= ROWS * SECTIONS) return;
        XmCell &c = cells[(size_t)row * CHANNELS + ch];
        if (!c.note) c.note = XM_KEY_OFF;
    }
};

int parse_note(const char *s, const char **end) {
    static const int letter_steps[7] = {9, 11, 0, 2, 4, 5, 7}; // A..G
    int step = letter_steps[s[0] - 'A'];
    ++s;
    if (*s == '#') ++step, ++s;
    if (*s == 'b') --step, ++s;
    const int octave = *s++ - '0';
    *end = s;
    return 12 * (octave + 1) + step;
}

// Lead notes with an echo three sixteenths later, softer, on the other
// side of the stereo field.
void lay_melody(Timeline &t, int start, const char *text) {
    int row = start;
    const char *s = text;
    while (*s) {
        while (*s == ' ') ++s;
        if (!*s) break;
        int midi = -1;
        if (*s == 'r') {
            ++s;
        } else {
            midi = parse_note(s, &s);
        }
        ++s; // ':'
        int length = 0;
        while (*s >= '0' && *s <= '9') length = length * 10 + (*s++ - '0');
        if (midi >= 0) {
            t.note(row, LEAD, midi, I_LEAD, 42);
            t.note(row + 3, ECHO, midi, I_LEAD, 16);
        } else {
            t.off(row, LEAD);
            t.off(row + 3, ECHO);
        }
        row += length;
    }
}

void lay_section(Timeline &t, int index) {
    const Section &sec = SONG[index];
    const int start = index * ROWS;
    for (int bar = 0; bar < 4; ++bar) {
        const Chord &ch = sec.chords[bar];
        const int b = start + bar * 16;
        const bool last_bar = bar == 3;

        // Pad: the chord at the start of each bar.
        for (int v = 0; v < 3; ++v) t.note(b, PAD1 + v, ch.tones[v], I_PAD, 22);
        if (sec.chords == BRIDGE && last_bar) t.note(b + 8, PAD3, 73, I_PAD, 20); // A7

        // Arpeggio over the voicing and its octave; eighths in the intro's
        // first half.
        static const int order[16] = {0, 1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3, 5, 4, 3, 2};
        for (int r = 0; r < 16; ++r) {
            if (sec.intro && bar < 2 && (r & 1)) continue;
            const int k = order[r];
            const int midi = ch.tones[k % 3] + (k >= 3 ? 12 : 0);
            int volume = (r & 3) == 0 ? 30 : 21;
            if (sec.intro && bar < 2) volume -= 6;
            t.note(b + r, ARP, midi, I_PLUCK, volume);
        }

        if (sec.bass && (!sec.intro || bar >= 2)) {
            t.note(b + 0, BASS, ch.bass, I_BASS, 50);
            t.note(b + 6, BASS, ch.bass, I_BASS, 36);
            t.note(b + 8, BASS, ch.bass + 7, I_BASS, 44);
            t.note(b + 12, BASS, ch.bass + 12, I_BASS, 34);
            t.note(b + 14, BASS, ch.bass, I_BASS, 38);
        }

        if (sec.kick) {
            t.note(b + 0, KICK, 60, I_KICK, 58);
            t.note(b + 10, KICK, 60, I_KICK, 42);
        }
        if (sec.snare) {
            t.note(b + 8, SNARE, 60, I_SNARE, 40);
            if (last_bar) t.note(b + 15, SNARE, 60, I_SNARE, 14);
        }
        const bool hats = sec.hats || (sec.intro && last_bar);
        if (hats)
            for (int r = 0; r < 16; r += 2) {
                if (sec.open_hats && r == 14) {
                    t.note(b + r, HAT, 60, I_OPEN_HAT, 16);
                    continue;
                }
                t.note(b + r, HAT, 60, I_HAT, (r & 3) == 0 ? 22 : 15);
            }
    }
    if (sec.melody) lay_melody(t, start, sec.melody);
}

} // namespace

Bytes make_module() {
    XmModule m;
    m.name = "strudel";
    m.channels = CHANNELS;
    m.speed = 6; // six ticks a row, four rows a beat
    m.bpm = 80;
    m.restart = RESTART;
    m.instruments = {make_kick(), make_snare(), make_hat(false), make_hat(true),
                     make_bass(), make_lead(),  make_pad(),      make_pluck()};

    Timeline t;
    for (int i = 0; i < SECTIONS; ++i) lay_section(t, i);
    for (int i = 0; i < SECTIONS; ++i) {
        XmPattern p;
        p.rows = ROWS;
        p.cells.assign(t.cells.begin() + (std::ptrdiff_t)i * ROWS * CHANNELS,
                       t.cells.begin() + (std::ptrdiff_t)(i + 1) * ROWS * CHANNELS);
        m.patterns.push_back(std::move(p));
        m.order.push_back((uint8_t)i);
    }
    return write_xm(m);
}
