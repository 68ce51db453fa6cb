// How late the pacing sleep wakes after a frame's deadline (the goal: well
// inside a millisecond), and that the wait costs no processor time.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/sdl/sleep_precise.h"

namespace {

void PacedSleepToTheNextRefresh(benchmark::State &state) {
    const int64_t period = 1000000000 / 60;
    int64_t worst = 0, total = 0, count = 0;
    int64_t deadline = precise_now_ns();
    for (auto _ : state) {
        deadline += period;
        precise_sleep_until(deadline);
        const int64_t late = precise_now_ns() - deadline;
        total += late;
        if (late > worst) worst = late;
        ++count;
    }
    state.counters["late_mean_us"] = count ? static_cast<double>(total) / count / 1000 : 0;
    state.counters["late_worst_us"] = static_cast<double>(worst) / 1000;
}
// Two seconds of frames; the processor time per frame is the wait's cost.
BENCHMARK(PacedSleepToTheNextRefresh)->Iterations(120)->Unit(benchmark::kMillisecond);

} // namespace
