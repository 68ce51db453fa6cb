// The committed images, read through the program's own bitmap reader: the
// sizes of the pictures the show names; and of make-assets' own images,
// seamless tiling and darkness of the backgrounds, and glyphs that keep
// clear of their cell edges in the font atlas.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/script.h"
#include "base/data.h"
#include "base/bmp.h"
#include "own_data.h"

namespace {

struct Image {
    uint32_t *pixels = nullptr;
    int32_t width = -1, height = -1;
    ~Image() { std::free(pixels); }
    int channel(int x, int y, int c) const {
        return (int)(pixels[(size_t)y * width + x] >> (8 * c) & 0xFF);
    }
};

// The committed files, read from the source tree's data/.
void load_committed(const char *name, Image *img) {
    data_use_root(RESULTRO_SOURCE_DIR "/data");
    img->pixels = load_bmp(name, &img->width, &img->height);
    data_use_root(nullptr);
    ASSERT_NE(img->pixels, nullptr) << "load_bmp could not read data/" << name;
}

// make-assets' backgrounds, where data/ still holds them as it wrote them.
std::vector<const char *> own_backgrounds() {
    std::vector<const char *> own;
    for (const char *name : {"sfondo1.bmp", "sfondo2.bmp", "sfondo3.bmp"}) {
        if (own_data_file(name))
            own.push_back(name);
        else
            std::printf("data/%s is not make-assets' own: its checks do not apply\n", name);
    }
    return own;
}

// Mean absolute difference, over all rows and channels, between column a
// and column b (or rows a and b when by_row).
double line_difference(const Image &img, int a, int b, bool by_row) {
    double sum = 0;
    for (int k = 0; k < 128; ++k)
        for (int c = 0; c < 3; ++c)
            sum += by_row ? std::abs(img.channel(k, a, c) - img.channel(k, b, c))
                          : std::abs(img.channel(a, k, c) - img.channel(b, k, c));
    return sum / (128 * 3);
}

// Whoever made them, the show's pictures must fit the background texture.
TEST(AssetImages, BackgroundsAre128Square) {
    for (int i = DATA_BACKGROUND_1; i <= DATA_BACKGROUND_3; ++i) {
        const char *name = data_file_names[i];
        Image img;
        load_committed(name, &img);
        EXPECT_EQ(img.width, 128) << name;
        EXPECT_EQ(img.height, 128) << name;
    }
}

// The background wraps texture rows and columns modulo 128, so the wrap
// must look like any other step between neighbours.
TEST(AssetImages, BackgroundsTileWithoutSeams) {
    for (const char *name : own_backgrounds()) {
        Image img;
        load_committed(name, &img);
        ASSERT_EQ(img.width, 128);
        ASSERT_EQ(img.height, 128);
        for (bool by_row : {false, true}) {
            double inside = 0;
            for (int k = 0; k < 127; ++k) inside += line_difference(img, k, k + 1, by_row);
            inside /= 127;
            const double seam = line_difference(img, 127, 0, by_row);
            EXPECT_LE(seam, inside) << name << (by_row ? " rows" : " columns");
            // A flat image would pass trivially: there must be structure.
            EXPECT_GT(inside, 0.5) << name;
        }
    }
}

TEST(AssetImages, BackgroundsAreDarkAndDistinct) {
    const std::vector<const char *> backgrounds = own_backgrounds();
    const int count = (int)backgrounds.size();
    double means[3][3];
    for (int i = 0; i < count; ++i) {
        Image img;
        load_committed(backgrounds[i], &img);
        ASSERT_EQ(img.width * img.height, 128 * 128);
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x) sum += img.channel(x, y, c);
            means[i][c] = sum / (128 * 128);
            EXPECT_LE(means[i][c], 96.0) << backgrounds[i] << " channel " << c;
        }
    }
    // Each pair of moods differs clearly in its average colour.
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j) {
            double d = 0;
            for (int c = 0; c < 3; ++c) d += std::abs(means[i][c] - means[j][c]);
            EXPECT_GT(d, 30.0) << backgrounds[i] << " vs " << backgrounds[j];
        }
}

TEST(AssetImages, FontAtlasIs256SquareGrey) {
    Image img;
    load_committed("font.bmp", &img);
    ASSERT_EQ(img.width, 256);
    ASSERT_EQ(img.height, 256);
    int brightest = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const uint32_t p = img.pixels[y * 256 + x];
            ASSERT_EQ(p >> 24, 0u);
            ASSERT_EQ(p & 0xFF, p >> 8 & 0xFF) << "not grey at " << x << "," << y;
            ASSERT_EQ(p & 0xFF, p >> 16 & 0xFF) << "not grey at " << x << "," << y;
            if ((int)(p & 0xFF) > brightest) brightest = (int)(p & 0xFF);
        }
    EXPECT_EQ(brightest, 255); // white letters, full range
}

// Cell i holds code 33 + i. Printable codes have ink, at most 11 columns
// wide, with a clear texel on every side (the filter reads neighbours and
// the atlas wraps); codes 127 to 160 are empty.
TEST(AssetImages, GlyphsStayInsideTheirCells) {
    Image img;
    load_committed("font.bmp", &img);
    ASSERT_EQ(img.width, 256);
    ASSERT_EQ(img.height, 256);
    int baseline_ink_rows[2] = {0, 0}; // bottom ink row of 'H' and 'x'
    for (int i = 0; i < 128; ++i) {
        const int code = 33 + i, x0 = (i % 16) * 16, y0 = (i / 16) * 32;
        int left = 16, right = -1, top = 32, bottom = -1;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 16; ++x)
                if (img.pixels[(y0 + y) * 256 + x0 + x] & 0xFF) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        if (code > 126) {
            EXPECT_EQ(right, -1) << "code " << code << " should be empty";
            continue;
        }
        ASSERT_GE(right, 0) << "code " << code << " has no ink";
        EXPECT_GE(left, 1) << "code " << code;
        EXPECT_LE(right, 14) << "code " << code;
        EXPECT_GE(top, 1) << "code " << code;
        EXPECT_LE(bottom, 30) << "code " << code;
        EXPECT_LE(right - left + 1, 11) << "code " << code;
        // Roughly centred: the side margins differ by at most one texel.
        EXPECT_LE(std::abs(left - (15 - right)), 1) << "code " << code;
        if (code == 'H') baseline_ink_rows[0] = bottom;
        if (code == 'x') baseline_ink_rows[1] = bottom;
    }
    // One baseline for all cells.
    EXPECT_EQ(baseline_ink_rows[0], baseline_ink_rows[1]);
}

} // namespace
