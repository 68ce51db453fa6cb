// The interference background: two centres looked up through the polar
// table, and the texture morph.
#include "background/background.h"

#include <cstdlib>
#include <cstring>

#include "background/tables.h"
#include "base/bmp.h"
#include "base/clock.h"
#include "base/data.h"
#include "base/screen.h"
#include "base/simd.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

uint32_t *bg_images[3] = {nullptr, nullptr, nullptr};
uint32_t *bg_texture = nullptr;
const uint32_t *morph_target = nullptr;
int32_t morph_frames_left = 0;

namespace {

constexpr int32_t MORPH_FRAMES = 256;

int32_t sine_at(int32_t angle) {
    return sine_fixed[angle & 2047];
}

// The part of polar_table the two windows ever reach: corners X in
// 192 ... 448 and Y in 296 ... 424, plus the screen.
constexpr int32_t WORDS_COL0 = 192;
constexpr int32_t WORDS_ROW0 = 296;
constexpr int32_t WORDS_COLS = 448 + SCREEN_WIDTH - WORDS_COL0;  // 576
constexpr int32_t WORDS_ROWS = 424 + SCREEN_HEIGHT - WORDS_ROW0; // 368

// Each word of that part cut to 16 bits: the low 7 bits of the distance
// half (w >> 16) in bits 8 ... 14 and the low 7 bits of the direction half
// in bits 0 ... 6. The texel row and column only need the two differences
// modulo 128, so this carries all a pixel uses in half the bytes.
uint16_t *window_words = nullptr;

uint16_t window_word(int32_t w) {
    return static_cast<uint16_t>(((w >> 16) & 127) << 8 | (w & 127));
}

// Texel index from the words of window 1 and window 2. Setting bit 7 of
// the first keeps the direction difference from borrowing out of the low
// byte: the low byte is then 128 + (a1 - a2), whose low 7 bits are the
// column, and bits 8 ... 14 hold the distance difference, the row.
inline uint32_t texel_index(uint32_t p1, uint32_t p2) {
    const uint32_t diff = (p1 | 0x80u) - p2;
    return (diff >> 1 & 127u << 7) | (diff & 127u);
}

void draw_row_plain(const uint16_t *p1, const uint16_t *p2, const uint32_t *tex, uint32_t *out) {
    for (int x = 0; x < SCREEN_WIDTH; ++x) out[x] = tex[texel_index(p1[x], p2[x])];
}

#if defined(__wasm_simd128__)
// As below, but with the indices made byte offsets in the vector (16383 * 4
// still fits 16 bits) and widened to 32-bit lanes, so that each texel is one
// lane extract and one load: WebAssembly has no scaled address, and a
// 16-bit extract the compiler turns into shuffles.
void draw_row_simd(const uint16_t *p1, const uint16_t *p2, const uint32_t *tex, uint32_t *out) {
    const v128_t guard = wasm_i16x8_splat(0x80);
    const v128_t column_bytes = wasm_i16x8_splat(127 << 2);
    const v128_t row_bytes = wasm_i16x8_splat(static_cast<int16_t>(127 << 9));
    const unsigned char *base = reinterpret_cast<const unsigned char *>(tex);
    auto texel = [base](int32_t offset) {
        uint32_t t;
        memcpy(&t, base + static_cast<uint32_t>(offset), sizeof t);
        return t;
    };
    // Pointers stepped, so that each store has a constant offset.
    for (const uint16_t *end = p1 + SCREEN_WIDTH; p1 != end; p1 += 8, p2 += 8, out += 8) {
        const v128_t diff =
            wasm_i16x8_sub(wasm_v128_or(wasm_v128_load(p1), guard), wasm_v128_load(p2));
        const v128_t at = wasm_v128_or(wasm_v128_and(wasm_i16x8_shl(diff, 1), row_bytes),
                                       wasm_v128_and(wasm_i16x8_shl(diff, 2), column_bytes));
        const v128_t lo = wasm_u32x4_extend_low_u16x8(at), hi = wasm_u32x4_extend_high_u16x8(at);
        out[0] = texel(wasm_i32x4_extract_lane(lo, 0));
        out[1] = texel(wasm_i32x4_extract_lane(lo, 1));
        out[2] = texel(wasm_i32x4_extract_lane(lo, 2));
        out[3] = texel(wasm_i32x4_extract_lane(lo, 3));
        out[4] = texel(wasm_i32x4_extract_lane(hi, 0));
        out[5] = texel(wasm_i32x4_extract_lane(hi, 1));
        out[6] = texel(wasm_i32x4_extract_lane(hi, 2));
        out[7] = texel(wasm_i32x4_extract_lane(hi, 3));
    }
}
#elif RESULTRO_SSE2
// Texel indices for eight pixels at a time, as texel_index does for one;
// the texel loads stay scalar, as SSE2 has no gather.
void draw_row_simd(const uint16_t *p1, const uint16_t *p2, const uint32_t *tex, uint32_t *out) {
    const __m128i guard = _mm_set1_epi16(0x80);
    const __m128i column_bits = _mm_set1_epi16(127);
    const __m128i row_bits = _mm_set1_epi16(127 << 7);
    for (int x = 0; x < SCREEN_WIDTH; x += 8) {
        const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p1 + x));
        const __m128i w2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p2 + x));
        const __m128i diff = _mm_sub_epi16(_mm_or_si128(w1, guard), w2);
        const __m128i idx = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(diff, 1), row_bits),
                                         _mm_and_si128(diff, column_bits));
        const uint64_t lo = static_cast<uint64_t>(_mm_cvtsi128_si64(idx));
        const uint64_t hi = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(idx, idx)));
        out[x] = tex[lo & 0xFFFF];
        out[x + 1] = tex[lo >> 16 & 0xFFFF];
        out[x + 2] = tex[lo >> 32 & 0xFFFF];
        out[x + 3] = tex[lo >> 48];
        out[x + 4] = tex[hi & 0xFFFF];
        out[x + 5] = tex[hi >> 16 & 0xFFFF];
        out[x + 6] = tex[hi >> 32 & 0xFFFF];
        out[x + 7] = tex[hi >> 48];
    }
}
#endif

template <void (*DrawRow)(const uint16_t *, const uint16_t *, const uint32_t *, uint32_t *)>
void draw_pattern(int32_t time_ms) {
    const BgWindows win = background_windows(time_ms);
    const uint16_t *p1 = window_words + (win.y1 - WORDS_ROW0) * WORDS_COLS + (win.x1 - WORDS_COL0);
    const uint16_t *p2 = window_words + (win.y2 - WORDS_ROW0) * WORDS_COLS + (win.x2 - WORDS_COL0);
    uint32_t *out = frame_buffer;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        DrawRow(p1, p2, bg_texture, out);
        p1 += WORDS_COLS;
        p2 += WORDS_COLS;
        out += SCREEN_WIDTH;
    }
}

} // namespace

int init_background(const char *const pictures[3]) {
    polar_table =
        static_cast<int32_t *>(malloc(sizeof(int32_t) * size_t{POLAR_SIZE} * size_t{POLAR_SIZE}));
    if (!polar_table) return 0;
    bg_texture = static_cast<uint32_t *>(calloc(BG_PIXELS, sizeof(uint32_t)));
    if (!bg_texture) return 0;
    build_polar_table();
    if (!build_window_words()) return 0;
    for (int i = 0; i < 3; ++i) {
        int32_t w = 0, h = 0;
        uint32_t *image = load_bmp(pictures[i], &w, &h);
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

int build_window_words() {
    if (!window_words)
        window_words = static_cast<uint16_t *>(
            malloc(sizeof(uint16_t) * size_t{WORDS_ROWS} * size_t{WORDS_COLS}));
    if (!window_words) return 0;
    uint16_t *to = window_words;
    for (int32_t r = WORDS_ROW0; r < WORDS_ROW0 + WORDS_ROWS; ++r) {
        const int32_t *from = polar_table + polar_row_offset[r] + WORDS_COL0;
        for (int32_t c = 0; c < WORDS_COLS; ++c) *to++ = window_word(from[c]);
    }
    return 1;
}

void draw_pattern(int32_t time_ms) {
#if RESULTRO_SSE2
    if (simd_in_use()) {
        draw_pattern<draw_row_simd>(time_ms);
        return;
    }
#endif
    draw_pattern<draw_row_plain>(time_ms);
}

void render_background(bool draw) {
    if (morph_frames_left > 0) {
        morph_step(bg_texture, morph_target);
        --morph_frames_left;
    }
    if (draw)
        draw_pattern(now_ms);
    else
        memset(frame_buffer, 0, SCREEN_WIDTH * SCREEN_HEIGHT * sizeof *frame_buffer);
}

namespace {

void morph_step_plain(uint32_t *texture, const uint32_t *target) {
    unsigned char *t = reinterpret_cast<unsigned char *>(texture);
    const unsigned char *g = reinterpret_cast<const unsigned char *>(target);
    for (int i = 0; i < BG_PIXELS * 4; ++i)
        t[i] = static_cast<unsigned char>(t[i] + (g[i] > t[i]) - (t[i] > g[i]));
}

#if RESULTRO_SSE2
// One step for 16 bytes. With m the larger byte of each pair, the compare
// masks are -1 where g >= t and where t >= g: subtracting the first and
// adding the second moves t by +1, -1, or (both set) not at all.
inline __m128i step16(__m128i t, __m128i g) {
    const __m128i m = _mm_max_epu8(t, g);
    const __m128i up = _mm_cmpeq_epi8(m, g);
    const __m128i down = _mm_cmpeq_epi8(m, t);
    return _mm_add_epi8(_mm_sub_epi8(t, up), down);
}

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
#endif

} // namespace

void morph_step(uint32_t *texture, const uint32_t *target) {
#if RESULTRO_SSE2
    if (simd_in_use()) {
        morph_step_simd(texture, target);
        return;
    }
#endif
    morph_step_plain(texture, target);
}

void free_background() {
    free(polar_table);
    polar_table = nullptr;
    free(window_words);
    window_words = nullptr;
    free(bg_texture);
    bg_texture = nullptr;
    for (uint32_t *&image : bg_images) {
        free(image);
        image = nullptr;
    }
    morph_target = nullptr;
    morph_frames_left = 0;
}
