// Three 128 x 128 backgrounds. The program reads them with rows as
// distance differences and columns as direction differences, both modulo
// 128, so every image tiles: each part below is periodic over 128 texels
// in both directions (whole-period waves, value noise on a wrapping
// lattice). Colours stay dark so that letters added on top keep their
// contrast.
#include "assets.h"

#include <cmath>

namespace {

constexpr int N = BG_SIZE;

// Value noise on an n x n lattice that wraps around the image.
struct Noise {
    int n;
    std::vector<double> lattice;
};

Noise make_noise(int n, Rng &rng) {
    Noise noise{n, std::vector<double>((size_t)n * n)};
    for (double &v : noise.lattice) v = rng.bipolar();
    return noise;
}

double smooth(double f) {
    return f * f * (3.0 - 2.0 * f);
}

double sample(const Noise &noise, double u, double v) {
    const double scale = (double)noise.n / N;
    const double x = u * scale, y = v * scale;
    const int ix = (int)x, iy = (int)y; // u, v >= 0
    const double fx = smooth(x - ix), fy = smooth(y - iy);
    auto at = [&](int i, int j) {
        return noise.lattice[(size_t)(j % noise.n) * noise.n + (i % noise.n)];
    };
    const double top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * fx;
    const double bot = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * fx;
    return top + (bot - top) * fy;
}

struct Rgb {
    double r, g, b;
};

struct Mood {
    uint32_t seed;
    Rgb stops[4];       // colour ramp from shadow to highlight
    int wave_u, wave_v; // direction of the broad bands, whole periods
    int ripple_u, ripple_v;
    double warp;  // how far the noise bends the bands
    double gamma; // > 1 keeps most of the picture in the shadows
};

const Mood MOODS[3] = {
    // Deep sea: ink blue to cold cyan.
    {0x1234567u, {{3, 6, 22}, {8, 36, 78}, {18, 104, 138}, {130, 210, 230}}, 2, 1, 9, 7, 0.55, 1.6},
    // Dusk: plum to rose and a warm glow.
    {0x89abcdeu, {{14, 3, 20}, {62, 12, 72}, {146, 34, 92}, {236, 132, 96}}, 1, 3, 6, 11, 0.7, 1.7},
    // Forest: moss to amber light.
    {0x2468aceu, {{2, 12, 6}, {12, 58, 30}, {70, 112, 34}, {226, 186, 70}}, 3, -2, 12, 5, 0.6, 1.5},
};

// Each mood's brightness once the moods are evened out: the deep sea and
// the forest stand behind the pages, and at these levels every page of the
// shipped show reads at 4.5:1 or better over them, as resultro-capture
// --sheet measures it on the frames.
const double LEVELS[3] = {0.6, 1.0, 0.6};

Rgb ramp(const Rgb *stops, double s) {
    if (s < 0) s = 0;
    if (s > 1) s = 1;
    const double x = s * 3.0;
    int i = (int)x;
    if (i > 2) i = 2;
    const double f = x - i;
    const Rgb a = stops[i], b = stops[i + 1];
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

// Shifts the picture cyclically so that the wrap falls between the two
// neighbouring columns (rows) that differ least: the image is periodic
// anyway, so this only picks where the edge of the file lies.
void roll_to_calmest(std::vector<Rgb> &img) {
    auto diff = [](const Rgb &a, const Rgb &b) {
        return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
    };
    int best_x = 0, best_y = 0;
    double best_dx = 1e300, best_dy = 1e300;
    for (int k = 0; k < N; ++k) {
        double dx = 0, dy = 0;
        for (int j = 0; j < N; ++j) {
            dx += diff(img[(size_t)j * N + k], img[(size_t)j * N + (k + 1) % N]);
            dy += diff(img[(size_t)k * N + j], img[(size_t)((k + 1) % N) * N + j]);
        }
        if (dx < best_dx) best_dx = dx, best_x = k;
        if (dy < best_dy) best_dy = dy, best_y = k;
    }
    std::vector<Rgb> out(img.size());
    for (int v = 0; v < N; ++v)
        for (int u = 0; u < N; ++u)
            out[(size_t)v * N + u] = img[(size_t)((v + best_y + 1) % N) * N + (u + best_x + 1) % N];
    img.swap(out);
}

} // namespace

std::vector<uint32_t> make_background(int index) {
    const Mood &m = MOODS[index];
    Rng rng{m.seed};
    const Noise coarse = make_noise(4, rng);
    const Noise mid = make_noise(8, rng);
    const Noise fine = make_noise(16, rng);
    const Noise grain = make_noise(32, rng);
    const Noise tint = make_noise(4, rng);

    std::vector<Rgb> img((size_t)N * N);
    for (int v = 0; v < N; ++v) {
        for (int u = 0; u < N; ++u) {
            const double fbm = 0.5 * sample(coarse, u, v) + 0.28 * sample(mid, u, v) +
                               0.15 * sample(fine, u, v) + 0.07 * sample(grain, u, v);
            // Broad bands bent by the noise: marbling at the largest scale.
            const double band = sin_turns((double)(m.wave_u * u + m.wave_v * v) / N + m.warp * fbm);
            // Fine ripples crossing them.
            const double ripple = sin_turns((double)(m.ripple_u * u) / N + 0.3 * fbm) *
                                  sin_turns((double)(m.ripple_v * v) / N + 0.2 * fbm);
            double s = 0.5 + 0.32 * band + 0.22 * fbm + 0.12 * ripple;
            if (s < 0) s = 0;
            if (s > 1) s = 1;
            // Gamma by repeated products keeps libm out: s^gamma ~ s^a * s^f.
            double shaped = s;
            double g = m.gamma - 1.0;
            while (g >= 1.0) shaped *= s, g -= 1.0;
            shaped *= 1.0 - g + g * s; // linear blend for the fractional part
            Rgb c = ramp(m.stops, shaped);
            // A slow tint drift so the shadows are not one flat colour.
            const double t = 0.85 + 0.15 * sample(tint, u, v);
            img[(size_t)v * N + u] = {c.r * t, c.g * t, c.b * t};
        }
    }
    roll_to_calmest(img);

    // Even the moods out at one peak channel mean, then give each its level.
    double sum[3] = {0, 0, 0};
    for (const Rgb &c : img) sum[0] += c.r, sum[1] += c.g, sum[2] += c.b;
    double peak = sum[0];
    if (sum[1] > peak) peak = sum[1];
    if (sum[2] > peak) peak = sum[2];
    const double target = 80.0 * N * N;
    const double gain = (peak > target ? target / peak : 1.0) * LEVELS[index];

    std::vector<uint32_t> pixels((size_t)N * N);
    for (size_t i = 0; i < img.size(); ++i) {
        auto q = [gain](double x) {
            int v = (int)(x * gain + 0.5);
            return (uint32_t)(v < 0 ? 0 : v > 255 ? 255 : v);
        };
        pixels[i] = q(img[i].r) << 16 | q(img[i].g) << 8 | q(img[i].b);
    }
    return pixels;
}
