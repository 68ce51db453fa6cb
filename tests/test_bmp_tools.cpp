// The bitmap reader on files that real tools write: ImageMagick's convert
// with its default settings and as BMP3, 24-bit and 8-bit with a palette,
// what it writes that is refused, and our own asset writer.
#include "base/bmp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets.h"
#include "scratch_dir.h"

namespace {

using Pixels = std::vector<uint32_t>;

struct Picture {
    int width, height;
    Pixels pixels; // 0x00RRGGBB, rows top to bottom
};

// Many colours; odd width, so 24-bit and 8-bit rows both carry padding.
Picture true_colour(int w, int h) {
    Picture p{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.pixels.push_back(uint32_t((x * 7 + y * 3) & 255) << 16 |
                               uint32_t((y * 23 + x) & 255) << 8 |
                               uint32_t((x * y * 5 + 11) & 255));
    return p;
}

// 64 colours: few enough for a palette, too many for 4 bits.
Picture few_colours(int w, int h) {
    Picture p{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t i = uint32_t(x * 5 + y * 3) % 64;
            p.pixels.push_back(((i * 37) & 255) << 16 | ((i * 91) & 255) << 8 |
                               ((i * 13 + 5) & 255));
        }
    return p;
}

Picture grey(int w, int h) {
    Picture p{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.pixels.push_back(uint32_t((x * 7 + y * 17) & 255) * 0x010101u);
    return p;
}

std::vector<unsigned char> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>());
}

// A binary PPM, or PGM for a grey picture, which convert reads without
// guessing.
void write_pnm(const std::string &path, const Picture &p) {
    bool is_grey = true;
    for (uint32_t c : p.pixels) is_grey = is_grey && c == (c & 0xFF) * 0x010101u;
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fprintf(f, "%s\n%d %d\n255\n", is_grey ? "P5" : "P6", p.width, p.height);
    for (uint32_t c : p.pixels) {
        const unsigned char rgb[3] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
        fwrite(is_grey ? rgb + 2 : rgb, 1, is_grey ? 1 : 3, f);
    }
    fclose(f);
}

// What convert itself reads back from a file it wrote: the truth to match,
// since it may have changed colours on the way in (a palette of levels).
Pixels read_back(const std::string &path, size_t count) {
    const std::string raw = path + ".rgb";
    const std::string command = "convert '" + path + "' -depth 8 'rgb:" + raw + "'";
    if (system(command.c_str()) != 0) return {};
    const std::vector<unsigned char> b = read_file(raw);
    Pixels out;
    for (size_t i = 0; i + 2 < b.size() && out.size() < count; i += 3)
        out.push_back(uint32_t(b[i]) << 16 | uint32_t(b[i + 1]) << 8 | b[i + 2]);
    return out;
}

uint32_t le32(const std::vector<unsigned char> &b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

class ToolFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        if (system("convert -version > /dev/null 2>&1") != 0)
            FAIL() << "ImageMagick's convert is not installed (tools/install-deps.sh --tests)";
        ASSERT_TRUE(scratch_.ok());
        dir_ = scratch_.path();
    }
    ScratchDir scratch_{"resultro-bmp-tools-"};
    std::string dir_;
};

struct ConvertCase {
    const char *what;
    Picture (*source)(int, int);
    int width, height;
    const char *options; // convert's options and the output format prefix
    uint32_t header, data_at, bits, compression;
    const char *refusal; // null when the reader must read it exactly
};

TEST_F(ToolFiles, ImageMagickFilesReadExactlyOrAreRefusedWithAReason) {
    const ConvertCase cases[] = {
        // What convert writes by default for a picture: a 124-byte header.
        {"default, full-size background", true_colour, 128, 128, "", 124, 138, 24, 0, nullptr},
        {"default", true_colour, 37, 11, "", 124, 138, 24, 0, nullptr},
        {"default, grey picture: 108-byte header", grey, 37, 11, "", 108, 122, 24, 0, nullptr},
        {"-type TrueColor", few_colours, 37, 11, "-type TrueColor", 124, 138, 24, 0, nullptr},
        {"BMP3", true_colour, 37, 11, "BMP3:", 40, 54, 24, 0, nullptr},
        {"-type TrueColor BMP3", grey, 37, 11, "-type TrueColor BMP3:", 40, 54, 24, 0, nullptr},
        {"palette, uncompressed", few_colours, 37, 11, "-type Palette -compress None", 124, 1162, 8,
         0, nullptr},
        {"palette, uncompressed, BMP3", few_colours, 37, 11,
         "-type Palette -compress None BMP3:", 40, 1078, 8, 0, nullptr},
        {"grey palette, uncompressed", grey, 37, 11, "-type Palette -compress None", 124, 1162, 8,
         0, nullptr},
        // What it writes that this reader does not read.
        {"with alpha: 32-bit", true_colour, 37, 11, "-alpha on", 124, 138, 32, 3,
         "32 bits per pixel"},
        {"palette, default compression", few_colours, 37, 11, "-type Palette", 124, 1162, 8, 1,
         "compressed (run-length)"},
        {"16 colours: 4-bit", few_colours, 37, 11, "-colors 16", 124, 202, 4, 0,
         "4 bits per pixel"},
        {"two colours: 1-bit", true_colour, 37, 11, "-type Bilevel", 108, 130, 1, 0,
         "1 bits per pixel"},
        {"OS/2 bitmap", true_colour, 37, 11, "BMP2:", 12, 26, 24, 0, "an OS/2 bitmap"},
    };
    int n = 0;
    for (const ConvertCase &c : cases) {
        SCOPED_TRACE(c.what);
        const Picture src = c.source(c.width, c.height);
        const std::string in = dir_ + "/in" + std::to_string(n) + ".pnm";
        const std::string out = dir_ + "/out" + std::to_string(n++) + ".bmp";
        write_pnm(in, src);
        std::string options = c.options, prefix;
        const size_t colon = options.find(':');
        if (colon != std::string::npos) {
            const size_t start = options.rfind(' ', colon);
            prefix = options.substr(start == std::string::npos ? 0 : start + 1);
            options.erase(start == std::string::npos ? 0 : start);
        }
        const std::string command = "convert '" + in + "' " + options + " '" + prefix + out + "'";
        ASSERT_EQ(system(command.c_str()), 0) << command;
        const std::vector<unsigned char> file = read_file(out);
        ASSERT_GE(file.size(), 34u);
        // The case really is the layout it names.
        EXPECT_EQ(le32(file, 14), c.header);
        EXPECT_EQ(le32(file, 10), c.data_at);
        // (An OS/2 header has 16-bit sizes: its depth is at byte 24.)
        const size_t bits_at = c.header == 12 ? 24 : 28;
        EXPECT_EQ(file[bits_at] | file[bits_at + 1] << 8, int(c.bits));
        if (c.header > 12) {
            EXPECT_EQ(le32(file, 30), c.compression);
        }

        BmpInfo info;
        uint32_t *px = decode_bmp(file.data(), file.size(), &info);
        if (c.refusal) {
            EXPECT_EQ(px, nullptr);
            EXPECT_NE(strstr(info.reason, c.refusal), nullptr) << "said: " << info.reason;
            free(px);
            continue;
        }
        ASSERT_NE(px, nullptr) << info.reason;
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        const Pixels got(px, px + src.pixels.size());
        free(px);
        const Pixels want = read_back(out, src.pixels.size());
        ASSERT_EQ(want.size(), got.size()) << "convert could not read back " << out;
        size_t wrong = 0;
        for (size_t i = 0; i < got.size(); ++i) wrong += got[i] != want[i];
        EXPECT_EQ(wrong, 0u) << "of " << got.size() << " pixels";
        if (c.bits == 24) {
            EXPECT_EQ(got, src.pixels) << "a 24-bit file keeps every colour";
        }
    }
}

// Our own writer's files, at the sizes the show uses and odd ones.
TEST(OwnFiles, AssetWriterFilesReadExactly) {
    for (int w : {1, 3, 5, 128}) {
        const Picture p = true_colour(w, 7);
        const Bytes file = bmp_rgb24(p.width, p.height, p.pixels);
        BmpInfo info;
        uint32_t *px = decode_bmp(file.data(), file.size(), &info);
        ASSERT_NE(px, nullptr) << info.reason;
        EXPECT_EQ(Pixels(px, px + p.pixels.size()), p.pixels) << "24-bit, width " << w;
        free(px);

        const Picture g = grey(w, 7);
        std::vector<uint8_t> levels;
        for (uint32_t c : g.pixels) levels.push_back(uint8_t(c));
        const Bytes grey_file = bmp_grey8(g.width, g.height, levels);
        px = decode_bmp(grey_file.data(), grey_file.size(), &info);
        ASSERT_NE(px, nullptr) << info.reason;
        EXPECT_EQ(Pixels(px, px + g.pixels.size()), g.pixels) << "8-bit, width " << w;
        free(px);
    }
}

} // namespace
