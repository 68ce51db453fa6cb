// Lookup tables built once at start-up so no frame computes a sine, a
// square root or an arctangent.
#pragma once
#include <cstdint>

constexpr int POLAR_SIZE = 960;

// One turn in 2048 steps: floats, and the same as 16.16 fixed point.
extern float sine_table[2048];
extern int32_t sine_fixed[2048];

// 960 x 960 words D * 65536 + A around the centre (480, 480); storage is
// allocated by init_background.
extern int32_t *polar_table;
extern int32_t polar_row_offset[POLAR_SIZE];

void build_sine_tables();
// Fills polar_row_offset and the polar_table storage.
void build_polar_table();
