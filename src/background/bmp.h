// Bitmap reader: uncompressed bottom-up 24-bit and 8-bit (palette) BMP
// files into heap blocks of 0x00RRGGBB pixels, rows top to bottom.
#pragma once
#include <cstdint>
#include <cstdio>

// Largest width or height accepted.
constexpr int32_t BMP_MAX_SIDE = 16384;

// Loads data/<name>. On success stores the size and returns the pixels
// (the caller frees them with free()); on failure returns null and leaves
// width and height untouched.
uint32_t *load_bmp(const char *name, int32_t *width, int32_t *height);

// The same from an open stream, which it always closes.
uint32_t *load_bmp_stream(FILE *file, int32_t *width, int32_t *height);
