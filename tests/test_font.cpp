// Font atlas loading and glyph quads: the atlas as the filler expects it,
// the corners and cells each letter is cut into.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/data.h"
#include "base/screen.h"
#include "background/tables.h"
#include "raster/filler.h"
#include "raster/polygon.h"
#include "text/font.h"
#include "scratch_dir.h"

namespace {

// Writes a bottom-up 24-bit BMP of the given size whose pixel at (x, y)
// comes from `pixel`.
template <class F> void write_bmp(const std::string &path, int w, int h, F pixel) {
    const int row = (3 * w + 3) & ~3;
    std::vector<unsigned char> b(54 + size_t(row) * h, 0);
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; i++) b[at + i] = (v >> (8 * i)) & 0xFF;
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, uint32_t(b.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, uint32_t(w), 4);
    put(22, uint32_t(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int k = 0; k < h; k++) {
        const int y = h - 1 - k;
        for (int x = 0; x < w; x++) put(54 + size_t(k) * row + 3 * x, pixel(x, y), 3);
    }
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
}

// A scratch directory with a data/ folder, entered for the test.
class DataDir {
  public:
    bool ok() const { return scratch_.ok(); }

  private:
    ScratchDir scratch_{"resultro-font-", ScratchDir::ENTER_WITH_DATA};
};

uint32_t pattern(int x, int y) {
    if (x == 0 && y == 0) return 0xFFFFFFu;
    if (x == 1 && y == 0) return 0xFF00FFu;
    if (x == 2 && y == 0) return 0x010101u;
    return uint32_t((x * 7 + y * 3) & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | uint32_t(x & 0xFF);
}

TEST(LoadFont, HalvesTheAtlasAndBuildsTables) {
    DataDir dir;
    ASSERT_TRUE(dir.ok());
    write_bmp("data/font.bmp", 256, 256, pattern);
    std::memset(filter_weights, 0, sizeof filter_weights);
    ASSERT_EQ(load_font(), 1);
    ASSERT_NE(font_texture, nullptr);
    EXPECT_EQ(font_texture[0], 0x7F7F7Fu);
    EXPECT_EQ(font_texture[1], 0x7F007Fu);
    EXPECT_EQ(font_texture[2], 0u);
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            uint32_t want = pattern(x, y);
            want = ((want >> 17 & 0x7F) << 16) | ((want >> 9 & 0x7F) << 8) | (want >> 1 & 0x7F);
            ASSERT_EQ(font_texture[y * 256 + x], want) << x << "," << y;
        }
    EXPECT_EQ(glyph_u[0], 0.0f);
    EXPECT_EQ(glyph_v[0], 0.0f);
    EXPECT_EQ(glyph_u[15], 240.0f);
    EXPECT_EQ(glyph_v[16], 32.0f);
    EXPECT_EQ(glyph_u[127], 240.0f);
    EXPECT_EQ(glyph_v[127], 224.0f);
    EXPECT_EQ(filter_weights[255].lane[0], 32640);
    EXPECT_EQ(filter_weights[256].lane[2], 32640);
    // The filler's coverage describes the halved atlas.
    EXPECT_TRUE(atlas_coverage_ready());
    free(font_texture);
    font_texture = nullptr;
}

// The atlas the program ships with loads, and its letters draw.
TEST(LoadFont, ShippedAtlasLoadsAndDraws) {
    data_use_root(RESULTRO_SOURCE_DIR "/data");
    const int loaded = load_font();
    data_use_root(nullptr);
    ASSERT_EQ(loaded, 1);
    for (int i = 0; i < 256 * 256; i++) ASSERT_EQ(font_texture[i] & 0x808080u, 0u) << i;

    std::vector<uint32_t> frame(320 * 240, 0u);
    frame_buffer = frame.data();
    build_sine_tables();
    draw_glyph('A', 160.0f, 120.0f, 1.0f, 1.0f, 0, Colour{0.8f, 0.8f, 0.8f},
               Colour{0.8f, 0.8f, 0.8f}, 1.0f);
    int lit = 0;
    for (uint32_t p : frame) lit += p != 0;
    EXPECT_GT(lit, 100);
    EXPECT_LT(lit, 23 * 46);
    frame_buffer = nullptr;
    free(font_texture);
    font_texture = nullptr;
}

TEST(LoadFont, FailsOnMissingUnreadableOrWrongSizedAtlas) {
    struct Case {
        const char *name;
        int w, h; // 0: no file; -1: not a bitmap
    };
    const Case cases[] = {
        {"missing", 0, 0},       {"not a bitmap", -1, -1}, {"256 x 255", 256, 255},
        {"255 x 256", 255, 256}, {"128 x 128", 128, 128},
    };
    for (const Case &c : cases) {
        DataDir dir;
        ASSERT_TRUE(dir.ok());
        if (c.w > 0) {
            write_bmp("data/font.bmp", c.w, c.h, pattern);
        } else if (c.w < 0) {
            FILE *f = fopen("data/font.bmp", "wb");
            ASSERT_NE(f, nullptr);
            fputs("not a bitmap at all", f);
            fclose(f);
        }
        uint32_t *before = font_texture;
        std::memset(filter_weights, 0, sizeof filter_weights);
        EXPECT_EQ(load_font(), 0) << c.name;
        EXPECT_EQ(font_texture, before) << c.name;
        EXPECT_EQ(filter_weights[256].lane[0], 0) << c.name;
    }
}

// Glyph geometry, read back through the filler hook.
struct Recorded {
    Vertex v[3];
};
std::vector<Recorded> recorded;
void record(Vertex *a, Vertex *b, Vertex *c) {
    recorded.push_back(Recorded{{*a, *b, *c}});
}

class Glyph : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        build_sine_tables();
        for (int i = 0; i < 128; i++) {
            glyph_u[i] = float(i & 15) * 16.0f;
            glyph_v[i] = float(i >> 4) * 32.0f;
        }
    }
    void SetUp() override {
        recorded.clear();
        fill_triangle_hook = record;
    }
    void TearDown() override { fill_triangle_hook = nullptr; }
    static void draw(int code, float x, float y, int rotation, float scale = 1.0f,
                     float intensity = 1.0f) {
        draw_glyph(code, x, y, scale, scale, rotation, top, bottom, intensity);
    }
    // The four corners: the first triangle is (0, 1, 2), the second
    // (3, 2, 1); both on screen, so they reach the filler unchanged.
    static std::vector<Vertex> quad() {
        EXPECT_EQ(recorded.size(), 2u);
        if (recorded.size() != 2) return {};
        return {recorded[0].v[0], recorded[0].v[1], recorded[0].v[2], recorded[1].v[0]};
    }
    static constexpr Colour top{1.0f, 0.5f, 0.25f};
    static constexpr Colour bottom{0.0f, 0.75f, 1.0f};
};

::testing::AssertionResult at(const Vertex &v, int x, int y) {
    if (v.x == x && v.y == y) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << v.x << ", " << v.y << ") instead of (" << x << ", " << y << ")";
}

TEST_F(Glyph, UprightQuadAtRotationZero) {
    draw(33, 160.0f, 120.0f, 0, 1.0f, 0.5f);
    std::vector<Vertex> q = quad();
    ASSERT_EQ(q.size(), 4u);
    EXPECT_TRUE(at(q[0], 148, 97));
    EXPECT_TRUE(at(q[1], 171, 97));
    EXPECT_TRUE(at(q[2], 148, 142));
    EXPECT_TRUE(at(q[3], 171, 142));
    // The second triangle shares the diagonal.
    EXPECT_TRUE(at(recorded[1].v[1], 148, 142));
    EXPECT_TRUE(at(recorded[1].v[2], 171, 97));
    // Colours scaled by the intensity, top above, bottom below.
    EXPECT_FLOAT_EQ(q[0].r, 0.5f);
    EXPECT_FLOAT_EQ(q[1].g, 0.25f);
    EXPECT_FLOAT_EQ(q[1].b, 0.125f);
    EXPECT_FLOAT_EQ(q[2].r, 0.0f);
    EXPECT_FLOAT_EQ(q[3].g, 0.375f);
    EXPECT_FLOAT_EQ(q[3].b, 0.5f);
}

TEST_F(Glyph, DiamondAtMinusQuarterTurnOfTheCell) {
    draw(40, 160.0f, 120.0f, -256);
    std::vector<Vertex> q = quad();
    ASSERT_EQ(q.size(), 4u);
    EXPECT_TRUE(at(q[0], 160, 88));
    EXPECT_TRUE(at(q[1], 176, 120));
    EXPECT_TRUE(at(q[2], 144, 120));
    EXPECT_TRUE(at(q[3], 160, 152));
}

TEST_F(Glyph, RotationWrapsEveryFullTurn) {
    const int base[] = {0, 77, -300, 1500};
    for (int r : base) {
        recorded.clear();
        draw(65, 150.5f, 110.25f, r, 1.5f);
        const std::vector<Recorded> want = recorded;
        for (int turn :
             {2048, -2048, 2048 * 1000, INT_MAX / 2048 * 2048, -(INT_MAX / 2048 * 2048)}) {
            recorded.clear();
            draw(65, 150.5f, 110.25f, r + turn, 1.5f);
            ASSERT_EQ(recorded.size(), want.size());
            for (size_t i = 0; i < want.size(); i++)
                for (int k = 0; k < 3; k++)
                    EXPECT_TRUE(at(recorded[i].v[k], want[i].v[k].x, want[i].v[k].y));
        }
    }
}

TEST_F(Glyph, CornersTruncateTowardZero) {
    // At -256 the left corner sits at x - 16.
    for (float x : {15.3f, 16.7f}) {
        recorded.clear();
        draw(40, x, 120.0f, -256);
        std::vector<Vertex> q = quad();
        ASSERT_EQ(q.size(), 4u);
        EXPECT_EQ(q[2].x, 0) << x;
        EXPECT_EQ(q[1].x, int(x + 16.0f)) << x;
    }
}

TEST_F(Glyph, CodesPickTheirCells) {
    struct Case {
        int code;
        float u, v;
    };
    const Case cases[] = {{33, 0, 0}, {48, 240, 0}, {49, 0, 32}, {126, 208, 160}, {160, 240, 224}};
    for (const Case &c : cases) {
        recorded.clear();
        draw(c.code, 160.0f, 120.0f, 0);
        std::vector<Vertex> q = quad();
        ASSERT_EQ(q.size(), 4u);
        EXPECT_EQ(q[0].u, c.u) << c.code;
        EXPECT_EQ(q[0].v, c.v) << c.code;
        EXPECT_EQ(q[1].u, c.u + 16) << c.code;
        EXPECT_EQ(q[2].v, c.v + 32) << c.code;
        EXPECT_EQ(q[3].u, c.u + 16) << c.code;
        EXPECT_EQ(q[3].v, c.v + 32) << c.code;
    }
}

TEST_F(Glyph, CodesWithoutACellDrawNothing) {
    for (int code : {32, 31, 1, 0, -1, INT_MIN, 161, 255, INT_MAX}) {
        draw(code, 160.0f, 120.0f, 0);
        EXPECT_TRUE(recorded.empty()) << code;
    }
}

TEST_F(Glyph, HookTakesTheCallInstead) {
    static int calls;
    static int seen_code, seen_rotation;
    static float seen_y, seen_intensity;
    calls = 0;
    draw_glyph_hook = [](int code, float, float y, float, float, int rotation, Colour, Colour,
                         float intensity) {
        calls++;
        seen_code = code;
        seen_y = y;
        seen_rotation = rotation;
        seen_intensity = intensity;
    };
    draw(72, 10.0f, 20.0f, 33, 1.0f, 0.25f);
    draw_glyph_hook = nullptr;
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen_code, 72);
    EXPECT_EQ(seen_y, 20.0f);
    EXPECT_EQ(seen_rotation, 33);
    EXPECT_EQ(seen_intensity, 0.25f);
    EXPECT_TRUE(recorded.empty());
}

// Real drawing into a frame: intensity 0 adds nothing; a mirrored letter,
// whose triangles arrive in the other winding, is still drawn.
TEST_F(Glyph, DrawsIntoTheFrame) {
    fill_triangle_hook = nullptr;
    std::vector<uint32_t> frame(320 * 240, 0x00101010u), texture(256 * 256, 0x00404040u);
    frame_buffer = frame.data();
    font_texture = texture.data();
    build_filter_weights();
    build_atlas_coverage();
    const std::vector<uint32_t> before = frame;

    draw(65, 100.0f, 100.0f, 100, 1.0f, 0.0f);
    EXPECT_EQ(frame, before);

    auto changed = [&] {
        int n = 0;
        for (size_t i = 0; i < frame.size(); i++) n += frame[i] != before[i];
        return n;
    };
    draw(65, 100.0f, 100.0f, 0);
    const int upright = changed();
    EXPECT_GT(upright, 900); // about 22 x 45 pixels
    frame = before;
    draw_glyph(65, 100.0f, 100.0f, -1.0f, 1.0f, 0, top, bottom, 1.0f);
    EXPECT_NEAR(changed(), upright, 100);

    // Partly off screen is clipped, not written outside the frame.
    draw(65, 2.0f, 238.0f, 300, 3.0f);
    frame_buffer = nullptr;
    font_texture = nullptr;
}

} // namespace
