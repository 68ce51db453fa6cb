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

// The atlas the filler samples: 256 x 256 texels, every colour byte at
// most 127. The font loads it; null until then.
extern uint32_t *font_texture;

// Entry f: far-texel weight 128 f; entry 256 + f: near weight 128 (255 - f).
extern Lanes filter_weights[512];

void build_filter_weights();

// One triangle worked out once: fixed-point values at the long edge and
// their steps, then walked row by row.
struct TriangleSetup {
    Lanes edge_uv, edge_rgb;             // on the long edge, first row
    Lanes row_step_uv, row_step_rgb;     // down the long edge, per row
    Lanes pixel_step_uv, pixel_step_rgb; // along a span, per pixel
    uint32_t *row;                       // first row in frame_buffer
    int32_t x_long, x_short, x_mid;      // 16.16 columns
    int32_t dx_long, dx_upper, dx_lower; // 16.16 per row
    int step;                            // 1: spans run right, -1: left
    int upper, height;                   // rows above the middle corner, in all
};

// 1 with the set-up of a triangle that covers pixels; 0 when it is flat
// or too thin to draw.
int setup_triangle(const Vertex *p0, const Vertex *p1, const Vertex *p2, TriangleSetup *out);
// Adds the triangle onto frame_buffer.
void fill_spans(const TriangleSetup &triangle);
void fill_triangle(const Vertex *p0, const Vertex *p1, const Vertex *p2);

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

// The span kernel, SSE2 or plain, follows simd_use (base/simd.h).

// Blank-span skipping on (the default) or off; the bytes drawn are the
// same either way.
void filler_skip_blank_spans(bool on);

