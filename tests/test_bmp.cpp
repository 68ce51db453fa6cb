// The bitmap reader over a table of well-formed and damaged files.
#include "base/bmp.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;

void put16(Bytes &b, size_t at, uint32_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}
void put32(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

// Test pattern, rows counted from the top of the image.
uint32_t rgb_at(int x, int y) {
    return static_cast<uint32_t>(((x * 37 + y) & 0xFF) << 16 | ((y * 11) & 0xFF) << 8 |
                                 ((x + 3 * y + 1) & 0xFF));
}
uint8_t index_at(int x, int y, int entries = 256) {
    return static_cast<uint8_t>((x * 7 + y * 13 + 5) % entries);
}
// Palette words including a nonzero reserved byte in some entries.
uint32_t palette_word(int i) {
    return static_cast<uint32_t>(i) * 0x01030507u ^ 0x00A05010u;
}

struct Fixture {
    int32_t width, height;
    int bits;
    int compression = 0;
    uint32_t colours_used = 0;
    uint32_t header = 40; // information header size
    int entries = 256;    // palette entries written (8-bit)
    size_t gap = 0;       // junk between the headers (and palette) and the rows
};

// A BMP file as a writer would lay it out: bottom-up rows with padding
// filled with junk, so a reader that uses it shows up; the rows where the
// file header says.
Bytes make_bmp(const Fixture &s) {
    const int32_t w = s.width < 0 ? 0 : s.width;
    const int32_t h = s.height < 0 ? 0 : s.height;
    const size_t row = ((s.bits == 24 ? 3 * size_t(w) : size_t(w)) + 3) & ~size_t{3};
    const size_t palette_at = 14 + s.header;
    const size_t data_at = palette_at + (s.bits == 8 ? 4 * size_t(s.entries) : 0) + s.gap;
    Bytes b(data_at + row * size_t(h), 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<uint32_t>(b.size()));
    put32(b, 10, static_cast<uint32_t>(data_at));
    put32(b, 14, s.header);
    put32(b, 18, static_cast<uint32_t>(s.width));
    put32(b, 22, static_cast<uint32_t>(s.height));
    put16(b, 26, 1);
    put16(b, 28, static_cast<uint32_t>(s.bits));
    put32(b, 30, static_cast<uint32_t>(s.compression));
    put32(b, 46, s.colours_used);
    for (size_t i = 54; i < palette_at; ++i) b[i] = 0xAB; // the larger headers' fields
    if (s.bits == 8)
        for (int i = 0; i < s.entries; ++i) put32(b, palette_at + 4 * size_t(i), palette_word(i));
    for (size_t i = data_at - s.gap; i < data_at; ++i) b[i] = 0xCC;
    for (int32_t k = 0; k < h; ++k) {
        const int32_t y = h - 1 - k; // k-th stored row is image row h-1-k
        unsigned char *p = b.data() + data_at + size_t(k) * row;
        for (size_t i = 0; i < row; ++i) p[i] = 0xEE;
        for (int32_t x = 0; x < w; ++x) {
            if (s.bits == 24) {
                uint32_t c = rgb_at(x, y);
                p[3 * x] = c & 0xFF;
                p[3 * x + 1] = (c >> 8) & 0xFF;
                p[3 * x + 2] = (c >> 16) & 0xFF;
            } else {
                p[x] = index_at(x, y, s.entries);
            }
        }
    }
    return b;
}

std::vector<uint32_t> expected_pixels(const Fixture &s) {
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x)
            out.push_back(s.bits == 24 ? rgb_at(x, y) : palette_word(index_at(x, y, s.entries)));
    return out;
}

int open_fd_count() {
    int n = 0;
#ifdef __linux__
    // Elsewhere (under Wine, say) the folder, if any, is not this
    // program's own descriptors.
    if (DIR *d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
#endif
    return n;
}

// A scratch working directory with a data/ folder, entered for the test.
class BmpFiles : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(scratch_.ok()); }
    static void write(const char *name, const Bytes &b) {
        FILE *f = fopen((std::string("data/") + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fwrite(b.data(), 1, b.size(), f), b.size());
        fclose(f);
    }
    ScratchDir scratch_{"resultro-bmp-", ScratchDir::ENTER_WITH_DATA};
};

struct LoadCase {
    const char *what;
    Bytes file;
    bool loads;
    Fixture image; // expected image when it loads
};

Bytes truncated(Bytes b, size_t keep) {
    b.resize(keep);
    return b;
}

Bytes with_field(Bytes b, size_t at, uint32_t v) {
    put32(b, at, v);
    return b;
}

std::vector<LoadCase> load_cases() {
    const Fixture w128{128, 2, 24};
    const Fixture w3{3, 4, 24};
    const Fixture w5{5, 3, 24};
    const Fixture p5{5, 2, 8, 0, 2}; // colours-used below 256: palette still 256 entries
    const Fixture p1{1, 1, 8};
    const Fixture sq64{64, 64, 24};
    const Fixture widest{BMP_MAX_SIDE, 2, 8};
    std::vector<LoadCase> v = {
        {"24-bit, 128 wide, no padding", make_bmp(w128), true, w128},
        {"24-bit, 3 wide, 3 padding bytes", make_bmp(w3), true, w3},
        {"24-bit, 5 wide, 1 padding byte", make_bmp(w5), true, w5},
        {"8-bit, 5 wide, colours used 2", make_bmp(p5), true, p5},
        {"8-bit, 1 x 1", make_bmp(p1), true, p1},
        {"64 x 64 is not size-checked here", make_bmp(sq64), true, sq64},
        {"width at the limit", make_bmp(widest), true, widest},
        {"extra bytes after the rows",
         [] {
             Bytes b = make_bmp(Fixture{3, 4, 24});
             b.insert(b.end(), 17, 0x55);
             return b;
         }(),
         true, w3},
    };
    // The larger information headers, and rows wherever the file header
    // puts them.
    for (uint32_t header : {108u, 124u}) {
        const Fixture rgb{5, 3, 24, 0, 0, header};
        const Fixture pal{5, 3, 8, 0, 0, header};
        v.push_back({"24-bit, larger header", make_bmp(rgb), true, rgb});
        v.push_back({"8-bit, larger header", make_bmp(pal), true, pal});
    }
    const Fixture gap24{3, 4, 24, 0, 0, 40, 256, 7};
    const Fixture gap8{5, 2, 8, 0, 0, 124, 256, 10};
    v.push_back({"24-bit rows after a gap", make_bmp(gap24), true, gap24});
    v.push_back({"8-bit rows after a gap", make_bmp(gap8), true, gap8});
    // A palette as long as the colours-used field says, the rows right after.
    const Fixture short_pal{5, 3, 8, 0, 3, 40, 3};
    const Fixture short_pal5{7, 2, 8, 0, 16, 124, 16};
    v.push_back({"8-bit, 3-entry palette", make_bmp(short_pal), true, short_pal});
    v.push_back(
        {"8-bit, 16-entry palette, 124-byte header", make_bmp(short_pal5), true, short_pal5});
    for (int c : {1, 2, 3}) {
        v.push_back({"compressed 24-bit", make_bmp(Fixture{4, 4, 24, c}), false, {}});
        v.push_back({"compressed 8-bit", make_bmp(Fixture{4, 4, 8, c}), false, {}});
    }
    for (int bits : {1, 4, 16, 32, 0})
        v.push_back({"unsupported depth", with_field(make_bmp(w5), 28, uint32_t(bits)), false, {}});
    const Bytes good24 = make_bmp(w5);
    const Bytes good8 = make_bmp(p5);
    for (size_t keep : {size_t{0}, size_t{10}, size_t{14}, size_t{20}, size_t{33}, size_t{53}})
        v.push_back({"truncated header", truncated(good24, keep), false, {}});
    v.push_back({"truncated palette", truncated(good8, 1000), false, {}});
    v.push_back({"8-bit with no pixel rows", truncated(good8, 1078), false, {}});
    v.push_back({"last row one byte short", truncated(good24, good24.size() - 1), false, {}});
    v.push_back({"last row missing", truncated(good24, good24.size() - 16), false, {}});
    v.push_back({"8-bit last row short", truncated(good8, good8.size() - 3), false, {}});
    v.push_back({"24-bit no pixel rows", truncated(good24, 54), false, {}});
    const struct {
        int32_t w, h;
    } bad_sizes[] = {{0, 4},
                     {4, 0},
                     {-5, 4},
                     {5, -3}, // top-down
                     {BMP_MAX_SIDE + 1, 1},
                     {1, BMP_MAX_SIDE + 1},
                     {INT_MAX, INT_MAX},
                     {INT_MIN, 1},
                     {65536, 65536}};
    for (const auto &s : bad_sizes) {
        Bytes b = make_bmp(w5);
        put32(b, 18, static_cast<uint32_t>(s.w));
        put32(b, 22, static_cast<uint32_t>(s.h));
        v.push_back({"bad size", b, false, {}});
    }
    // Information headers this reader does not know.
    for (uint32_t header : {0u, 12u, 16u, 52u, 56u, 64u, 100u, 0xFFFFFFFFu})
        v.push_back({"unknown header size", with_field(make_bmp(w5), 14, header), false, {}});
    Bytes not_bm = make_bmp(w5);
    not_bm[0] = 'X';
    v.push_back({"no BM magic", not_bm, false, {}});
    for (uint32_t at : {0u, 14u, 53u})
        v.push_back({"rows inside the headers", with_field(make_bmp(w5), 10, at), false, {}});
    v.push_back({"rows past the end", with_field(make_bmp(w5), 10, 1u << 20), false, {}});
    v.push_back({"8-bit rows inside the palette",
                 with_field(make_bmp(Fixture{5, 2, 8}), 10, 54 + 1020),
                 false,
                 {}});
    v.push_back({"colours used 257 over a short palette",
                 with_field(make_bmp(short_pal), 46, 257),
                 false,
                 {}});
    const Fixture too_many{5, 2, 8, 0, 1000};
    v.push_back({"colours used 1000 over 256 entries", make_bmp(too_many), true, too_many});
    v.push_back({"colours used beyond the gap", with_field(make_bmp(short_pal), 46, 4), false, {}});
    {
        // A pixel naming an entry the palette does not have.
        Bytes b = make_bmp(short_pal);
        b[14 + 40 + 3 * 4 + 2] = 3;
        v.push_back({"index beyond a short palette", b, false, {}});
    }
    // Sizes within the limit but far more rows than the file has.
    v.push_back({"huge height, short file", with_field(make_bmp(w5), 22, BMP_MAX_SIDE), false, {}});
    return v;
}

TEST_F(BmpFiles, LoadsExactlyOrFailsCleanly) {
    int n = 0;
    for (const LoadCase &c : load_cases()) {
        SCOPED_TRACE(std::string(c.what) + " (case " + std::to_string(n++) + ")");
        write("t.bmp", c.file);
        const int fds = open_fd_count();
        int32_t w = -7, h = -9;
        uint32_t *px = load_bmp("t.bmp", &w, &h);
        EXPECT_EQ(open_fd_count(), fds) << "file left open";
        if (!c.loads) {
            EXPECT_EQ(px, nullptr);
            EXPECT_EQ(w, -7);
            EXPECT_EQ(h, -9);
            free(px);
            continue;
        }
        ASSERT_NE(px, nullptr);
        EXPECT_EQ(w, c.image.width);
        EXPECT_EQ(h, c.image.height);
        const std::vector<uint32_t> want = expected_pixels(c.image);
        EXPECT_EQ(std::vector<uint32_t>(px, px + want.size()), want);
        free(px);
    }
}

TEST_F(BmpFiles, PixelBytesAndRowOrder) {
    // Two rows of one 24-bit pixel: stored bottom first.
    Bytes b = make_bmp(Fixture{1, 2, 24});
    const unsigned char bottom[] = {0x10, 0x20, 0x30};
    const unsigned char top[] = {0x01, 0x02, 0x03};
    memcpy(b.data() + 54, bottom, 3);
    memcpy(b.data() + 58, top, 3);
    write("two.bmp", b);
    int32_t w = 0, h = 0;
    uint32_t *px = load_bmp("two.bmp", &w, &h);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px[0], 0x00030201u);
    EXPECT_EQ(px[1], 0x00302010u);
    free(px);
}

TEST_F(BmpFiles, MissingFileFails) {
    int32_t w = -7, h = -9;
    EXPECT_EQ(load_bmp("absent.bmp", &w, &h), nullptr);
    EXPECT_EQ(w, -7);
    EXPECT_EQ(h, -9);
}

// The decoder reads only the bytes it is given: one byte short fails.
TEST(BmpMemory, DecodesBytesInMemoryAndNoFurther) {
    const Fixture s{3, 4, 24};
    const Bytes b = make_bmp(s);
    int32_t w = 0, h = 0;
    uint32_t *px = load_bmp_memory(b.data(), b.size(), &w, &h);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(px, px + 12), expected_pixels(s));
    free(px);
    w = h = -1;
    EXPECT_EQ(load_bmp_memory(b.data(), b.size() - 1, &w, &h), nullptr);
    EXPECT_EQ(load_bmp_memory(nullptr, 0, &w, &h), nullptr);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
}

// Each refusal says why in words a person can act on, and of what kind.
TEST(BmpMemory, SaysWhyItRefuses) {
    const Bytes good = make_bmp(Fixture{5, 3, 24});
    Bytes png = good;
    memcpy(png.data(), "\x89PNG\r\n", 6);
    const Fixture short_pal{5, 3, 8, 0, 3, 40, 3};
    Bytes wild_index = make_bmp(short_pal);
    wild_index[14 + 40 + 3 * 4] = 9;
    const struct {
        Bytes file;
        BmpRefusal kind;
        const char *reason;
    } cases[] = {
        {{}, BMP_CUT_SHORT, "empty"},
        {png, BMP_NOT_BMP, "a PNG picture, not a BMP file"},
        {Bytes{'G', 'I', 'F', '8', '9', 'a'}, BMP_NOT_BMP, "a GIF picture, not a BMP file"},
        {Bytes(20, 'x'), BMP_NOT_BMP, "not a BMP file"},
        {truncated(good, 30), BMP_CUT_SHORT, "cut short inside its headers"},
        {with_field(good, 14, 12), BMP_UNSUPPORTED, "an OS/2 bitmap (12-byte header)"},
        {with_field(good, 14, 56), BMP_UNSUPPORTED, "a 56-byte information header"},
        {with_field(good, 28, 32), BMP_UNSUPPORTED, "32 bits per pixel"},
        {make_bmp(Fixture{4, 4, 8, 1}), BMP_UNSUPPORTED, "compressed (run-length)"},
        {make_bmp(Fixture{4, 4, 24, 3}), BMP_UNSUPPORTED, "compressed (method 3)"},
        {with_field(good, 22, uint32_t(-3)), BMP_UNSUPPORTED, "stored top row first"},
        {with_field(good, 18, 0), BMP_MALFORMED, "0 x 3 pixels"},
        {with_field(good, 18, 20000), BMP_MALFORMED, "20000 x 3 pixels; at most 16384 on a side"},
        {with_field(good, 10, 20), BMP_MALFORMED,
         "its pixels start at byte 20, inside its headers"},
        {with_field(make_bmp(short_pal), 46, 5), BMP_MALFORMED, "its palette runs into its pixels"},
        {wild_index, BMP_MALFORMED, "pixel (0, 2) uses colour 9 of a palette of 3"},
        {truncated(good, good.size() - 4), BMP_CUT_SHORT, "cut short: 44 of its 48 bytes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        BmpInfo info;
        EXPECT_EQ(decode_bmp(c.file.data(), c.file.size(), &info), nullptr);
        EXPECT_EQ(info.refusal, c.kind);
        EXPECT_NE(strstr(info.reason, c.reason), nullptr) << "said: " << info.reason;
    }
    BmpInfo info;
    uint32_t *px = decode_bmp(good.data(), good.size(), &info);
    ASSERT_NE(px, nullptr);
    free(px);
    EXPECT_EQ(info.refusal, BMP_ACCEPTED);
    EXPECT_STREQ(info.reason, "");
    EXPECT_EQ(info.width, 5);
    EXPECT_EQ(info.height, 3);
    EXPECT_EQ(info.bits, 24);
}

} // namespace
