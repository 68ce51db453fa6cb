// Letters through the whole rasteriser (draw_glyph -> draw_polygon ->
// fill_triangle): filtered, shaded and blended pixels per second, the SSE2
// span loop beside its plain twin in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "app/startup.h"
#include "background/tables.h"
#include "raster/filler.h"
#include "text/font.h"

namespace {

std::vector<uint32_t> frame(320 * 240);
std::vector<uint32_t> atlas(256 * 256);

const char PAGE_LINE[] = "1. Somebody Else - A Module Title ..  97";
const char WORD[] = "QUORVANTA!";
constexpr int TURN_STEPS = 64;

void prepare() {
    static bool done = false;
    if (done) return;
    done = true;
    frame_buffer = frame.data();
    font_texture = atlas.data();
    build_sine_tables();
    build_filter_weights();
    for (int i = 0; i < 128; i++) {
        glyph_u[i] = float(i & 15) * 16.0f;
        glyph_v[i] = float(i >> 4) * 32.0f;
    }
}

void fill_atlas_pattern() {
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++)
            atlas[y * 256 + x] = uint32_t(((x ^ y) * 5) & 0x7F) * 0x010101u;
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
    std::fill(atlas.begin(), atlas.end(), 0x007F7F7Fu);
    std::fill(frame.begin(), frame.end(), 0u);
    const float one = 200.0f / 32512.0f;
    draw(Colour{one, one, one}, Colour{one, one, one});
    long n = 0;
    for (uint32_t p : frame) n += p & 0xFF;
    fill_atlas_pattern();
    return n;
}

void BM_PageLine(benchmark::State &state) {
    prepare();
    const bool simd = state.range(0) != 0;
    if (simd && !filler_simd_available()) {
        state.SkipWithError("no SIMD path");
        return;
    }
    filler_use_simd(simd);
    const long per_line = count_pixels(draw_line);
    long pixels = 0;
    for (auto _ : state) {
        draw_line(TOP, BOTTOM);
        benchmark::ClobberMemory();
        pixels += per_line;
    }
    state.counters["pixels/s"] = benchmark::Counter(double(pixels), benchmark::Counter::kIsRate);
    state.counters["pixels/line"] = double(per_line);
    state.SetLabel(simd ? "sse2" : "plain");
    filler_use_simd(true);
}
BENCHMARK(BM_PageLine)->Arg(1)->Arg(0);

void BM_TurnedWord(benchmark::State &state) {
    prepare();
    const bool simd = state.range(0) != 0;
    if (simd && !filler_simd_available()) {
        state.SkipWithError("no SIMD path");
        return;
    }
    filler_use_simd(simd);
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
    state.SetLabel(simd ? "sse2" : "plain");
    filler_use_simd(true);
}
BENCHMARK(BM_TurnedWord)->Arg(1)->Arg(0);

} // namespace
