// Bitmap reader: uncompressed bottom-up 24-bit and 8-bit (palette) BMP
// images into heap blocks of 0x00RRGGBB pixels, rows top to bottom. The
// decoder works on bytes in memory; load_bmp reads a data file into memory
// first. It reads the information headers of 40, 108 and 124 bytes that
// common tools write, and finds the rows where the file header says.
#pragma once
#include <cstddef>
#include <cstdint>

// Largest width or height accepted.
constexpr int32_t BMP_MAX_SIDE = 16384;

// Why a file is refused, by kind, so a caller can advise what to do.
enum BmpRefusal {
    BMP_ACCEPTED,
    BMP_NOT_BMP,     // not a BMP file at all
    BMP_CUT_SHORT,   // ends inside its headers, palette or rows
    BMP_UNSUPPORTED, // a BMP of a kind not read: header, depth, compression, row order
    BMP_MALFORMED,   // fields that cannot be right: sizes, palette, data offset
    BMP_NO_MEMORY,
};

// What the decoder made of a file: the size and depth it gives, and when
// it is refused, why, as a short sentence such as "32 bits per pixel".
struct BmpInfo {
    int32_t width;
    int32_t height;
    int bits;
    BmpRefusal refusal;
    char reason[128];
};

// Decodes a whole file's bytes. On success returns the pixels (the caller
// frees them with free()); on failure returns null. info, when given, is
// filled either way.
uint32_t *decode_bmp(const unsigned char *bytes, size_t size, BmpInfo *info);

// The same, storing the size on success and leaving width and height
// untouched on failure.
uint32_t *load_bmp_memory(const unsigned char *bytes, size_t size, int32_t *width, int32_t *height);

// The same for the data file <name>.
uint32_t *load_bmp(const char *name, int32_t *width, int32_t *height);
