// make-icon: writes the programs' icon, two wandering centres of rings
// interfering inside a disc, as the background draws them, in integers
// only so that every machine writes the same bytes.
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes &b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(Bytes &b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

uint32_t isqrt(uint64_t v) {
    uint64_t r = 0, bit = uint64_t(1) << 62;
    while (bit > v) bit >>= 2;
    while (bit) {
        if (v >= r + bit) {
            v -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
        bit >>= 2;
    }
    return static_cast<uint32_t>(r);
}

// A triangle wave of period 256 over a distance in 1/4096 of the icon.
int ring(int64_t dx, int64_t dy) {
    const int d = static_cast<int>(isqrt(static_cast<uint64_t>(dx * dx + dy * dy)));
    const int t = (d * 3 / 16) & 255;
    return t < 128 ? t * 2 : (255 - t) * 2;
}

// One image, size x size, 4 x 4 samples a pixel, as BGRA rows bottom up.
Bytes draw(int size) {
    Bytes pixels(static_cast<size_t>(size) * size * 4);
    const int64_t unit = 4096; // the icon's side
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            int r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    const int64_t px = ((x * 4 + sx) * 2 + 1) * unit / (size * 8);
                    const int64_t py = ((y * 4 + sy) * 2 + 1) * unit / (size * 8);
                    const int64_t cx = px - unit / 2, cy = py - unit / 2;
                    const int64_t radius = unit * 15 / 32;
                    if (cx * cx + cy * cy > radius * radius) continue;
                    const int v = (ring(px - unit * 11 / 32, py - unit * 12 / 32) +
                                   ring(px - unit * 21 / 32, py - unit * 20 / 32)) /
                                  2;
                    // Deep blue through magenta to a warm glow, brighter toward the middle.
                    const int edge = static_cast<int>(
                        255 - isqrt(static_cast<uint64_t>(cx * cx + cy * cy)) * 110 / radius);
                    r += (30 + v * 225 / 255) * edge / 255;
                    g += (v * v / 255 * v / 255 * 230 / 255) * edge / 255;
                    b += (90 + (255 - v) * 165 / 255) * edge / 255;
                    a += 255;
                }
            }
            uint8_t *p = &pixels[(static_cast<size_t>(size - 1 - y) * size + x) * 4];
            p[0] = static_cast<uint8_t>(b / 16);
            p[1] = static_cast<uint8_t>(g / 16);
            p[2] = static_cast<uint8_t>(r / 16);
            p[3] = static_cast<uint8_t>(a / 16);
        }
    }
    return pixels;
}

// The image as an icon resource: its header, the colour rows and the
// one-bit mask (set where the icon is fully clear, for old systems).
Bytes icon_image(int size) {
    const Bytes pixels = draw(size);
    const int mask_row = (size + 31) / 32 * 4;
    Bytes b;
    put32(b, 40);
    put32(b, size);
    put32(b, size * 2);
    put16(b, 1);
    put16(b, 32);
    put32(b, 0);
    put32(b, static_cast<uint32_t>(pixels.size() + mask_row * size));
    for (int i = 0; i < 4; ++i) put32(b, 0);
    b.insert(b.end(), pixels.begin(), pixels.end());
    for (int y = 0; y < size; ++y) {
        Bytes row(mask_row, 0);
        for (int x = 0; x < size; ++x)
            if (pixels[(static_cast<size_t>(y) * size + x) * 4 + 3] == 0)
                row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-icon FILE.ico\n");
        return 2;
    }
    const int sizes[] = {16, 24, 32, 48, 64};
    const int count = sizeof sizes / sizeof sizes[0];
    std::vector<Bytes> images;
    for (int s : sizes) images.push_back(icon_image(s));
    Bytes file;
    put16(file, 0);
    put16(file, 1); // an icon
    put16(file, count);
    uint32_t offset = 6 + 16 * count;
    for (int i = 0; i < count; ++i) {
        file.push_back(static_cast<uint8_t>(sizes[i]));
        file.push_back(static_cast<uint8_t>(sizes[i]));
        file.push_back(0);
        file.push_back(0);
        put16(file, 1);
        put16(file, 32);
        put32(file, static_cast<uint32_t>(images[i].size()));
        put32(file, offset);
        offset += static_cast<uint32_t>(images[i].size());
    }
    for (const Bytes &image : images) file.insert(file.end(), image.begin(), image.end());
    FILE *out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    if (std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "make-icon: cannot write %s\n", argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
