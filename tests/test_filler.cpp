// The triangle filler: which pixels a triangle covers, what each one gains,
// the float set-up to the bit, and the SSE2 loop against its plain twin.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include <unistd.h>

#include "base/simd.h"
#include "base/data.h"
#include "base/screen.h"
#include "background/tables.h"
#include "raster/filler.h"
#include "raster/polygon.h"
#include "text/font.h"

#include "filler_paths.h"

namespace {

constexpr int W = 320, H = 240;

std::vector<uint32_t> frame(W *H);
std::vector<uint32_t> texture(256 * 256);

Vertex corner(int x, int y, float u = 0.0f, float v = 0.0f, float c = 1.0f) {
    return Vertex{x, y, u, v, c, c, c, nullptr};
}

class Filler : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        frame_buffer = frame.data();
        font_texture = texture.data();
        std::fill(frame.begin(), frame.end(), 0u);
        std::fill(texture.begin(), texture.end(), 0x007F7F7Fu);
        build_filter_weights();
        build_atlas_coverage();
        simd_use(GetParam());
    }
    void TearDown() override {
        simd_use(true);
        frame_buffer = nullptr;
        font_texture = nullptr;
    }
    static void fill(Vertex a, Vertex b, Vertex c) { fill_triangle(&a, &b, &c); }
    static uint32_t at(int x, int y) { return frame[y * W + x]; }
    // Columns drawn on one row, as [first, last], or {-1, -1} when none.
    static std::pair<int, int> row_extent(int y) {
        int first = -1, last = -1;
        for (int x = 0; x < W; x++)
            if (at(x, y) != 0) {
                if (first < 0) first = x;
                last = x;
            }
        return {first, last};
    }
    static int drawn() {
        int n = 0;
        for (uint32_t p : frame) n += p != 0;
        return n;
    }
};

INSTANTIATE_TEST_SUITE_P(Paths, Filler, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "Simd" : "Plain";
                         });

TEST_P(Filler, WeightTablesSumTo32640) {
    EXPECT_EQ(filter_weights[0].lane[0], 0);
    EXPECT_EQ(filter_weights[255].lane[2], 32640);
    EXPECT_EQ(filter_weights[256].lane[1], 32640);
    EXPECT_EQ(filter_weights[511].lane[0], 0);
    for (int f = 0; f < 256; f++)
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(filter_weights[f].lane[k] + filter_weights[256 + f].lane[k],
                      k < 3 ? 32640 : 0);
        }
}

TEST_P(Filler, FlatOrTooNarrowTrianglesDrawNothing) {
    fill(corner(10, 50), corner(200, 50), corner(100, 50));
    fill(corner(10, 10), corner(10, 20), corner(10, 30));
    EXPECT_EQ(drawn(), 0);
    // w = -1 is still drawn, about one pixel a row.
    fill(corner(10, 10), corner(11, 20), corner(10, 30));
    EXPECT_GT(drawn(), 15);
    for (int y = 0; y < H; y++) {
        auto [first, last] = row_extent(y);
        if (first >= 0) {
            EXPECT_LE(last - first, 1) << y;
        }
        if (y < 10 || y >= 30) {
            EXPECT_EQ(first, -1) << y;
        }
    }
}

TEST_P(Filler, SpansFromLongEdgeOnTheLeft) {
    fill(corner(0, 0), corner(100, 0), corner(0, 10));
    for (int y = 0; y < 10; y++) EXPECT_EQ(row_extent(y), std::make_pair(0, 100 - 10 * y)) << y;
    EXPECT_EQ(row_extent(10).first, -1);
}

TEST_P(Filler, LongEdgeOnTheRightLeavesItsPixelOut) {
    // The mirror image: spans run leftward, stop short of the long edge
    // and end one pixel inside the short edge.
    fill(corner(100, 0), corner(0, 0), corner(0, 10));
    for (int y = 0; y < 10; y++) EXPECT_EQ(row_extent(y), std::make_pair(1, 99 - 10 * y)) << y;
}

TEST_P(Filler, QuadAsTwoTrianglesCoversEachPixelOnce) {
    // Dim enough that a pixel drawn twice shows twice the gain.
    Vertex tl = corner(100, 50, 0, 0, 0.1f), tr = corner(116, 50, 0, 0, 0.1f);
    Vertex bl = corner(100, 82, 0, 0, 0.1f), br = corner(116, 82, 0, 0, 0.1f);
    fill_triangle(&tl, &tr, &bl);
    fill_triangle(&br, &bl, &tr);
    const uint32_t once = at(105, 60);
    ASSERT_NE(once, 0u);
    ASSERT_LT(once & 0xFF, 128u);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            uint32_t want = 0;
            if (y >= 50 && y <= 81 && x >= 100 && x <= 115) want = once;
            if (y == 50 && x == 116) want = once * 2;
            ASSERT_EQ(at(x, y), want) << x << "," << y;
        }
}

// A constant texture position over the whole triangle samples one spot.
struct GainCase {
    const char *name;
    float u, v, colour;
    uint32_t start;
    uint32_t want;
};

TEST_P(Filler, GainsAndSaturation) {
    const GainCase cases[] = {
        {"full colour", 10.0f, 10.0f, 1.0f, 0x00000000u, 0x00FAFAFAu},
        {"colour 0.8", 10.0f, 10.0f, 0.8f, 0x00000000u, 0x00C8C8C8u},
        {"far texels", 10.0f + 255 / 256.0f, 10.0f + 255 / 256.0f, 1.0f, 0, 0x00FAFAFAu},
        {"saturates", 10.0f, 10.0f, 1.0f, 0xAB0AFA0Au, 0xABFFFFFFu},
        {"top byte kept", 10.0f, 10.0f, 0.0f, 0xCD123456u, 0xCD123456u},
    };
    for (const GainCase &c : cases) {
        std::fill(frame.begin(), frame.end(), c.start);
        fill(corner(20, 20, c.u, c.v, c.colour), corner(60, 20, c.u, c.v, c.colour),
             corner(20, 60, c.u, c.v, c.colour));
        EXPECT_EQ(at(25, 25), c.want) << c.name;
        EXPECT_EQ(at(20, 20), c.want) << c.name;
        EXPECT_EQ(at(20, 60), c.start) << c.name;
    }
}

TEST_P(Filler, HalfWayBetweenColumnsAndWrapAround) {
    // Texel column ui holds 127 and column ui + 1 (wrapping) holds 0 on the
    // sampled row; every other texel holds a third value, so reading the
    // wrong texel shows.
    struct Case {
        const char *name;
        float u, v;
    };
    const Case cases[] = {
        {"inside", 20.5f, 10.0f},
        {"column 255 to 0", 255.5f, 10.0f},
        {"last texel", 255.5f, 255.0f},
    };
    for (const Case &c : cases) {
        const int ui = int(c.u), vi = int(c.v);
        std::fill(texture.begin(), texture.end(), 0x00404040u);
        texture[vi * 256 + ui] = 0x007F7F7Fu;
        texture[vi * 256 + (ui + 1) % 256] = 0u;
        build_atlas_coverage();
        std::fill(frame.begin(), frame.end(), 0u);
        fill(corner(20, 20, c.u, c.v), corner(60, 20, c.u, c.v), corner(20, 60, c.u, c.v));
        EXPECT_EQ(at(30, 30), 0x007C7C7Cu) << c.name;
    }
    // Rows alternate the same way: row 255 blends with row 0.
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) texture[y * 256 + x] = (y == 255) ? 0x007F7F7Fu : 0u;
    build_atlas_coverage();
    std::fill(frame.begin(), frame.end(), 0u);
    fill(corner(20, 20, 7.0f, 255.5f), corner(60, 20, 7.0f, 255.5f), corner(20, 60, 7.0f, 255.5f));
    EXPECT_EQ(at(30, 30), 0x007C7C7Cu);
}

TEST_P(Filler, ColourZeroAddsNothing) {
    std::mt19937 rng(7);
    for (uint32_t &t : texture) t = rng() & 0x7F7F7F7Fu;
    build_atlas_coverage();
    for (uint32_t &p : frame) p = rng();
    const std::vector<uint32_t> before = frame;
    fill(corner(0, 0, 3.3f, 9.1f, 0.0f), corner(319, 17, 200.0f, 40.0f, 0.0f),
         corner(40, 239, 90.0f, 250.0f, 0.0f));
    EXPECT_EQ(frame, before);
}

// The set-up's float steps, checked against values worked out one double
// expression at a time and rounded once; rounding each step to float gives
// a different lane in one value of every case.
struct SetupCase {
    Vertex p[3];
    uint16_t pixel[5]; // u, v, b, g, r
    uint16_t row[5];
};

Vertex v7(int x, int y, float u, float v, float r, float g, float b) {
    return Vertex{x, y, u, v, r, g, b, nullptr};
}

TEST_P(Filler, SetUpRoundsEachExpressionOnce) {
    const SetupCase cases[] = {
        {{v7(72, 20, 269.0907287597656f, 262.0753479003906f, 0.7062714099884033f, 0.64493727684021f,
             0.2290322184562683f),
          v7(162, 89, 298.550537109375f, 24.678396224975586f, 0.8966430425643921f,
             0.20964975655078888f, 0.19618380069732666f),
          v7(51, 5, 127.87212371826172f, 32.12421417236328f, 0.2970080077648163f,
             0.37667131423950195f, 0.6577036380767822f)},
         {24054, 50237, 55985, 8223, 8336},
         {520, 65514, 65358, 65472, 232}},
        {{v7(73, 96, 219.78135681152344f, 135.5179901123047f, 0.7709535956382751f,
             0.2775174081325531f, 0.46822425723075867f),
          v7(299, 196, 197.5605926513672f, 115.88729858398438f, 0.5282662510871887f,
             0.838476300239563f, 0.8487588167190552f),
          v7(157, 123, 106.06302642822266f, 237.04403686523438f, 0.6713901162147522f,
             0.7528042197227478f, 0.9878437519073486f)},
         {64337, 1190, 589, 458, 65488},
         {65480, 65486, 123, 182, 65458}},
        {{v7(129, 46, 225.5074462890625f, 77.32723236083984f, 0.8341844081878662f,
             0.9557154774665833f, 0.9443984031677246f),
          v7(169, 51, 21.98296356201172f, 8.055089950561523f, 0.6262879371643066f,
             0.7356232404708862f, 0.6045612096786499f),
          v7(6, 30, 297.3679504394531f, 266.3457336425781f, 0.2325364202260971f,
             0.5481833219528198f, 0.21566841006278992f)},
         {29666, 1671, 11809, 7229, 8237},
         {62179, 62388, 602, 290, 609}},
        {{v7(265, 108, 258.2297058105469f, 174.42857360839844f, 0.8961368203163147f,
             0.41172653436660767f, 0.08988282084465027f),
          v7(313, 34, 124.63481140136719f, 91.67262268066406f, 0.8785243034362793f,
             0.7971632480621338f, 0.6721740365028381f),
          v7(233, 145, 248.08963012695312f, 215.927001953125f, 0.0014071485493332148f,
             0.2902637720108032f, 0.776991069316864f)},
         {2462, 65533, 61561, 65247, 3671},
         {284, 286, 30, 65388, 65280}},
        {{v7(20, 83, 73.6327896118164f, 132.39852905273438f, 0.2943124771118164f,
             0.15541276335716248f, 0.7597882151603699f),
          v7(263, 89, 171.17739868164062f, 290.3294982910156f, 0.5220603346824646f,
             0.9936366081237793f, 0.5382626056671143f),
          v7(57, 105, 146.61326599121094f, 226.8982391357422f, 0.9248232841491699f,
             0.8882498145103455f, 0.6265214681625366f)},
         {85, 145, 65511, 89, 7},
         {849, 1099, 65340, 1082, 931}},
    };
    for (const SetupCase &c : cases) {
        TriangleSetup t;
        ASSERT_EQ(setup_triangle(&c.p[0], &c.p[1], &c.p[2], &t), 1);
        const Lanes &pixel_step_uv = t.pixel_step_uv, &pixel_step_rgb = t.pixel_step_rgb;
        const Lanes &row_step_uv = t.row_step_uv, &row_step_rgb = t.row_step_rgb;
        const uint16_t pixel[5] = {pixel_step_uv.lane[0], pixel_step_uv.lane[1],
                                   pixel_step_rgb.lane[0], pixel_step_rgb.lane[1],
                                   pixel_step_rgb.lane[2]};
        const uint16_t row[5] = {row_step_uv.lane[0], row_step_uv.lane[1], row_step_rgb.lane[0],
                                 row_step_rgb.lane[1], row_step_rgb.lane[2]};
        for (int k = 0; k < 5; k++) {
            EXPECT_EQ(pixel[k], c.pixel[k]) << "pixel lane " << k << " at " << c.p[0].x;
            EXPECT_EQ(row[k], c.row[k]) << "row lane " << k << " at " << c.p[0].x;
        }
        EXPECT_EQ(pixel_step_uv.lane[2] | pixel_step_uv.lane[3] | pixel_step_rgb.lane[3] |
                      row_step_uv.lane[2] | row_step_uv.lane[3] | row_step_rgb.lane[3],
                  0);
    }
}

TEST(EdgeCrossingRounding, AttributeIsRoundedOnce) {
    Vertex from = v7(-33, 189, 201.42344665527344f, 0, 0, 0, 0);
    Vertex to = v7(200, 3, 19.209430694580078f, 0, 0, 0, 0);
    Vertex out{};
    edge_at_x(&from, &to, &out, 0);
    EXPECT_EQ(out.y, 162);
    EXPECT_EQ(out.u, 175.61631774902344f);
}

// Both span loops, thousands of random triangles through the clipper: the
// frames must match byte for byte (tests/filler_paths.h, which the browser
// build runs too).
TEST(FillerPaths, SimdAndPlainDrawTheSameBytes) {
    if (!simd_available()) GTEST_SKIP() << "no SIMD path on this machine";
    long pixels_compared = 0;
    EXPECT_EQ("", filler_paths_differ(&pixels_compared));
    EXPECT_GT(pixels_compared, 0);
}

// ---- blank-span skipping ------------------------------------------------

// Runs `draw` with both span loops, skipping blank spans and drawing every
// span; all frames must agree byte for byte. Returns the frame.
template <class Draw> std::vector<uint32_t> drawn_every_way(Draw draw, const char *what) {
    std::vector<uint32_t> first;
    for (int simd = simd_available() ? 1 : 0; simd >= 0; simd--)
        for (int skip = 1; skip >= 0; skip--) {
            std::vector<uint32_t> out(W * H, 0x00101010u);
            frame_buffer = out.data();
            simd_use(simd != 0);
            filler_skip_blank_spans(skip != 0);
            draw();
            if (first.empty()) {
                first = out;
            } else {
                EXPECT_EQ(0, std::memcmp(first.data(), out.data(), W * H * 4))
                    << what << (simd ? ", simd" : ", plain") << (skip ? ", skipping" : "");
            }
        }
    simd_use(true);
    filler_skip_blank_spans(true);
    frame_buffer = nullptr;
    return first;
}

bool any_ink(const std::vector<uint32_t> &out) {
    for (uint32_t p : out)
        if (p != 0x00101010u) return true;
    return false;
}

// One row from column 20 to 60 whose texture position runs from (u0, v0) to
// (u1, v1); leftward spans come from the mirrored corners.
void one_span(bool leftward, float u0, float v0, float u1, float v1) {
    Vertex a = corner(leftward ? 60 : 20, 10, u0, v0), b = corner(leftward ? 20 : 60, 10, u1, v1);
    Vertex c = corner(leftward ? 60 : 20, 11, u0, v0);
    fill_triangle(&a, &b, &c);
}

// A single inked texel in a blank atlas: spans that end just short of it,
// on it, or reach it only through the +1 neighbour (column or row, with and
// without wrapping from 255 to 0) are drawn exactly as when no span is
// skipped.
TEST(BlankSpans, LoneTexelIsDrawnByEverySpanThatGrazesIt) {
    struct Case {
        const char *name;
        int ink_u, ink_v;
        // Span from (u0, v0) to (u1 + e du, v1 + e dv) for e in [-2, 1].
        float u0, v0, u1, v1, du, dv;
    };
    const Case cases[] = {
        {"along a row toward the column", 100, 60, 90.0f, 60.0f, 99.0f, 60.0f, 1, 0},
        {"along a row, texel on the row below", 100, 60, 90.0f, 59.5f, 99.0f, 59.5f, 1, 0},
        {"down a column toward the row", 100, 60, 100.5f, 50.0f, 100.5f, 59.0f, 0, 1},
        {"diagonal toward the texel", 100, 60, 90.0f, 50.0f, 99.0f, 59.0f, 1, 1},
        {"diagonal, steeper", 100, 60, 97.0f, 40.0f, 99.0f, 59.0f, 0.25f, 1},
        {"column 255 reads column 0", 0, 60, 245.0f, 60.0f, 254.5f, 60.0f, 1, 0},
        {"row 255 reads row 0", 100, 0, 90.0f, 255.25f, 99.0f, 255.25f, 1, 0},
        {"row 255 reads row 0, sloped", 100, 0, 100.5f, 245.0f, 100.5f, 254.5f, 0, 1},
        {"first column", 0, 30, 10.0f, 30.0f, 1.0f, 30.0f, -1, 0},
        {"up past row 0 to the last rows", 100, 253, 100.5f, 10.0f, 100.5f, -2.0f, 0, -1},
    };
    std::vector<uint32_t> atlas(256 * 256, 0u);
    build_filter_weights();
    for (const Case &c : cases) {
        std::fill(atlas.begin(), atlas.end(), 0u);
        atlas[c.ink_v * 256 + c.ink_u] = 0x007F7F7Fu;
        font_texture = atlas.data();
        build_atlas_coverage();
        ASSERT_TRUE(atlas_coverage_ready());
        int inked = 0, runs = 0;
        for (int k = -64; k <= 32; k++) {
            const float e = k / 32.0f;
            for (int leftward = 0; leftward < 2; leftward++) {
                const auto out = drawn_every_way(
                    [&] { one_span(leftward, c.u0, c.v0, c.u1 + e * c.du, c.v1 + e * c.dv); },
                    c.name);
                inked += any_ink(out);
                runs++;
                if (::testing::Test::HasFailure()) return;
            }
        }
        // The sweep must both miss and hit the texel.
        EXPECT_GT(inked, 4) << c.name;
        EXPECT_LT(inked, runs) << c.name;
    }
    font_texture = nullptr;
}

// An atlas installed without rebuilding the coverage is never skipped on:
// the table still describes the previous one.
TEST(BlankSpans, StaleCoverageSkipsNothing) {
    std::vector<uint32_t> blank(256 * 256, 0u), inked(256 * 256, 0x00404040u);
    build_filter_weights();
    font_texture = blank.data();
    build_atlas_coverage();
    font_texture = inked.data();
    EXPECT_FALSE(atlas_coverage_ready());
    const auto out = drawn_every_way(
        [] {
            Vertex a = corner(20, 20, 5.0f, 5.0f), b = corner(80, 30, 60.0f, 9.0f);
            Vertex c = corner(30, 90, 20.0f, 70.0f);
            fill_triangle(&a, &b, &c);
        },
        "stale");
    EXPECT_TRUE(any_ink(out));
    font_texture = nullptr;
    EXPECT_FALSE(atlas_coverage_ready());
}

// Sparse atlases and the shipped font under random triangles, page lines
// and turned letters: skipping blank spans never changes a byte.
TEST(BlankSpans, SparseAtlasesAndTheFontDrawTheSame) {
    build_filter_weights();
    build_sine_tables();
    std::mt19937 rng(99);
    std::vector<uint32_t> sparse(256 * 256);
    auto random_triangles = [&](int n, bool flat_v) {
        std::uniform_int_distribution<int> px(-40, 360), py(-30, 270);
        std::uniform_real_distribution<float> tex(-20.0f, 280.0f), unit(0.0f, 0.5f);
        std::vector<Vertex> tris(3 * size_t(n));
        for (size_t i = 0; i < tris.size(); i++) {
            Vertex &v = tris[i];
            v.x = i % 3 == 0 ? px(rng) : tris[i - 1].x + (int(rng() % 61) - 30);
            v.y = i % 3 == 0 ? py(rng) : tris[i - 1].y + (int(rng() % 61) - 30);
            v.u = tex(rng);
            v.v = flat_v && i % 3 ? tris[i - 1].v : tex(rng);
            v.r = unit(rng);
            v.g = unit(rng);
            v.b = unit(rng);
        }
        return tris;
    };
    auto draw_triangles = [](const std::vector<Vertex> &tris) {
        std::vector<Vertex> copy = tris;
        for (size_t i = 0; i < copy.size(); i += 3)
            draw_polygon(&copy[i], &copy[i + 1], &copy[i + 2]);
    };
    for (int round = 0; round < 6; round++) {
        // Blank but for a few blobs and lone texels, some on the edges.
        std::fill(sparse.begin(), sparse.end(), round % 2 ? 0x7F000000u : 0u);
        for (int blob = 0; blob < 12; blob++) {
            const int x0 = int(rng() % 256), y0 = int(rng() % 256);
            const int w = 1 + int(rng() % 6), h = 1 + int(rng() % 6);
            for (int y = y0; y < y0 + h; y++)
                for (int x = x0; x < x0 + w; x++)
                    sparse[(y & 255) * 256 + (x & 255)] = (rng() & 0x7F7F7Fu) | 0x010000u;
        }
        sparse[0] = sparse[255] = sparse[255 * 256] = 0x00200000u;
        font_texture = sparse.data();
        build_atlas_coverage();
        for (int flat_v = 0; flat_v < 2; flat_v++) {
            const auto tris = random_triangles(150, flat_v != 0);
            drawn_every_way([&] { draw_triangles(tris); }, "sparse atlas");
        }
    }

    data_use_root(RESULTRO_SOURCE_DIR "/data");
    const int loaded = load_font();
    data_use_root(nullptr);
    ASSERT_EQ(loaded, 1);
    ASSERT_TRUE(atlas_coverage_ready());
    const Colour top{0.8f, 0.8f, 0.0f}, bottom{0.8f, 0.0f, 0.8f};
    const char line[] = "1. Somebody Else - A Module Title ..  97";
    for (int y = 8; y < 240; y += 37) {
        const auto out = drawn_every_way(
            [&] {
                for (int i = 0; i < 40; i++)
                    draw_glyph(line[i], 4.0f + 8.0f * i + y % 5 * 0.3f, float(y), 0.5f, 0.5f, 0,
                               top, bottom, 1.0f);
            },
            "page line");
        EXPECT_TRUE(any_ink(out));
    }
    std::uniform_real_distribution<float> sx(-2.0f, 2.0f), pos(-20.0f, 340.0f);
    struct Letter {
        float x, y, scale_x, scale_y;
        int rotation;
    };
    std::vector<Letter> letters(95);
    for (int round = 0; round < 20; round++) {
        for (Letter &l : letters)
            l = Letter{pos(rng), pos(rng), sx(rng), sx(rng), int(rng() % 4096) - 2048};
        drawn_every_way(
            [&] {
                for (int i = 0; i < 95; i++)
                    draw_glyph(33 + i, letters[i].x, letters[i].y, letters[i].scale_x,
                               letters[i].scale_y, letters[i].rotation, top, bottom, 0.9f);
            },
            "turned letters");
        const auto tris = random_triangles(100, round % 2 != 0);
        drawn_every_way([&] { draw_triangles(tris); }, "font atlas");
    }
    free(font_texture);
    font_texture = nullptr;
}

} // namespace
