// Whole frames at the busiest moment of the presentation, and start-up up
// to the first frame, beside a copy of the frame buffer as the floor.
//
// The busiest moment is reached by running the real script against a
// virtual clock until the first page stands complete (in the shipped show
// under its heading and the objects of "25", the ring and "the Reelvanta":
// 11 objects); the text table, the clock and the background are then kept
// and replayed. Any show reaches its own first page.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <mikmod.h>

#include "base/simd.h"
#include "base/data.h"
#include "base/clock.h"
#include "app/display.h"
#include "app/frame.h"
#include "app/music.h"
#include "app/script.h"
#include "app/startup.h"
#include "background/background.h"
#include "background/tables.h"
#include "raster/filler.h"
#include "text/font.h"
#include "text/texts.h"
#include "virtual_screen.h"

namespace {

constexpr size_t FRAME_BYTES = size_t{SCREEN_WIDTH} * SCREEN_HEIGHT * 4;
// Frames replayed at successive times; every object stays alive and fully
// entered across them.
constexpr int REPLAY_FRAMES = 128;
constexpr int32_t REPLAY_STEP_MS = 17;

// The repository root: data/ is there. Source paths are absolute in our
// builds; the environment can override.
std::string source_dir() {
    if (const char *env = getenv("RESULTRO_SOURCE_DIR")) return env;
    std::string here = __FILE__;
    for (int up = 0; up < 2; up++) {
        const size_t slash = here.find_last_of('/');
        here = slash == std::string::npos ? "." : here.substr(0, slash);
    }
    return here;
}

// Runs fn reading the repository's data/.
template <class Fn> auto in_source_dir(Fn fn) {
    data_use_root((source_dir() + "/data").c_str());
    auto result = fn();
    data_use_root(nullptr);
    return result;
}

uint32_t *page_aligned(size_t bytes) {
    void *p = aligned_alloc(4096, (bytes + 4095) & ~size_t{4095});
    if (!p) abort();
    memset(p, 0, bytes);
    return static_cast<uint32_t *>(p);
}

// --- reaching the busiest moment -------------------------------------

int32_t full_since = -1; // now_ms when a whole page was first on screen

// Objects showing a page line: their text lies in text_pages.
int page_lines_on_screen() {
    const char *end = text_pages + static_cast<size_t>(page_count) * PAGE_LINES * PAGE_LINE_SIZE;
    int lines = 0;
    for (int p = 0; p < text_count; p++)
        lines += text_objects[p].text >= text_pages && text_objects[p].text < end;
    return lines;
}

struct Reached {};

// Watches each frame until the moment is reached.
int stop_at_busiest(const uint32_t *) {
    if (page_lines_on_screen() == PAGE_LINES && full_since < 0) full_since = now_ms;
    // A second on: show_page has returned and its last line has entered.
    if (full_since >= 0 && now_ms >= full_since + 1000) throw Reached{};
    return 1;
}

struct Snapshot {
    TextObject objects[MAX_TEXT_OBJECTS];
    int32_t count;
    int32_t now;
    uint32_t *texture; // the background texture at that moment
    bool ok;
} busiest;

void reach_busiest() {
    static bool done = false;
    if (done) return;
    done = true;
    if (!in_source_dir(
            [] { return init_background(data_file_names + DATA_BACKGROUND_1) && load_font(); }))
        return;
    build_sine_tables();
    frame_buffer = page_aligned(FRAME_BYTES);
    virtual_screen::watcher = stop_at_busiest;
    clock_use(virtual_screen::virtual_clock);
    display_use(&virtual_screen::layer);
    try {
        run_credits();
        run_loop_pass();
    } catch (const Reached &) {
    }
    clock_use(nullptr);
    display_use(nullptr);
    virtual_screen::watcher = nullptr;
    memcpy(busiest.objects, text_objects, sizeof text_objects);
    busiest.count = text_count;
    busiest.now = now_ms;
    busiest.texture = page_aligned(BG_PIXELS * 4);
    memcpy(busiest.texture, bg_texture, BG_PIXELS * 4);
    // A morph under way is stopped on restoring, so any show's moment serves.
    busiest.ok = page_lines_on_screen() == PAGE_LINES;
}

// Puts the table and the texture back as they were at the busiest moment.
bool restore_busiest(benchmark::State &state) {
    reach_busiest();
    if (!busiest.ok) {
        state.SkipWithError("the script never had a whole page on screen");
        return false;
    }
    memcpy(text_objects, busiest.objects, sizeof text_objects);
    text_count = busiest.count;
    memcpy(bg_texture, busiest.texture, BG_PIXELS * 4);
    morph_frames_left = 0;
    return true;
}

int32_t replay_time(int64_t i) {
    return busiest.now + static_cast<int32_t>(i % REPLAY_FRAMES) * REPLAY_STEP_MS;
}

// --- the benchmarks --------------------------------------------------

// With --benchmark_repetitions: on a shared machine the fastest run is the
// steadiest figure.
double fastest(const std::vector<double> &v) {
    return *std::min_element(v.begin(), v.end());
}

void BM_MemcpyFrame(benchmark::State &state) {
    uint32_t *src = page_aligned(FRAME_BYTES);
    uint32_t *dst = page_aligned(FRAME_BYTES);
    for (size_t k = 0; k < FRAME_BYTES / 4; k++) src[k] = static_cast<uint32_t>(k * 2654435761u);
    for (auto _ : state) {
        memcpy(dst, src, FRAME_BYTES);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FRAME_BYTES));
    free(src);
    free(dst);
}
BENCHMARK(BM_MemcpyFrame)->ComputeStatistics("min", fastest);

// The letters alone: the busiest moment's objects (11 in the shipped show)
// over whatever the background left.
void BM_UpdateTexts(benchmark::State &state, bool simd) {
    if (!restore_busiest(state)) return;
    if (simd && !simd_available()) {
        state.SkipWithError("no SIMD span loop on this machine");
        return;
    }
    simd_use(simd);
    now_ms = busiest.now;
    render_background();
    // Every pass adds onto the same background, not onto the last letters.
    uint32_t *background = page_aligned(FRAME_BYTES);
    memcpy(background, frame_buffer, FRAME_BYTES);
    int64_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        memcpy(frame_buffer, background, FRAME_BYTES);
        state.ResumeTiming();
        now_ms = replay_time(i++);
        update_texts();
        benchmark::ClobberMemory();
    }
    free(background);
    if (text_count != busiest.count) state.SkipWithError("an object left during the replay");
    simd_use(true);
}
BENCHMARK_CAPTURE(BM_UpdateTexts, plain, false)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_UpdateTexts, simd, true)->ComputeStatistics("min", fastest);

// A frame as play_for draws it, less presenting and the music.
void BM_Frame(benchmark::State &state, bool simd, bool morphing) {
    if (!restore_busiest(state)) return;
    if (simd && !simd_available()) {
        state.SkipWithError("no SIMD span loop on this machine");
        return;
    }
    simd_use(simd);
    int64_t i = 0;
    for (auto _ : state) {
        if (morphing && morph_frames_left == 0) {
            // Keep a morph under way, alternating targets so the texture
            // keeps changing.
            select_background(static_cast<int>((i / 256) % 2) + 1);
        }
        now_ms = replay_time(i++);
        render_background();
        update_texts();
        benchmark::ClobberMemory();
    }
    if (text_count != busiest.count) state.SkipWithError("an object left during the replay");
    morph_frames_left = 0;
    simd_use(true);
}
BENCHMARK_CAPTURE(BM_Frame, idle_plain, false, false)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_Frame, idle_simd, true, false)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_Frame, morph_plain, false, true)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_Frame, morph_simd, true, true)->ComputeStatistics("min", fastest);

// The start-up benchmarks build everything themselves: drop what
// reach_busiest left.
void drop_busiest() {
    free_background();
    free(font_texture);
    font_texture = nullptr;
    free(frame_buffer);
    frame_buffer = nullptr;
    busiest.ok = false;
}

// Start-up's own work: polar table, texture and images, the font with its
// filter weights, the sine tables. No display, no music.
void BM_StartupCore(benchmark::State &state) {
    drop_busiest();
    for (auto _ : state) {
        const bool ok = in_source_dir(
            [] { return init_background(data_file_names + DATA_BACKGROUND_1) && load_font(); });
        build_sine_tables();
        benchmark::ClobberMemory();
        state.PauseTiming();
        free_background();
        free(font_texture);
        font_texture = nullptr;
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("init_background or load_font failed");
            break;
        }
    }
}
BENCHMARK(BM_StartupCore)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

// startup() as the program runs it, with a display layer that shows
// nothing and libmikmod on its no-sound driver (the module is loaded and
// started), then the first frame of an empty table.
void BM_StartupToFirstFrame(benchmark::State &state) {
    drop_busiest();
    display_use(&virtual_screen::layer);  // shows nothing
    setenv("SDL_AUDIODRIVER", "none", 1); // no sound device: drv_nos
    for (auto _ : state) {
        const int ok = in_source_dir([] { return startup(); });
        if (ok) play_for(0);
        benchmark::ClobberMemory();
        state.PauseTiming();
        shutdown();
        free(font_texture); // load_font never releases it
        font_texture = nullptr;
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("startup failed");
            break;
        }
    }
    unsetenv("SDL_AUDIODRIVER");
    display_use(nullptr);
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

} // namespace
