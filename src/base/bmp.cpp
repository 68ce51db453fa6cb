// Bitmap reader: BMP bytes in memory to 0x00RRGGBB pixels, and the data
// file layer above it.
#include "base/bmp.h"

#include <cstdlib>
#include <cstring>

#include "base/data.h"

namespace {

constexpr size_t INFO_AT = 14;    // after the 14-byte file header
constexpr size_t PALETTE_AT = 54; // after the 40-byte information header
constexpr size_t PALETTE_SIZE = 1024;

uint32_t le32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint32_t le16(const unsigned char *p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8);
}

} // namespace

uint32_t *load_bmp_memory(const unsigned char *bytes, size_t size, int32_t *width,
                          int32_t *height) {
    // Header size, width, height, planes, bits per pixel, compression.
    if (!bytes || size < INFO_AT + 20) return nullptr;
    const unsigned char *head = bytes + INFO_AT;
    const int32_t w = static_cast<int32_t>(le32(head + 4));
    const int32_t h = static_cast<int32_t>(le32(head + 8));
    const uint32_t bits = le16(head + 14);
    const uint32_t compression = le32(head + 16);
    if (compression != 0) return nullptr;
    if (bits != 24 && bits != 8) return nullptr;
    // A negative height marks a top-down file, which is not read.
    if (w < 1 || w > BMP_MAX_SIDE || h < 1 || h > BMP_MAX_SIDE) return nullptr;

    // Always 256 palette entries, whatever the colours-used field says; the
    // rows follow them.
    const unsigned char *palette = bits == 8 ? bytes + PALETTE_AT : nullptr;
    const size_t rows_at = bits == 8 ? PALETTE_AT + PALETTE_SIZE : PALETTE_AT;

    // Both sides are at most 2^14, so these products stay below 2^32.
    const size_t cols = static_cast<size_t>(w);
    const size_t count = cols * static_cast<size_t>(h);
    const size_t row_size = ((bits == 24 ? cols * 3 : cols) + 3) & ~size_t{3};
    // A short file fails before anything is allocated.
    if (size < rows_at || (size - rows_at) / row_size < static_cast<size_t>(h)) return nullptr;

    auto *pixels = static_cast<uint32_t *>(malloc(count * sizeof(uint32_t)));
    if (!pixels) return nullptr;
    // The first stored row is the bottom one.
    const unsigned char *in_row = bytes + rows_at;
    for (int32_t y = h - 1; y >= 0; --y, in_row += row_size) {
        uint32_t *out = pixels + static_cast<size_t>(y) * cols;
        const unsigned char *in = in_row;
        if (bits == 24) {
            for (size_t x = 0; x < cols; ++x, in += 3)
                out[x] =
                    static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[1]) << 8 | in[0];
        } else {
            for (size_t x = 0; x < cols; ++x) out[x] = le32(palette + 4 * in[x]);
        }
    }
    *width = w;
    *height = h;
    return pixels;
}

uint32_t *load_bmp(const char *name, int32_t *width, int32_t *height) {
    size_t size = 0;
    unsigned char *bytes = read_data_file(name, &size);
    if (!bytes) return nullptr;
    uint32_t *pixels = load_bmp_memory(bytes, size, width, height);
    free(bytes);
    return pixels;
}
