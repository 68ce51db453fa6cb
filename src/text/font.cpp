// Font atlas and glyph quads: loading the atlas, and one letter as two
// triangles.
#include "text/font.h"

#include <cstdlib>

#include "background/tables.h"
#include "base/bmp.h"
#include "base/data.h"
#include "base/fixed.h"
#include "raster/filler.h"
#include "raster/polygon.h"

float glyph_u[128];
float glyph_v[128];

void (*draw_glyph_hook)(int code, float x, float y, float scale_x, float scale_y, int rotation,
                        Colour top, Colour bottom, float intensity) = nullptr;

namespace {

constexpr int ATLAS_SIDE = FONT_ATLAS_SIDE;
constexpr int FIRST_CODE = 33;
constexpr int LAST_CODE = FIRST_CODE + 127;

Vertex corner(float x, float y, float u, float v, Colour c, float intensity) {
    return Vertex{truncate_to_int(x), truncate_to_int(y), u,      v, c.r * intensity,
                  c.g * intensity,    c.b * intensity,    nullptr};
}

} // namespace

int load_font() {
    int32_t width = 0, height = 0;
    uint32_t *pixels = load_bmp(FONT_FILE, &width, &height);
    if (!pixels) return 0;
    if (width != ATLAS_SIDE || height != ATLAS_SIDE) {
        free(pixels);
        return 0;
    }
    // Halve every colour byte (no borrow between bytes) so the filler can
    // multiply texels as signed 16-bit values.
    for (int i = 0; i < ATLAS_SIDE * ATLAS_SIDE; i++) pixels[i] = (pixels[i] & 0xFEFEFEFEu) >> 1;
    font_texture = pixels;
    for (int i = 0; i < 128; i++) {
        glyph_u[i] = static_cast<float>(i & 15) * 16.0f;
        glyph_v[i] = static_cast<float>(i >> 4) * 32.0f;
    }
    build_filter_weights();
    // The filler's map of inked texels, from the halved atlas.
    build_atlas_coverage();
    return 1;
}

void draw_glyph(int code, float x, float y, float scale_x, float scale_y, int rotation, Colour top,
                Colour bottom, float intensity) {
    if (draw_glyph_hook) {
        draw_glyph_hook(code, x, y, scale_x, scale_y, rotation, top, bottom, intensity);
        return;
    }
    // Space and control codes have no cell, nor has anything past the
    // last one.
    if (code < FIRST_CODE || code > LAST_CODE) return;
    const int cell = code - FIRST_CODE;
    const float u = glyph_u[cell];
    const float v = glyph_v[cell];
    const float hx = 16.0f * scale_x;
    const float hy = 32.0f * scale_y;
    // Unsigned so any rotation wraps instead of overflowing.
    const unsigned k = static_cast<unsigned>(rotation) + 256u;
    const float s = sine_table[k & 2047u];
    const float c = sine_table[(k + 512u) & 2047u];

    Vertex c0 = corner(x - hx * s, y - hy * c, u, v, top, intensity);
    Vertex c1 = corner(x + hx * c, y - hy * s, u + 16.0f, v, top, intensity);
    Vertex c2 = corner(x - hx * c, y + hy * s, u, v + 32.0f, bottom, intensity);
    Vertex c3 = corner(x + hx * s, y + hy * c, u + 16.0f, v + 32.0f, bottom, intensity);
    // The two triangles share the diagonal c1-c2; draw_polygon only
    // relinks the records, so they serve both calls.
    draw_polygon(&c0, &c1, &c2);
    draw_polygon(&c3, &c2, &c1);
}
