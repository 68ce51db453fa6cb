#include "background/bmp.h"

#include <cstdlib>

#include "app/startup.h"

namespace {

uint32_t le32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint32_t le16(const unsigned char *p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8);
}

bool read_all(FILE *file, void *dst, size_t n) {
    return fread(dst, 1, n, file) == n;
}

// Buffers the decoder allocates; the caller releases them whatever happens.
struct Buffers {
    unsigned char *palette = nullptr;
    unsigned char *row = nullptr;
    uint32_t *pixels = nullptr;
};

bool decode(FILE *file, Buffers &buf, int32_t &w, int32_t &h) {
    // Header size, width, height, planes, bits per pixel, compression.
    unsigned char head[20];
    if (fseek(file, 14, SEEK_SET) != 0 || !read_all(file, head, sizeof head)) return false;
    w = static_cast<int32_t>(le32(head + 4));
    h = static_cast<int32_t>(le32(head + 8));
    const uint32_t bits = le16(head + 14);
    const uint32_t compression = le32(head + 16);
    if (compression != 0) return false;
    if (bits != 24 && bits != 8) return false;
    // A negative height marks a top-down file, which is not read.
    if (w < 1 || w > BMP_MAX_SIDE || h < 1 || h > BMP_MAX_SIDE) return false;
    if (fseek(file, 20, SEEK_CUR) != 0) return false;

    if (bits == 8) {
        // Always 256 entries, whatever the colours-used field says.
        buf.palette = static_cast<unsigned char *>(malloc(1024));
        if (!buf.palette || !read_all(file, buf.palette, 1024)) return false;
    }

    // Both sides are at most 2^14, so these products stay below 2^32.
    const size_t width = static_cast<size_t>(w);
    const size_t count = width * static_cast<size_t>(h);
    const size_t row_size = ((bits == 24 ? width * 3 : width) + 3) & ~size_t{3};
    buf.pixels = static_cast<uint32_t *>(malloc(count * sizeof(uint32_t)));
    if (!buf.pixels) return false;
    buf.row = static_cast<unsigned char *>(malloc(row_size));
    if (!buf.row) return false;

    // The first stored row is the bottom one.
    for (int32_t y = h - 1; y >= 0; --y) {
        if (!read_all(file, buf.row, row_size)) return false;
        uint32_t *out = buf.pixels + static_cast<size_t>(y) * width;
        const unsigned char *in = buf.row;
        if (bits == 24) {
            for (size_t x = 0; x < width; ++x, in += 3)
                out[x] =
                    static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[1]) << 8 | in[0];
        } else {
            for (size_t x = 0; x < width; ++x) out[x] = le32(buf.palette + 4 * in[x]);
        }
    }
    return true;
}

} // namespace

uint32_t *load_bmp_stream(FILE *file, int32_t *width, int32_t *height) {
    if (!file) return nullptr;
    Buffers buf;
    int32_t w = 0, h = 0;
    const bool ok = decode(file, buf, w, h);
    free(buf.row);
    free(buf.palette);
    fclose(file);
    if (!ok) {
        // Never hand out a partly filled image.
        free(buf.pixels);
        return nullptr;
    }
    *width = w;
    *height = h;
    return buf.pixels;
}

uint32_t *load_bmp(const char *name, int32_t *width, int32_t *height) {
    return load_bmp_stream(open_data_file(name), width, height);
}
