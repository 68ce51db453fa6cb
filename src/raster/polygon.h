// Polygon clipping: one triangle cut against the screen in four passes,
// filled as a fan.
#pragma once
#include "raster/vertex.h"

void draw_polygon(Vertex *a, Vertex *b, Vertex *c);
void edge_at_x(const Vertex *from, const Vertex *to, Vertex *out, int32_t X);
void edge_at_y(const Vertex *from, const Vertex *to, Vertex *out, int32_t Y);

// Tests may record the triangles handed to the filler; null draws them.
extern void (*fill_triangle_hook)(Vertex *p0, Vertex *p1, Vertex *p2);
