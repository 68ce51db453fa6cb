// Vertex: one polygon corner, integer screen position, float attributes.
#pragma once
#include <cstdint>

struct Vertex {
    int32_t x, y;
    float u, v;
    float r, g, b;
    Vertex *next;
};
