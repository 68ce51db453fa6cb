// Bitmap reader: uncompressed bottom-up 24-bit and 8-bit (palette) BMP
// images into heap blocks of 0x00RRGGBB pixels, rows top to bottom. The
// decoder works on bytes in memory; load_bmp reads a data file into memory
// first.
#pragma once
#include <cstddef>
#include <cstdint>

// Largest width or height accepted.
constexpr int32_t BMP_MAX_SIDE = 16384;

// Decodes a whole file's bytes. On success stores the size and returns the
// pixels (the caller frees them with free()); on failure returns null and
// leaves width and height untouched.
uint32_t *load_bmp_memory(const unsigned char *bytes, size_t size, int32_t *width, int32_t *height);

// The same for the data file <name>.
uint32_t *load_bmp(const char *name, int32_t *width, int32_t *height);
