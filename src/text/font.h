// Font atlas and glyph quads: one letter is two triangles cut from a
// 256 x 256 atlas of 16 x 32 cells, code 33 + i in cell i.
#pragma once
#include <cstdint>
#include "raster/filler.h" // font_texture
#include "text/colour.h"

// The atlas is this many texels on a side.
constexpr int FONT_ATLAS_SIDE = 256;
// The atlas's file in the data folder: the engine's, not an edition's.
constexpr char FONT_FILE[] = "font.bmp";

extern float glyph_u[128];
extern float glyph_v[128];

// Loads and halves FONT_FILE, builds the filter weights and the
// filler's atlas coverage. 1 or 0.
int load_font();

void draw_glyph(int code, float x, float y, float scale_x, float scale_y, int rotation, Colour top,
                Colour bottom, float intensity);

// Tests may record the letters laid out; null draws them.
extern void (*draw_glyph_hook)(int code, float x, float y, float scale_x, float scale_y,
                               int rotation, Colour top, Colour bottom, float intensity);
