// The SDL2 display layer's present rate against the refresh it paces to,
// in whatever X server DISPLAY names (bench/capture_speed.sh starts one).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "app/display.h"
#include "platform/sdl/sdl_platform.h"

namespace {

void BM_Present(benchmark::State &state) {
    const char *x = getenv("DISPLAY");
    if (!x || !*x) {
        state.SkipWithError("no X display");
        return;
    }
    display_use(&sdl_display_layer);
    if (!display_open("pacing", 320, 240)) {
        state.SkipWithError("the display did not open");
        display_close();
        return;
    }
    SDL_DisplayMode mode{};
    int refresh = 60;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0)
        refresh = mode.refresh_rate;
    std::vector<uint32_t> pixels(320 * 240, 0x00336699);
    for (int i = 0; i < 20; ++i) display_present(pixels.data()); // the layer settles its pacing
    for (auto _ : state) display_present(pixels.data());
    display_close();
    display_use(nullptr);
    state.counters["presents_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["refresh_hz"] = refresh;
}
BENCHMARK(BM_Present)->UseRealTime()->Iterations(120)->Unit(benchmark::kMillisecond);

} // namespace
