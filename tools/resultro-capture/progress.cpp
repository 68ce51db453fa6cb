// The capture tool's progress bar on stderr.
#include "progress.h"

#include <chrono>
#include <cstdio>

namespace {

using steady = std::chrono::steady_clock;

bool shown = false;
int64_t total_frames = 0;
steady::time_point started;
steady::time_point next_draw;

void draw(int64_t done, steady::time_point now) {
    double elapsed = std::chrono::duration<double>(now - started).count();
    double rate = elapsed > 0 ? done / elapsed : 0;
    int64_t total = total_frames > done ? total_frames : done;
    constexpr int WIDTH = 24;
    int filled = total > 0 ? static_cast<int>(done * WIDTH / total) : WIDTH;
    char bar[WIDTH + 1];
    for (int i = 0; i < WIDTH; ++i) bar[i] = i < filled ? '#' : '-';
    bar[WIDTH] = 0;
    char left[32] = "--:--";
    if (rate > 0) {
        long seconds = static_cast<long>((total - done) / rate + 0.5);
        snprintf(left, sizeof left, "%ld:%02ld", seconds / 60, seconds % 60);
    }
    fprintf(stderr, "\r[%s] %lld/%lld frames  %.0f fps  %s left ", bar,
            static_cast<long long>(done), static_cast<long long>(total), rate, left);
    fflush(stderr);
}

} // namespace

void progress_start(int64_t total, bool enabled) {
    shown = enabled;
    total_frames = total;
    started = steady::now();
    next_draw = started;
}

void progress_tick(int64_t done) {
    if (!shown) return;
    steady::time_point now = steady::now();
    if (now < next_draw) return;
    next_draw = now + std::chrono::milliseconds(100);
    draw(done, now);
}

void progress_end(int64_t done) {
    if (!shown) return;
    total_frames = done;
    draw(done, steady::now());
    fputc('\n', stderr);
    shown = false;
}
