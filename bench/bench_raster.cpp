// Letters through the whole rasteriser (draw_glyph -> draw_polygon ->
// fill_triangle): filtered, shaded and blended pixels per second, the SSE2
// span loop beside its plain twin in the same run, on two atlases: a
// pattern with no blank texel, and the real font (data/font.bmp), where
// most of a letter's quad is blank and the blank-skipping shows (pixels
// and whole spans that read only blank texels).
//
// The real font is read from data/ under the working directory (run from
// the repository root), or else from two folders above this executable
// (build/bin inside the repository).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/simd.h"
#include "base/data.h"
#include "base/screen.h"
#include "background/tables.h"
#include "raster/filler.h"
#include "text/font.h"

namespace {

std::vector<uint32_t> frame(320 * 240);
std::vector<uint32_t> atlas(256 * 256);
std::vector<uint32_t> flat(256 * 256, 0x007F7F7Fu);
uint32_t *font_atlas = nullptr; // the real font once loaded, else null

const char PAGE_LINE[] = "1. Somebody Else - A Module Title ..  97";
const char WORD[] = "QUORVANTA!";
constexpr int TURN_STEPS = 64;

// No texel blank, none alike along a row.
void fill_atlas_pattern() {
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++)
            atlas[y * 256 + x] = uint32_t(((x ^ y) * 5) & 0x7F) * 0x010101u;
}

void prepare() {
    static bool done = false;
    if (done) return;
    done = true;
    frame_buffer = frame.data();
    fill_atlas_pattern();
    font_texture = atlas.data();
    build_sine_tables();
    build_filter_weights();
    build_atlas_coverage();
    for (int i = 0; i < 128; i++) {
        glyph_u[i] = float(i & 15) * 16.0f;
        glyph_v[i] = float(i >> 4) * 32.0f;
    }
}

// load_font from the working directory, else from the repository that
// holds this executable (build/bin/..), returning to where it started.
bool load_real_font() {
    static bool tried = false;
    if (tried) return font_atlas != nullptr;
    tried = true;
    if (load_font()) {
        font_atlas = font_texture;
        return true;
    }
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return false;
    std::string root(exe, size_t(n));
    for (int up = 0; up < 3; up++) root = root.substr(0, root.rfind('/'));
    data_use_root((root + "/data").c_str());
    if (load_font()) font_atlas = font_texture;
    data_use_root(nullptr);
    return font_atlas != nullptr;
}

constexpr Colour TOP{0.8f, 0.8f, 0.0f}, BOTTOM{0.8f, 0.0f, 0.0f};

void draw_line(Colour top, Colour bottom) {
    for (int i = 0; i < 40; i++)
        draw_glyph(PAGE_LINE[i], 4.0f + 8.0f * i, 120.0f, 0.5f, 0.5f, 0, top, bottom, 1.0f);
}

void draw_word(int turn, Colour top, Colour bottom) {
    for (int i = 0; i < 10; i++)
        draw_glyph(WORD[i], 52.0f + 24.0f * i, 120.0f, 1.5f, 1.5f, turn * 32 + i * 40, top, bottom,
                   1.0f);
}

// Pixels the filler touches for one drawing: with a flat atlas and a
// colour that adds exactly 1, each pixel ends up holding its draw count.
template <class Draw> long count_pixels(Draw draw) {
    uint32_t *const atlas_in_use = font_texture;
    font_texture = flat.data();
    build_atlas_coverage();
    std::fill(frame.begin(), frame.end(), 0u);
    const float one = 200.0f / 32512.0f;
    draw(Colour{one, one, one}, Colour{one, one, one});
    long n = 0;
    for (uint32_t p : frame) n += p & 0xFF;
    font_texture = atlas_in_use;
    build_atlas_coverage();
    return n;
}

// Arguments: (SIMD on, real font). False when the run cannot go ahead.
bool set_up_run(benchmark::State &state) {
    prepare();
    const bool simd = state.range(0) != 0;
    if (simd && !simd_available()) {
        state.SkipWithError("no SIMD path");
        return false;
    }
    if (state.range(1) != 0) {
        if (!load_real_font()) {
            state.SkipWithError("data/font.bmp not found: run from the repository root");
            return false;
        }
        font_texture = font_atlas;
    } else {
        font_texture = atlas.data();
    }
    build_atlas_coverage();
    simd_use(simd);
    state.SetLabel(std::string(simd ? "sse2" : "plain") + (state.range(1) ? " font" : " pattern"));
    return true;
}

void BM_PageLine(benchmark::State &state) {
    if (!set_up_run(state)) return;
    const long per_line = count_pixels(draw_line);
    long pixels = 0;
    for (auto _ : state) {
        draw_line(TOP, BOTTOM);
        benchmark::ClobberMemory();
        pixels += per_line;
    }
    state.counters["pixels/s"] = benchmark::Counter(double(pixels), benchmark::Counter::kIsRate);
    state.counters["pixels/line"] = double(per_line);
    simd_use(true);
}
BENCHMARK(BM_PageLine)->ArgsProduct({{1, 0}, {0, 1}});

void BM_TurnedWord(benchmark::State &state) {
    if (!set_up_run(state)) return;
    long per_turn[TURN_STEPS];
    for (int t = 0; t < TURN_STEPS; t++)
        per_turn[t] = count_pixels([t](Colour a, Colour b) { draw_word(t, a, b); });
    long pixels = 0;
    int t = 0;
    for (auto _ : state) {
        draw_word(t, TOP, BOTTOM);
        benchmark::ClobberMemory();
        pixels += per_turn[t];
        t = (t + 1) % TURN_STEPS;
    }
    state.counters["pixels/s"] = benchmark::Counter(double(pixels), benchmark::Counter::kIsRate);
    simd_use(true);
}
BENCHMARK(BM_TurnedWord)->ArgsProduct({{1, 0}, {0, 1}});

} // namespace
