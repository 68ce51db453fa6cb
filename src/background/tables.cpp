// The sine and polar lookup tables, built once at start-up.
#include "background/tables.h"

#include <cmath>

#include "background/trig.h"

float sine_table[2048];
int32_t sine_fixed[2048];
int32_t *polar_table = nullptr;
int32_t polar_row_offset[POLAR_SIZE];

namespace {

constexpr double PI = 3.141592653589793;
constexpr int HALF = POLAR_SIZE / 2;

// Arctangent term of one cell, before the shift: atan2 scaled to 1024 per
// half turn, truncated toward zero.
int32_t direction_raw(int dy, int dx) {
    return static_cast<int32_t>(trig_atan2(static_cast<double>(dy), static_cast<double>(dx)) *
                                1024.0 * (1.0 / PI));
}

int32_t polar_word(int dy, int dx, int32_t raw) {
    if (dx == 0 && dy == 0) return 0;
    int32_t d = static_cast<int32_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    return d * 65536 + (raw >> 2);
}

} // namespace

void build_sine_tables() {
    for (int i = 0; i < 2048; ++i) {
        double x = i * PI * 0.0009765625;
        sine_table[i] = static_cast<float>(trig_sin(x));
        // From the stored float, so the fixed table is exactly antisymmetric.
        sine_fixed[i] = static_cast<int32_t>(static_cast<double>(sine_table[i]) * 65536.0);
    }
}

void build_polar_table() {
    for (int r = 0; r < POLAR_SIZE; ++r) polar_row_offset[r] = r * POLAR_SIZE;

    // atan2 is odd in its first argument, so row dy > 0 is row -dy with the
    // direction negated: only rows -480 ... 0 need the arctangent.
    for (int dy = -HALF; dy <= 0; ++dy) {
        int32_t *row = polar_table + (dy + HALF) * POLAR_SIZE;
        int32_t *mirror = polar_table + (HALF - dy) * POLAR_SIZE;
        for (int dx = -HALF; dx < HALF; ++dx) {
            int32_t raw = direction_raw(dy, dx);
            row[dx + HALF] = polar_word(dy, dx, raw);
            if (dy < 0 && -dy < HALF) mirror[dx + HALF] = polar_word(-dy, dx, -raw);
        }
    }
}
