// Bitmap reader: BMP bytes in memory to 0x00RRGGBB pixels, and the data
// file layer above it.
#include "base/bmp.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/data.h"

namespace {

constexpr size_t INFO_AT = 14; // after the 14-byte file header
constexpr size_t MAX_PALETTE = 256;

uint32_t le32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint32_t le16(const unsigned char *p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8);
}

bool refuse(BmpInfo *info, BmpRefusal kind, const char *format, ...) {
    info->refusal = kind;
    va_list args;
    va_start(args, format);
    vsnprintf(info->reason, sizeof info->reason, format, args);
    va_end(args);
    return false;
}

// Where the pieces of an accepted file are.
struct Layout {
    const unsigned char *palette; // 8-bit only
    size_t entries;               // palette entries present before the rows
    const unsigned char *rows;
    size_t row_size;
};

const char *other_format(const unsigned char *bytes, size_t size) {
    if (size >= 4 && memcmp(bytes, "\x89PNG", 4) == 0) return "a PNG picture, not a BMP file";
    if (size >= 3 && memcmp(bytes, "\xFF\xD8\xFF", 3) == 0) return "a JPEG picture, not a BMP file";
    if (size >= 4 && memcmp(bytes, "GIF8", 4) == 0) return "a GIF picture, not a BMP file";
    return "not a BMP file";
}

bool check(const unsigned char *bytes, size_t size, BmpInfo *info, Layout *out) {
    if (!bytes || size == 0) return refuse(info, BMP_CUT_SHORT, "empty");
    if (size < 2 || bytes[0] != 'B' || bytes[1] != 'M')
        return refuse(info, BMP_NOT_BMP, "%s", other_format(bytes, size));
    if (size < INFO_AT + 4) return refuse(info, BMP_CUT_SHORT, "cut short inside its headers");
    const uint32_t data_at = le32(bytes + 10);
    const uint32_t header = le32(bytes + INFO_AT);
    if (header == 12 || header == 64)
        return refuse(info, BMP_UNSUPPORTED, "an OS/2 bitmap (%u-byte header), which is not read",
                      header);
    if (header != 40 && header != 108 && header != 124)
        return refuse(info, BMP_UNSUPPORTED,
                      "a %u-byte information header, which is not read (40, 108 or 124 are)",
                      header);
    if (size < INFO_AT + header) return refuse(info, BMP_CUT_SHORT, "cut short inside its headers");
    const unsigned char *head = bytes + INFO_AT;
    const int32_t w = static_cast<int32_t>(le32(head + 4));
    const int32_t h = static_cast<int32_t>(le32(head + 8));
    const uint32_t bits = le16(head + 14);
    const uint32_t compression = le32(head + 16);
    const uint32_t colours_used = le32(head + 32);
    info->width = w;
    info->height = h;
    info->bits = static_cast<int>(bits);

    if (bits != 24 && bits != 8) return refuse(info, BMP_UNSUPPORTED, "%u bits per pixel", bits);
    if (compression == 1 || compression == 2)
        return refuse(info, BMP_UNSUPPORTED, "compressed (run-length)");
    if (compression != 0)
        return refuse(info, BMP_UNSUPPORTED, "compressed (method %u)", compression);
    if (h < 0) return refuse(info, BMP_UNSUPPORTED, "stored top row first (negative height)");
    if (w < 1 || h < 1)
        return refuse(info, BMP_MALFORMED, "%ld x %ld pixels", static_cast<long>(w),
                      static_cast<long>(h));
    if (w > BMP_MAX_SIDE || h > BMP_MAX_SIDE)
        return refuse(info, BMP_MALFORMED, "%ld x %ld pixels; at most %ld on a side",
                      static_cast<long>(w), static_cast<long>(h), static_cast<long>(BMP_MAX_SIDE));

    // The palette follows the information header; the colours-used field
    // gives its length, 0 meaning all 256.
    const size_t palette_at = INFO_AT + header;
    size_t entries = 0;
    if (bits == 8) {
        // More than 8 bits can index is a writer's slip, read as all 256.
        const size_t declared =
            colours_used && colours_used < MAX_PALETTE ? colours_used : MAX_PALETTE;
        if (data_at < palette_at + 4 * declared)
            return refuse(info, BMP_MALFORMED, "its palette runs into its pixels (at byte %u)",
                          data_at);
        // Entries between the declared ones and the rows are still palette.
        entries = (data_at - palette_at) / 4;
        if (entries > MAX_PALETTE) entries = MAX_PALETTE;
        if (size < palette_at + 4 * entries)
            return refuse(info, BMP_CUT_SHORT, "cut short inside its palette");
    } else if (data_at < palette_at) {
        return refuse(info, BMP_MALFORMED, "its pixels start at byte %u, inside its headers",
                      data_at);
    }

    // Both sides are at most 2^14, so these products stay below 2^32.
    const size_t cols = static_cast<size_t>(w);
    const size_t row_size = ((bits == 24 ? cols * 3 : cols) + 3) & ~size_t{3};
    const size_t need = row_size * static_cast<size_t>(h);
    if (size < data_at || size - data_at < need) {
        const size_t have = size > data_at ? size - data_at : 0;
        return refuse(info, BMP_CUT_SHORT, "cut short: %zu of its %zu bytes of pixels are there",
                      have, need);
    }
    out->palette = bits == 8 ? bytes + palette_at : nullptr;
    out->entries = entries;
    out->rows = bytes + data_at;
    out->row_size = row_size;
    return true;
}

} // namespace

uint32_t *decode_bmp(const unsigned char *bytes, size_t size, BmpInfo *info) {
    BmpInfo scratch;
    if (!info) info = &scratch;
    *info = BmpInfo{0, 0, 0, BMP_ACCEPTED, ""};
    Layout at{};
    if (!check(bytes, size, info, &at)) return nullptr;

    const int32_t w = info->width, h = info->height;
    const size_t cols = static_cast<size_t>(w);
    auto *pixels =
        static_cast<uint32_t *>(malloc(cols * static_cast<size_t>(h) * sizeof(uint32_t)));
    if (!pixels) {
        refuse(info, BMP_NO_MEMORY, "too large for the memory left (%ld x %ld pixels)",
               static_cast<long>(w), static_cast<long>(h));
        return nullptr;
    }
    // The first stored row is the bottom one.
    const unsigned char *in_row = at.rows;
    for (int32_t y = h - 1; y >= 0; --y, in_row += at.row_size) {
        uint32_t *out = pixels + static_cast<size_t>(y) * cols;
        const unsigned char *in = in_row;
        if (info->bits == 24) {
            for (size_t x = 0; x < cols; ++x, in += 3)
                out[x] =
                    static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[1]) << 8 | in[0];
            continue;
        }
        for (size_t x = 0; x < cols; ++x) {
            if (in[x] >= at.entries) {
                free(pixels);
                refuse(info, BMP_MALFORMED, "pixel (%zu, %ld) uses colour %u of a palette of %zu",
                       x, static_cast<long>(y), in[x], at.entries);
                return nullptr;
            }
            out[x] = le32(at.palette + 4 * in[x]);
        }
    }
    return pixels;
}

uint32_t *load_bmp_memory(const unsigned char *bytes, size_t size, int32_t *width,
                          int32_t *height) {
    BmpInfo info;
    uint32_t *pixels = decode_bmp(bytes, size, &info);
    if (!pixels) return nullptr;
    *width = info.width;
    *height = info.height;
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
