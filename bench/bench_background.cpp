// The background's per-frame costs beside plain copies of the same bytes,
// and the start-up cost of the polar table.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "app/frame.h"
#include "base/screen.h"
#include "base/simd.h"
#include "background/background.h"
#include "background/tables.h"

namespace {

constexpr size_t FRAME_BYTES = size_t{SCREEN_WIDTH} * SCREEN_HEIGHT * 4;

void fill_random(uint32_t *p, size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    for (size_t k = 0; k < n; ++k) p[k] = rng();
}

// Tables and texture as init_background leaves them, without data files.
void set_up_background() {
    static bool done = false;
    if (done) return;
    done = true;
    build_sine_tables();
    polar_table = static_cast<int32_t *>(malloc(sizeof(int32_t) * POLAR_SIZE * POLAR_SIZE));
    build_polar_table();
    build_window_words();
    bg_texture = static_cast<uint32_t *>(malloc(BG_PIXELS * 4));
    fill_random(bg_texture, BG_PIXELS, 1);
    frame_buffer = static_cast<uint32_t *>(malloc(FRAME_BYTES));
    morph_frames_left = 0;
}

// Page-aligned copies: with source and destination a few bytes apart
// modulo 4096 (two malloc'd blocks of this size), glibc's copy on some
// x86-64 parts runs an order of magnitude slower, which is no baseline.
void memcpy_bench(benchmark::State &state, size_t bytes) {
    uint32_t *src = static_cast<uint32_t *>(aligned_alloc(4096, bytes));
    uint32_t *dst = static_cast<uint32_t *>(aligned_alloc(4096, bytes));
    fill_random(src, bytes / 4, 2);
    memset(dst, 0, bytes);
    for (auto _ : state) {
        memcpy(dst, src, bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    free(src);
    free(dst);
}

void BM_MemcpyFrame(benchmark::State &state) {
    memcpy_bench(state, FRAME_BYTES);
}
BENCHMARK(BM_MemcpyFrame);

void BM_RenderBackground(benchmark::State &state) {
    set_up_background();
    int32_t t = 1000;
    for (auto _ : state) {
        now_ms = t;
        t += 17; // a new pair of windows every frame
        render_background();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FRAME_BYTES));
}
BENCHMARK(BM_RenderBackground);

// The pattern alone, SSE2 beside the plain twin.
template <bool Simd> void BM_DrawPattern(benchmark::State &state) {
    set_up_background();
    simd_use(Simd);
    int32_t t = 1000;
    for (auto _ : state) {
        draw_pattern(t);
        t += 17;
        benchmark::ClobberMemory();
    }
    simd_use(true);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FRAME_BYTES));
}
BENCHMARK(BM_DrawPattern<true>)->Name("BM_DrawPatternSimd");
BENCHMARK(BM_DrawPattern<false>)->Name("BM_DrawPatternPlain");

// What bounds the pattern: the same bytes touched without the texel
// lookup. Two 320 x 240 windows of 16-bit words, read from a table shaped
// as the derived one (576 x 368 words), the one subtraction per pixel, and
// the frame written. Set beside BM_DrawPatternSimd: a kernel near this is
// bound by memory; one well above it, by the per-pixel lookup.
void BM_PatternBytesAlone(benchmark::State &state) {
    constexpr int COLS = 576, ROWS = 368;
    std::vector<uint16_t> words(size_t{COLS} * ROWS);
    for (size_t k = 0; k < words.size(); ++k)
        words[k] = static_cast<uint16_t>(k * 2654435761u >> 16);
    std::vector<uint32_t> frame(size_t{SCREEN_WIDTH} * SCREEN_HEIGHT);
    int t = 0;
    for (auto _ : state) {
        const uint16_t *p1 = words.data() + (t % 128) * COLS + (t * 3) % 256;
        const uint16_t *p2 = words.data() + ((t * 5) % 128) * COLS + (t * 7) % 256;
        uint32_t *out = frame.data();
        for (int y = 0; y < SCREEN_HEIGHT; ++y, p1 += COLS, p2 += COLS, out += SCREEN_WIDTH)
            for (int x = 0; x < SCREEN_WIDTH; ++x) out[x] = static_cast<uint16_t>(p1[x] - p2[x]);
        ++t;
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FRAME_BYTES));
}
BENCHMARK(BM_PatternBytesAlone);

void BM_Memcpy64K(benchmark::State &state) {
    memcpy_bench(state, BG_PIXELS * 4);
}
BENCHMARK(BM_Memcpy64K);

template <bool Simd> void BM_MorphStep(benchmark::State &state) {
    uint32_t *texture = static_cast<uint32_t *>(aligned_alloc(4096, BG_PIXELS * 4));
    uint32_t *target = static_cast<uint32_t *>(aligned_alloc(4096, BG_PIXELS * 4));
    fill_random(texture, BG_PIXELS, 4);
    fill_random(target, BG_PIXELS, 5);
    simd_use(Simd);
    for (auto _ : state) {
        morph_step(texture, target);
        benchmark::ClobberMemory();
    }
    simd_use(true);
    state.SetBytesProcessed(int64_t(state.iterations()) * BG_PIXELS * 4);
    free(texture);
    free(target);
}
BENCHMARK(BM_MorphStep<true>)->Name("BM_MorphStepSimd");
BENCHMARK(BM_MorphStep<false>)->Name("BM_MorphStepPlain");

void BM_BuildPolarTable(benchmark::State &state) {
    set_up_background();
    for (auto _ : state) {
        build_polar_table();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BuildPolarTable)->Unit(benchmark::kMillisecond);

} // namespace
