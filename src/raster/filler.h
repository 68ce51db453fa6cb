// Textured triangle filler: float set-up once per triangle, an integer
// span loop on four 16-bit lanes, bilinear font texels shaded and added
// onto frame_buffer with saturation.
#pragma once
#include <cstdint>
#include "raster/vertex.h"

// Four 16-bit lanes: (u, v, 0, 0) or (b, g, r, 0).
struct Lanes {
    uint16_t lane[4];
};

extern Lanes edge_uv, edge_rgb;
extern Lanes row_step_uv, row_step_rgb;
extern Lanes pixel_step_uv, pixel_step_rgb;

// Entry f: far-texel weight 128 f; entry 256 + f: near weight 128 (255 - f).
extern Lanes filter_weights[512];

void build_filter_weights();
void fill_triangle(const Vertex *p0, const Vertex *p1, const Vertex *p2);
void fill_spans(uint32_t *row, int32_t x_long, int32_t x_short, int32_t x_mid, int32_t dx_long,
                int32_t dx_upper, int32_t dx_lower, int step, int upper, int height);

// Where the atlas holds ink (a texel with a non-zero colour byte), so that
// a span reading only blank texels, which would add nothing, is skipped
// whole. Built from font_texture as it stands: load_font calls it right
// after halving the atlas, and whoever installs another atlas must call it
// again. While font_texture is not the atlas it was last built for, no
// span is skipped; changing that atlas's texels in place without calling
// it again is the caller's fault and leaves ink undrawn.
void build_atlas_coverage();

// True when the coverage describes the current font_texture.
bool atlas_coverage_ready();

// Blank-span skipping on (the default) or off; the bytes drawn are the
// same either way.
void filler_skip_blank_spans(bool on);

// Picks the span loop: SIMD (the default where available) or its plain
// twin. Both give the same bytes.
void filler_use_simd(bool on);
bool filler_simd_available();
