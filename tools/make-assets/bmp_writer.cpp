// Uncompressed bottom-up BMP files with the plain 40-byte information
// header, so that the pixel data follows the headers directly.
#include "assets.h"

namespace {

void put16(Bytes &out, uint32_t v) {
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
}

void put32(Bytes &out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void headers(Bytes &out, int width, int height, int bits, uint32_t data_offset, uint32_t row_size,
             uint32_t colours) {
    const uint32_t image_size = row_size * (uint32_t)height;
    out.push_back('B');
    out.push_back('M');
    put32(out, data_offset + image_size);
    put32(out, 0);
    put32(out, data_offset);
    put32(out, 40);
    put32(out, (uint32_t)width);
    put32(out, (uint32_t)height);
    put16(out, 1);
    put16(out, (uint32_t)bits);
    put32(out, 0); // no compression
    put32(out, image_size);
    put32(out, 2835); // 72 dpi
    put32(out, 2835);
    put32(out, colours);
    put32(out, 0);
}

} // namespace

Bytes bmp_grey8(int width, int height, const std::vector<uint8_t> &pixels) {
    const uint32_t row_size = ((uint32_t)width + 3) & ~3u;
    Bytes out;
    headers(out, width, height, 8, 54 + 1024, row_size, 256);
    for (uint32_t i = 0; i < 256; ++i) {
        out.push_back((uint8_t)i);
        out.push_back((uint8_t)i);
        out.push_back((uint8_t)i);
        out.push_back(0);
    }
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) out.push_back(pixels[(size_t)y * width + x]);
        for (uint32_t p = (uint32_t)width; p < row_size; ++p) out.push_back(0);
    }
    return out;
}

Bytes bmp_rgb24(int width, int height, const std::vector<uint32_t> &pixels) {
    const uint32_t row_size = ((uint32_t)width * 3 + 3) & ~3u;
    Bytes out;
    headers(out, width, height, 24, 54, row_size, 0);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[(size_t)y * width + x];
            out.push_back((uint8_t)p);
            out.push_back((uint8_t)(p >> 8));
            out.push_back((uint8_t)(p >> 16));
        }
        for (uint32_t p = (uint32_t)width * 3; p < row_size; ++p) out.push_back(0);
    }
    return out;
}
