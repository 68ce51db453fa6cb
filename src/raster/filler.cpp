// The textured triangle filler: the set-up, one row walk, and two span
// kernels (SSE2 and plain integer) that give the same bytes.
#include "raster/filler.h"

#include "base/fixed.h"
#include "base/screen.h"
#include "base/simd.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

uint32_t *font_texture = nullptr;
Lanes filter_weights[512];

namespace {

constexpr double UV_ONE = 256.0;
constexpr double COLOUR_ONE = 32512.0;

// The low 16 bits of the truncated value form the lane.
uint16_t to_lane(double value) {
    return static_cast<uint16_t>(static_cast<uint32_t>(truncate_to_int(value)));
}

Lanes make_lanes(uint16_t a, uint16_t b, uint16_t c) {
    return Lanes{{a, b, c, 0}};
}

void add_lanes(Lanes &to, const Lanes &step) {
    for (int k = 0; k < 4; k++) to.lane[k] = static_cast<uint16_t>(to.lane[k] + step.lane[k]);
}

// The row walk's steps: for the SIMD kernel in WebAssembly one vector add,
// where the compiler would otherwise split the lanes out of a 64-bit word.
template <bool SIMD> void step_lanes(Lanes &to, const Lanes &step) {
#if defined(__wasm_simd128__)
    if (SIMD) {
        const v128_t sum =
            wasm_i16x8_add(wasm_v128_load64_zero(to.lane), wasm_v128_load64_zero(step.lane));
        wasm_v128_store64_lane(to.lane, sum, 0);
        return;
    }
#endif
    add_lanes(to, step);
}

// ---- blank spans ---------------------------------------------------------

// Both tables describe coverage_atlas, the atlas they were built for.
// ink_below[r][c]: inked texels in rows < r and columns < c.
int32_t ink_below[257][257];

// ink_columns[r]: bit c set when column c of texel row r or r + 1
// (wrapping), the two rows a pixel on row r filters, holds ink.
uint64_t ink_columns[256][4];

const uint32_t *coverage_atlas = nullptr;
bool skip_blank = true;

// Skipping is sound only against the atlas the tables describe.
bool may_skip() {
    return skip_blank && atlas_coverage_ready();
}

// True when every texel the span's pixels filter is blank, so the span adds
// nothing. Pixel i reads u0 + i su and v0 + i sv (16-bit, wrapping); when
// neither wraps over the span, the texels lie between the end points'
// texels and their +1 neighbours. Spans that wrap, or whose neighbour
// column or row wraps to 0, are never called blank. A span on one texel
// row (sv 0, as on upright letters) is looked up in that row's column
// bits, any other in the summed counts.
inline bool span_blank(unsigned u0, unsigned v0, int su, int sv, int count) {
    const int n = count - 1;
    const int ua = static_cast<int>(u0), ub = ua + n * su;
    if (static_cast<unsigned>(ub) > 0xFFFFu) return false;
    const int c0 = (ua < ub ? ua : ub) >> 8, c1 = ((ua < ub ? ub : ua) >> 8) + 1;
    if (c1 > 255) return false;
    if (sv == 0) {
        const uint64_t *bits = ink_columns[v0 >> 8];
        const int w0 = c0 >> 6, w1 = c1 >> 6;
        const uint64_t from = ~0ull << (c0 & 63), to = ~0ull >> (63 - (c1 & 63));
        if (w0 == w1) return (bits[w0] & from & to) == 0;
        if (w1 == w0 + 1) return ((bits[w0] & from) | (bits[w1] & to)) == 0;
    }
    const int va = static_cast<int>(v0), vb = va + n * sv;
    if (static_cast<unsigned>(vb) > 0xFFFFu) return false;
    const int r0 = (va < vb ? va : vb) >> 8, r1 = ((va < vb ? vb : va) >> 8) + 2;
    if (r1 > 256) return false;
    return ink_below[r1][c1 + 1] - ink_below[r0][c1 + 1] - ink_below[r1][c0] + ink_below[r0][c0] ==
           0;
}

// ---- plain integer span ----------------------------------------------

int16_t mulhi(int16_t a, int16_t b) {
    return static_cast<int16_t>((static_cast<int32_t>(a) * b) >> 16);
}

int16_t add16(int16_t a, int16_t b) {
    return static_cast<int16_t>(static_cast<uint16_t>(a) + static_cast<uint16_t>(b));
}

int16_t widen(uint32_t texel, int k) {
    return static_cast<int16_t>(static_cast<uint16_t>(((texel >> (8 * k)) & 255u) << 8));
}

// Everything the plain kernel needs that is fixed for the whole triangle.
struct PlainSteps {
    const uint32_t *tex;
    Lanes pixel_step_uv, pixel_step_rgb;
    int step;
};

void span_plain(uint32_t *row, int s, int count, Lanes uv, Lanes rgb, const PlainSteps &st) {
    const uint32_t *tex = st.tex;
    const int step = st.step;
    const Lanes &pixel_step_rgb = st.pixel_step_rgb;
    const uint16_t su = st.pixel_step_uv.lane[0], sv = st.pixel_step_uv.lane[1];
    for (; count > 0; count--, s += step) {
        const unsigned u = uv.lane[0], v = uv.lane[1];
        const unsigned fu = u & 255u, fv = v & 255u;
        const uint32_t *row0 = tex + (v & 0xFF00u);
        const uint32_t *row1 = tex + ((v + 256u) & 0xFF00u);
        const unsigned c0 = u >> 8, c1 = (c0 + 1u) & 255u;
        const uint32_t t00 = row0[c0], t10 = row0[c1], t01 = row1[c0], t11 = row1[c1];
        // Blank atlas adds nothing; most of a letter's quad is blank.
        if (((t00 | t10 | t01 | t11) & 0x00FFFFFFu) == 0) {
            uv.lane[0] = static_cast<uint16_t>(u + su);
            uv.lane[1] = static_cast<uint16_t>(v + sv);
            add_lanes(rgb, pixel_step_rgb);
            continue;
        }
        uint32_t pixel = row[s];
        uint32_t sum = pixel & 0xFF000000u;
        for (int k = 0; k < 3; k++) {
            const int16_t far_u = static_cast<int16_t>(filter_weights[fu].lane[k]);
            const int16_t near_u = static_cast<int16_t>(filter_weights[256 + fu].lane[k]);
            const int16_t far_v = static_cast<int16_t>(filter_weights[fv].lane[k]);
            const int16_t near_v = static_cast<int16_t>(filter_weights[256 + fv].lane[k]);
            const int16_t top = add16(mulhi(widen(t10, k), far_u), mulhi(widen(t00, k), near_u));
            const int16_t bottom = add16(mulhi(widen(t11, k), far_u), mulhi(widen(t01, k), near_u));
            const int16_t filtered = add16(mulhi(bottom, far_v), mulhi(top, near_v));
            const int16_t shaded = mulhi(filtered, static_cast<int16_t>(rgb.lane[k]));
            unsigned add = static_cast<uint16_t>(shaded) >> 4;
            if (add > 255u) add = 255u;
            unsigned byte = ((pixel >> (8 * k)) & 255u) + add;
            if (byte > 255u) byte = 255u;
            sum |= byte << (8 * k);
        }
        // The fourth lane carries weight and colour 0: the top byte stays.
        row[s] = sum;
        uv.lane[0] = static_cast<uint16_t>(u + su);
        uv.lane[1] = static_cast<uint16_t>(v + sv);
        add_lanes(rgb, pixel_step_rgb);
    }
}

// ---- SSE2 span -----------------------------------------------------------

#if RESULTRO_SSE2
#if defined(__GNUC__)
#define SPAN_INLINE inline __attribute__((always_inline))
#else
#define SPAN_INLINE inline
#endif

// (Near(f) | Far(f)) side by side, copied from filter_weights so one load
// gives both weights of a fraction.
alignas(16) uint16_t weight_pairs[256][8];

#if defined(__wasm_simd128__)
// The same pairs over 128: the fractions themselves (the weights are 128
// f), side by side in 16 bits and apart in 32 (Near(f), then Far(f)).
alignas(16) int16_t fraction_pairs[256][8];
alignas(16) int32_t fraction_wide[256][8];
#endif

void build_weight_pairs() {
    for (int f = 0; f < 256; f++)
        for (int k = 0; k < 4; k++) {
            weight_pairs[f][k] = filter_weights[256 + f].lane[k];
            weight_pairs[f][4 + k] = filter_weights[f].lane[k];
        }
#if defined(__wasm_simd128__)
    for (int f = 0; f < 256; f++)
        for (int k = 0; k < 8; k++) {
            fraction_pairs[f][k] = static_cast<int16_t>(weight_pairs[f][k] >> 7);
            fraction_wide[f][k] = weight_pairs[f][k] >> 7;
        }
#endif
}

SPAN_INLINE __m128i load_lanes(const Lanes &l) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(l.lane));
}

#if !defined(__wasm_simd128__)
SPAN_INLINE __m128i weights(unsigned fraction) {
    return _mm_load_si128(reinterpret_cast<const __m128i *>(weight_pairs[fraction]));
}
#endif

// Texels c0 and c0 + 1 (wrapping) of one atlas row, as they stand: (T0 | T1).
SPAN_INLINE __m128i texel_pair(const uint32_t *row, unsigned c0) {
    if (c0 != 255) return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + c0));
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(row[255])),
                              _mm_cvtsi32_si128(static_cast<int>(row[0])));
}

// The four texels one pixel filters: upper pair in the low half, lower pair
// in the high half.
SPAN_INLINE __m128i texel_quad(const uint32_t *tex, unsigned u, unsigned v) {
    const unsigned c0 = u >> 8;
    return _mm_unpacklo_epi64(texel_pair(tex + (v & 0xFF00u), c0),
                              texel_pair(tex + ((v + 256u) & 0xFF00u), c0));
}

// True when no colour byte of the texels is set: the pixel gains nothing.
// Most of a letter's quad is blank atlas, so this skips most pixels.
SPAN_INLINE bool blank(__m128i quad) {
#if defined(__wasm_simd128__)
    return !wasm_v128_any_true(
        wasm_v128_and(static_cast<v128_t>(quad), wasm_i32x4_splat(0x00FFFFFF)));
#else
    const __m128i colour = _mm_and_si128(quad, _mm_set1_epi32(0x00FFFFFF));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(colour, _mm_setzero_si128())) == 0xFFFF;
#endif
}

#if defined(__wasm_simd128__)
// WebAssembly has no 16-bit mulhi (emscripten's takes two widening
// multiplies and a shuffle), so the filter is worked out without one, to
// the same bytes. The first stage: with weight 128 f and texel byte b
// widened to b * 256, mulhi gives (int8(b) f) >> 1 exactly, in 16 bits.
// The later ones in 32-bit lanes, where the products fit: mulhi(r, 128 f)
// is (r f) >> 9 and mulhi(x, c) is (x c) >> 16. The pixel's filtered texel
// comes back as four 32-bit lanes, the sum of both rows.
SPAN_INLINE __m128i filter_texel(__m128i quad, unsigned u, unsigned v, __m128i) {
    const v128_t fu = wasm_v128_load(fraction_pairs[u & 255u]);
    const v128_t q = static_cast<v128_t>(quad);
    const v128_t mt = wasm_i16x8_shr(wasm_i16x8_mul(wasm_i16x8_extend_low_i8x16(q), fu), 1);
    const v128_t mb = wasm_i16x8_shr(wasm_i16x8_mul(wasm_i16x8_extend_high_i8x16(q), fu), 1);
    const v128_t rows =
        wasm_i16x8_add(wasm_i64x2_shuffle(mt, mb, 0, 2), wasm_i64x2_shuffle(mt, mb, 1, 3));
    const int32_t *fv = fraction_wide[v & 255u];
    const v128_t top = wasm_i32x4_mul(wasm_i32x4_extend_low_i16x8(rows), wasm_v128_load(fv));
    const v128_t bottom =
        wasm_i32x4_mul(wasm_i32x4_extend_high_i16x8(rows), wasm_v128_load(fv + 4));
    return static_cast<__m128i>(wasm_i32x4_add(wasm_i32x4_shr(top, 9), wasm_i32x4_shr(bottom, 9)));
}

// Shade two filtered texels (lo, hi: memory order) by the pair's colours,
// shift, clamp to bytes and add onto `dest` with saturation.
SPAN_INLINE __m128i shade_wide(__m128i lo, __m128i hi, __m128i rgb, __m128i dest) {
    const v128_t c = static_cast<v128_t>(rgb);
    const v128_t a = wasm_i32x4_mul(static_cast<v128_t>(lo), wasm_i32x4_extend_low_i16x8(c));
    const v128_t b = wasm_i32x4_mul(static_cast<v128_t>(hi), wasm_i32x4_extend_high_i16x8(c));
    const __m128i shaded = _mm_srli_epi16(
        static_cast<__m128i>(wasm_i16x8_narrow_i32x4(wasm_i32x4_shr(a, 16), wasm_i32x4_shr(b, 16))),
        4);
    return _mm_adds_epu8(dest, _mm_packus_epi16(shaded, shaded));
}

SPAN_INLINE __m128i add_pair(__m128i lo, __m128i hi, __m128i rgb, __m128i dest) {
    return shade_wide(lo, hi, rgb, dest);
}

SPAN_INLINE __m128i add_pixel(__m128i filtered, __m128i colour, __m128i dest) {
    return shade_wide(filtered, filtered, colour, dest);
}
#else
// Filtering up to the last sum: (mulhi(top, Near(fv)) | mulhi(bottom,
// Far(fv))); the two halves added give the filtered texel. Each byte is
// widened to byte * 256.
SPAN_INLINE __m128i filter_texel(__m128i quad, unsigned u, unsigned v, __m128i zero) {
    const __m128i upper = _mm_unpacklo_epi8(zero, quad);
    const __m128i lower = _mm_unpackhi_epi8(zero, quad);
    const __m128i wu = weights(u & 255u);
    const __m128i mt = _mm_mulhi_epi16(upper, wu); // (T00 Near | T10 Far)
    const __m128i mb = _mm_mulhi_epi16(lower, wu); // (T01 Near | T11 Far)
    const __m128i rows = _mm_add_epi16(_mm_unpacklo_epi64(mt, mb), _mm_unpackhi_epi64(mt, mb));
    return _mm_mulhi_epi16(rows, weights(v & 255u));
}

// Shade (one colour per 64-bit half), shift, clamp to bytes and add onto
// `dest` with saturation.
SPAN_INLINE __m128i shade_add(__m128i filtered, __m128i rgb, __m128i dest) {
    const __m128i shaded = _mm_srli_epi16(_mm_mulhi_epi16(filtered, rgb), 4);
    return _mm_adds_epu8(dest, _mm_packus_epi16(shaded, shaded));
}

// The pair's halves (lo, hi: memory order) summed and added onto `dest`.
SPAN_INLINE __m128i add_pair(__m128i lo, __m128i hi, __m128i rgb, __m128i dest) {
    const __m128i filtered = _mm_add_epi16(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
    return shade_add(filtered, rgb, dest);
}

SPAN_INLINE __m128i add_pixel(__m128i halves, __m128i colour, __m128i dest) {
    return shade_add(_mm_add_epi16(halves, _mm_srli_si128(halves, 8)), colour, dest);
}
#endif

// Everything a span needs that is fixed for the whole triangle.
struct SpanSteps {
    const uint32_t *tex;
    unsigned su, sv;
    __m128i rgb_step;   // one pixel's colour step, low half
    __m128i rgb_step_2; // two pixels' colour step in both halves
};

SpanSteps sse2_steps(const TriangleSetup &t);

// Two pixels per round. Memory order of the pair decides which pixel goes
// in which half: leftward spans put the later pixel first.
template <int STEP>
SPAN_INLINE void span_sse2(uint32_t *row, int s, int count, unsigned u, unsigned v, __m128i rgb,
                           const SpanSteps &st, __m128i zero) {
    const uint32_t *tex = st.tex;
    const unsigned su = st.su, sv = st.sv;
    const __m128i rgb_next = _mm_add_epi16(rgb, st.rgb_step);
    // Pair colours in memory order.
    __m128i rgb_pair =
        STEP > 0 ? _mm_unpacklo_epi64(rgb, rgb_next) : _mm_unpacklo_epi64(rgb_next, rgb);
    u &= 0xFFFFu;
    v &= 0xFFFFu;
    for (; count >= 2; count -= 2, s += 2 * STEP) {
        const unsigned u2 = (u + su) & 0xFFFFu, v2 = (v + sv) & 0xFFFFu;
        const __m128i quad1 = texel_quad(tex, u, v);
        const __m128i quad2 = texel_quad(tex, u2, v2);
        if (!blank(_mm_or_si128(quad1, quad2))) {
            const __m128i first = filter_texel(quad1, u, v, zero);
            const __m128i second = filter_texel(quad2, u2, v2, zero);
            uint32_t *at = row + (STEP > 0 ? s : s - 1);
            const __m128i dest = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(at));
            const __m128i sum = STEP > 0 ? add_pair(first, second, rgb_pair, dest)
                                         : add_pair(second, first, rgb_pair, dest);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(at), sum);
        }
        u = (u2 + su) & 0xFFFFu;
        v = (v2 + sv) & 0xFFFFu;
        rgb_pair = _mm_add_epi16(rgb_pair, st.rgb_step_2);
    }
    if (count) {
        const __m128i quad = texel_quad(tex, u, v);
        if (blank(quad)) return;
        // The pixel's colour is the pair's first in memory order for
        // rightward spans, the second for leftward ones.
        const __m128i colour = STEP > 0 ? rgb_pair : _mm_unpackhi_epi64(rgb_pair, rgb_pair);
        const __m128i dest = _mm_cvtsi32_si128(static_cast<int>(row[s]));
        const __m128i sum = add_pixel(filter_texel(quad, u, v, zero), colour, dest);
        row[s] = static_cast<uint32_t>(_mm_cvtsi128_si32(sum));
    }
}

// The SSE2 kernel's fixed values for one triangle.
SpanSteps sse2_steps(const TriangleSetup &t) {
    SpanSteps st;
    st.tex = font_texture;
    st.su = t.pixel_step_uv.lane[0];
    st.sv = t.pixel_step_uv.lane[1];
    st.rgb_step = load_lanes(t.pixel_step_rgb);
    const __m128i rgb_step_x2 = _mm_unpacklo_epi64(st.rgb_step, st.rgb_step);
    st.rgb_step_2 = _mm_add_epi16(rgb_step_x2, rgb_step_x2);
    return st;
}
#endif

// The row walk, the same for both kernels: where each row's span starts,
// how long it is, and its texture and colour values at the start; blank
// spans are dropped before the kernel sees them.
template <bool SIMD, class Kernel> void walk_rows(const TriangleSetup &t, Kernel span) {
    const bool skip = may_skip();
    const int su = static_cast<int16_t>(t.pixel_step_uv.lane[0]);
    const int sv = static_cast<int16_t>(t.pixel_step_uv.lane[1]);
    Lanes edge_uv = t.edge_uv, edge_rgb = t.edge_rgb;
    int32_t x_long = t.x_long, x_short = t.x_short, dx_short = t.dx_upper;
    uint32_t *row = t.row;
    for (int i = 0; i < t.height; i++, row += SCREEN_WIDTH) {
        if (i == t.upper) {
            x_short = t.x_mid;
            dx_short = t.dx_lower;
        }
        int s = x_long >> 16;
        Lanes uv = edge_uv;
        Lanes rgb = edge_rgb;
        const int32_t d = (x_short - x_long) >> 16;
        int count = d + 1;
        if (d < 0) {
            s += t.step;
            step_lanes<SIMD>(uv, t.pixel_step_uv);
            step_lanes<SIMD>(rgb, t.pixel_step_rgb);
            count = -d - 1;
        }
        if (skip && count > 0 && span_blank(uv.lane[0], uv.lane[1], su, sv, count)) count = 0;
        if (count > 0) span(row, s, count, uv, rgb);
        x_short += dx_short;
        x_long += t.dx_long;
        step_lanes<SIMD>(edge_uv, t.row_step_uv);
        step_lanes<SIMD>(edge_rgb, t.row_step_rgb);
    }
}

} // namespace

void build_atlas_coverage() {
    const uint32_t *tex = font_texture;
    coverage_atlas = tex;
    if (!tex) return;
    for (int r = 0; r < 256; r++) {
        for (int w = 0; w < 4; w++) ink_columns[r][w] = 0;
        for (int c = 0; c < 256; c++) {
            const uint32_t pair = tex[r * 256 + c] | tex[((r + 1) & 255) * 256 + c];
            if (pair & 0x00FFFFFFu) ink_columns[r][c >> 6] |= 1ull << (c & 63);
        }
    }
    for (int c = 0; c <= 256; c++) ink_below[0][c] = 0;
    for (int r = 0; r < 256; r++) {
        int32_t in_row = 0;
        ink_below[r + 1][0] = 0;
        for (int c = 0; c < 256; c++) {
            in_row += (tex[r * 256 + c] & 0x00FFFFFFu) != 0;
            ink_below[r + 1][c + 1] = ink_below[r][c + 1] + in_row;
        }
    }
}

bool atlas_coverage_ready() {
    return font_texture != nullptr && font_texture == coverage_atlas;
}

void filler_skip_blank_spans(bool on) {
    skip_blank = on;
}

void build_filter_weights() {
    for (int f = 0; f < 256; f++) {
        const uint16_t w = static_cast<uint16_t>(128 * f);
        filter_weights[f] = make_lanes(w, w, w);
    }
    for (int f = 0; f < 256; f++) {
        const uint16_t w = static_cast<uint16_t>(128 * (255 - f));
        filter_weights[256 + f] = make_lanes(w, w, w);
    }
#if RESULTRO_SSE2
    build_weight_pairs();
#endif
}

// The one place the kernel is chosen.
void fill_spans(const TriangleSetup &t) {
#if RESULTRO_SSE2
    if (simd_in_use()) {
        const SpanSteps st = sse2_steps(t);
        const __m128i zero = _mm_setzero_si128();
        if (t.step > 0)
            walk_rows<true>(t, [&](uint32_t *row, int s, int count, Lanes uv, Lanes rgb) {
                span_sse2<1>(row, s, count, uv.lane[0], uv.lane[1], load_lanes(rgb), st, zero);
            });
        else
            walk_rows<true>(t, [&](uint32_t *row, int s, int count, Lanes uv, Lanes rgb) {
                span_sse2<-1>(row, s, count, uv.lane[0], uv.lane[1], load_lanes(rgb), st, zero);
            });
        return;
    }
#endif
    const PlainSteps st = {font_texture, t.pixel_step_uv, t.pixel_step_rgb, t.step};
    walk_rows<false>(t, [&](uint32_t *row, int s, int count, Lanes uv, Lanes rgb) {
        span_plain(row, s, count, uv, rgb, st);
    });
}

int setup_triangle(const Vertex *p0, const Vertex *p1, const Vertex *p2, TriangleSetup *out) {
    const Vertex *tmp;
    if (p1->y < p0->y) tmp = p0, p0 = p1, p1 = tmp;
    if (p0->y > p2->y) tmp = p0, p0 = p2, p2 = tmp;
    if (p1->y > p2->y) tmp = p1, p1 = p2, p2 = tmp;

    const int height = p2->y - p0->y;
    const int upper = p1->y - p0->y;
    if (height == 0) return 0;

    // Each float quantity is one double expression rounded once, the way
    // an extended-precision FPU evaluates it before storing.
    const float t = static_cast<float>(static_cast<double>(upper) / height);
    const double td = t;
    float w = static_cast<float>(static_cast<double>(p2->x - p0->x) * td + (p0->x - p1->x));
    if (w > -1.0f && w < 1.0f) return 0;
    int step = 1;
    if (w >= 1.0f) {
        step = -1;
        w = -w;
    }
    const double wd = w;

    TriangleSetup &o = *out;
    auto pixel_step = [&](float q0, float q1, float q2, double one) {
        const double across = (static_cast<double>(q2) - q0) * td + (static_cast<double>(q0) - q1);
        return to_lane(static_cast<float>(across * one / wd));
    };
    o.pixel_step_uv = make_lanes(pixel_step(p0->u, p1->u, p2->u, UV_ONE),
                                 pixel_step(p0->v, p1->v, p2->v, UV_ONE), 0);
    o.pixel_step_rgb = make_lanes(pixel_step(p0->b, p1->b, p2->b, COLOUR_ONE),
                                  pixel_step(p0->g, p1->g, p2->g, COLOUR_ONE),
                                  pixel_step(p0->r, p1->r, p2->r, COLOUR_ONE));

    const int lower = height - upper;
    o.dx_long = ((p2->x - p0->x) * 65536) / height;
    o.dx_upper = upper > 0 ? ((p1->x - p0->x) * 65536) / upper : 0;
    o.dx_lower = lower > 0 ? ((p2->x - p1->x) * 65536) / lower : 0;

    const double hd = static_cast<float>(height);
    auto row_step = [&](float q0, float q2, double one) {
        return to_lane((static_cast<double>(q2) - q0) * one / hd);
    };
    o.row_step_uv = make_lanes(row_step(p0->u, p2->u, UV_ONE), row_step(p0->v, p2->v, UV_ONE), 0);
    o.row_step_rgb =
        make_lanes(row_step(p0->b, p2->b, COLOUR_ONE), row_step(p0->g, p2->g, COLOUR_ONE),
                   row_step(p0->r, p2->r, COLOUR_ONE));

    o.edge_uv = make_lanes(to_lane(p0->u * UV_ONE), to_lane(p0->v * UV_ONE), 0);
    o.edge_rgb = make_lanes(to_lane(p0->b * COLOUR_ONE), to_lane(p0->g * COLOUR_ONE),
                            to_lane(p0->r * COLOUR_ONE));

    o.row = frame_buffer + p0->y * SCREEN_WIDTH;
    o.x_long = o.x_short = p0->x * 65536;
    o.x_mid = p1->x * 65536;
    o.step = step;
    o.upper = upper;
    o.height = height;
    return 1;
}

void fill_triangle(const Vertex *p0, const Vertex *p1, const Vertex *p2) {
    TriangleSetup t;
    if (setup_triangle(p0, p1, p2, &t)) fill_spans(t);
}
