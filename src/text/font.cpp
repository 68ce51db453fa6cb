#include "text/font.h"

uint32_t *font_texture = nullptr;
float glyph_u[128];
float glyph_v[128];

void (*draw_glyph_hook)(int code, float x, float y, float scale_x, float scale_y, int rotation,
                        Colour top, Colour bottom, float intensity) = nullptr;
