#include "background/background.h"

#include <cstdlib>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "app/frame.h"
#include "app/startup.h"
#include "background/bmp.h"
#include "background/tables.h"

uint32_t *bg_images[3] = {nullptr, nullptr, nullptr};
uint32_t *bg_texture = nullptr;
const uint32_t *morph_target = nullptr;
int32_t morph_frames_left = 0;

namespace {

constexpr int32_t MORPH_FRAMES = 256;
// Words skipped from the end of one window row to the start of the next.
constexpr int32_t WINDOW_ROW_SKIP = POLAR_SIZE - SCREEN_WIDTH;

const char *const BG_FILES[3] = {"sfondo1.bmp", "sfondo2.bmp", "sfondo3.bmp"};

int32_t sine_at(int32_t angle) {
    return sine_fixed[angle & 2047];
}

#if defined(__SSE2__) && defined(__x86_64__)
// Texel indices for four pixels at a time, as texel_index below does for
// one; the texel loads stay scalar, as SSE2 has no gather.
void render_row(const int32_t *p1, const int32_t *p2, const uint32_t *tex, uint32_t *out) {
    const __m128i low7 = _mm_set1_epi32(127);
    const __m128i row_bits = _mm_set1_epi32(127 << 7);
    for (int x = 0; x < SCREEN_WIDTH; x += 4) {
        const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p1 + x));
        const __m128i w2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p2 + x));
        const __m128i dv = _mm_sub_epi32(_mm_srai_epi32(w1, 16), _mm_srai_epi32(w2, 16));
        const __m128i du = _mm_sub_epi32(w1, w2);
        const __m128i idx =
            _mm_or_si128(_mm_and_si128(_mm_slli_epi32(dv, 7), row_bits), _mm_and_si128(du, low7));
        const uint64_t lo = static_cast<uint64_t>(_mm_cvtsi128_si64(idx));
        const uint64_t hi = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(idx, idx)));
        out[x] = tex[static_cast<uint32_t>(lo)];
        out[x + 1] = tex[lo >> 32];
        out[x + 2] = tex[static_cast<uint32_t>(hi)];
        out[x + 3] = tex[hi >> 32];
    }
}
#else
// Texel index of one pixel: row from the distance difference, column from
// the direction difference. The low 7 bits of w1 - w2 are those of the
// lower-half difference, since 65536 is a multiple of 128.
inline uint32_t texel_index(int32_t w1, int32_t w2) {
    const uint32_t v = static_cast<uint32_t>((w1 >> 16) - (w2 >> 16)) & 127;
    const uint32_t u = static_cast<uint32_t>(w1 - w2) & 127;
    return v << 7 | u;
}

void render_row(const int32_t *p1, const int32_t *p2, const uint32_t *tex, uint32_t *out) {
    for (int x = 0; x < SCREEN_WIDTH; ++x) out[x] = tex[texel_index(p1[x], p2[x])];
}
#endif

} // namespace

int init_background() {
    polar_table =
        static_cast<int32_t *>(malloc(sizeof(int32_t) * size_t{POLAR_SIZE} * size_t{POLAR_SIZE}));
    if (!polar_table) return 0;
    bg_texture = static_cast<uint32_t *>(calloc(BG_PIXELS, sizeof(uint32_t)));
    if (!bg_texture) return 0;
    build_polar_table();
    for (int i = 0; i < 3; ++i) {
        int32_t w = 0, h = 0;
        uint32_t *image = load_bmp(BG_FILES[i], &w, &h);
        if (!image) return 0;
        // The morph walks exactly BG_PIXELS texels of the image.
        if (w != BG_SIZE || h != BG_SIZE) {
            free(image);
            return 0;
        }
        bg_images[i] = image;
    }
    return 1;
}

void select_background(int index) {
    morph_target = bg_images[index];
    morph_frames_left = MORPH_FRAMES;
}

BgWindows background_windows(int32_t time_ms) {
    const int32_t t = time_ms >> 2;
    BgWindows w;
    w.x1 = 320 + (sine_at(t) >> 9);
    w.y1 = 360 + (sine_at(2 * t) >> 10);
    w.x2 = 320 + (sine_at(2 * t) >> 9);
    w.y2 = 360 + (sine_at(4 * t) >> 10);
    return w;
}

void render_background() {
    const BgWindows win = background_windows(now_ms);
    if (morph_frames_left > 0) {
        morph_step(bg_texture, morph_target);
        --morph_frames_left;
    }

    const int32_t *p1 = polar_table + polar_row_offset[win.y1] + win.x1;
    const int32_t *p2 = polar_table + polar_row_offset[win.y2] + win.x2;
    const uint32_t *tex = bg_texture;
    uint32_t *out = frame_buffer;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        render_row(p1, p2, tex, out);
        p1 += SCREEN_WIDTH + WINDOW_ROW_SKIP;
        p2 += SCREEN_WIDTH + WINDOW_ROW_SKIP;
        out += SCREEN_WIDTH;
    }
}

void morph_step_plain(uint32_t *texture, const uint32_t *target) {
    unsigned char *t = reinterpret_cast<unsigned char *>(texture);
    const unsigned char *g = reinterpret_cast<const unsigned char *>(target);
    for (int i = 0; i < BG_PIXELS * 4; ++i)
        t[i] = static_cast<unsigned char>(t[i] + (g[i] > t[i]) - (t[i] > g[i]));
}

#if defined(__SSE2__) && defined(__x86_64__)
namespace {

// One step for 16 bytes. With m the larger byte of each pair, the compare
// masks are -1 where g >= t and where t >= g: subtracting the first and
// adding the second moves t by +1, -1, or (both set) not at all.
inline __m128i step16(__m128i t, __m128i g) {
    const __m128i m = _mm_max_epu8(t, g);
    const __m128i up = _mm_cmpeq_epi8(m, g);
    const __m128i down = _mm_cmpeq_epi8(m, t);
    return _mm_add_epi8(_mm_sub_epi8(t, up), down);
}

} // namespace

void morph_step_simd(uint32_t *texture, const uint32_t *target) {
    __m128i *t = reinterpret_cast<__m128i *>(texture);
    const __m128i *g = reinterpret_cast<const __m128i *>(target);
    // Four groups per pass keeps the loop overhead off the vector units.
    for (int i = 0; i < BG_PIXELS / 4; i += 4) {
        const __m128i t0 = _mm_loadu_si128(t + i), t1 = _mm_loadu_si128(t + i + 1);
        const __m128i t2 = _mm_loadu_si128(t + i + 2), t3 = _mm_loadu_si128(t + i + 3);
        const __m128i g0 = _mm_loadu_si128(g + i), g1 = _mm_loadu_si128(g + i + 1);
        const __m128i g2 = _mm_loadu_si128(g + i + 2), g3 = _mm_loadu_si128(g + i + 3);
        _mm_storeu_si128(t + i, step16(t0, g0));
        _mm_storeu_si128(t + i + 1, step16(t1, g1));
        _mm_storeu_si128(t + i + 2, step16(t2, g2));
        _mm_storeu_si128(t + i + 3, step16(t3, g3));
    }
}
#else
void morph_step_simd(uint32_t *texture, const uint32_t *target) {
    morph_step_plain(texture, target);
}
#endif

void morph_step(uint32_t *texture, const uint32_t *target) {
    morph_step_simd(texture, target);
}

void free_background() {
    free(polar_table);
    polar_table = nullptr;
    free(bg_texture);
    bg_texture = nullptr;
    for (uint32_t *&image : bg_images) {
        free(image);
        image = nullptr;
    }
    morph_target = nullptr;
    morph_frames_left = 0;
}
