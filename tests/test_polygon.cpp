// Clipping against the screen: which triangles reach the filler, with which
// corners, in which order.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "raster/polygon.h"

namespace {

struct Corner {
    int x, y;
};

struct Recorded {
    const Vertex *ptr[3];
    Vertex v[3];
};

std::vector<Recorded> recorded;

void record(Vertex *p0, Vertex *p1, Vertex *p2) {
    recorded.push_back(Recorded{{p0, p1, p2}, {*p0, *p1, *p2}});
}

Vertex make(int x, int y, float u = 0.0f) {
    Vertex v{};
    v.x = x;
    v.y = y;
    v.u = u;
    v.v = 0.5f;
    v.r = 0.25f;
    v.g = 0.5f;
    v.b = 1.0f;
    return v;
}

class Polygon : public ::testing::Test {
  protected:
    void SetUp() override {
        recorded.clear();
        fill_triangle_hook = record;
    }
    void TearDown() override { fill_triangle_hook = nullptr; }

    void draw(Vertex a, Vertex b, Vertex c) {
        va = a;
        vb = b;
        vc = c;
        draw_polygon(&va, &vb, &vc);
    }
    Vertex va, vb, vc;
};

::testing::AssertionResult same_positions(const Recorded &r, const std::vector<Corner> &want) {
    for (int i = 0; i < 3; i++) {
        if (r.v[i].x != want[i].x || r.v[i].y != want[i].y)
            return ::testing::AssertionFailure()
                   << "corner " << i << " is (" << r.v[i].x << ", " << r.v[i].y << "), expected ("
                   << want[i].x << ", " << want[i].y << ")";
    }
    return ::testing::AssertionSuccess();
}

TEST_F(Polygon, OnScreenTriangleIsPassedUnchangedInGivenOrder) {
    const int cases[][6] = {
        {10, 10, 100, 20, 50, 200},
        {0, 0, 319, 0, 0, 239},
        {319, 239, 0, 239, 319, 0},
        {50, 50, 50, 50, 50, 50}, // all corners coincide
    };
    for (const auto &c : cases) {
        recorded.clear();
        draw(make(c[0], c[1], 1.0f), make(c[2], c[3], 2.0f), make(c[4], c[5], 3.0f));
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].ptr[0], &va);
        EXPECT_EQ(recorded[0].ptr[1], &vb);
        EXPECT_EQ(recorded[0].ptr[2], &vc);
        // Only the links are rewritten.
        EXPECT_EQ(recorded[0].v[0].u, 1.0f);
        EXPECT_EQ(recorded[0].v[2].y, c[5]);
    }
}

TEST_F(Polygon, TriangleBeyondOneEdgeDrawsNothing) {
    const int cases[][6] = {
        {-1, 0, -50, 100, -300, 239},  // every x < 0
        {0, -1, 319, -100, 100, -1},   // every y < 0
        {320, 0, 400, 100, 1000, 239}, // every x >= 320
        {0, 240, 319, 300, 100, 240},  // every y >= 240
    };
    for (const auto &c : cases) {
        recorded.clear();
        draw(make(c[0], c[1]), make(c[2], c[3]), make(c[4], c[5]));
        EXPECT_TRUE(recorded.empty()) << c[0] << "," << c[1];
    }
}

TEST_F(Polygon, LeftCutGivesTwoTrianglesAndInterpolatedTexture) {
    draw(make(-20, 10, 0.0f), make(100, 10, 16.0f), make(100, 100, 16.0f));
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_TRUE(same_positions(recorded[0], {{0, 10}, {100, 10}, {100, 100}}));
    EXPECT_TRUE(same_positions(recorded[1], {{0, 10}, {100, 100}, {0, 25}}));
    EXPECT_EQ(recorded[0].ptr[0], recorded[1].ptr[0]);
    EXPECT_EQ(recorded[0].ptr[1], &vb);
    EXPECT_NEAR(recorded[0].v[0].u, 16.0f * 20 / 120, 1e-5);
    // The other attributes are carried along the cut edge too.
    EXPECT_FLOAT_EQ(recorded[0].v[0].b, 1.0f);
    EXPECT_FLOAT_EQ(recorded[0].v[0].r, 0.25f);
}

TEST_F(Polygon, FarEdgesCutOnLastColumnAndRow) {
    // A corner on 319 (239) stays; one on 320 (240) is replaced by
    // crossing points on 319 (239).
    draw(make(319, 10), make(319, 100), make(100, 50));
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].ptr[0], &va);

    recorded.clear();
    draw(make(100, 100), make(320, 100), make(100, 200));
    ASSERT_EQ(recorded.size(), 2u);
    int on_319 = 0;
    for (const Recorded &r : recorded)
        for (const Vertex &v : r.v) {
            EXPECT_LE(v.x, 319);
            on_319 += v.x == 319;
        }
    EXPECT_GT(on_319, 0);

    recorded.clear();
    draw(make(10, 100), make(200, 240), make(10, 200));
    ASSERT_EQ(recorded.size(), 2u);
    for (const Recorded &r : recorded)
        for (const Vertex &v : r.v) EXPECT_LE(v.y, 239);
    EXPECT_TRUE(same_positions(recorded[0], {{10, 100}, {198, 239}, {195, 239}}));
    EXPECT_TRUE(same_positions(recorded[1], {{10, 100}, {195, 239}, {10, 200}}));

    recorded.clear();
    draw(make(-1, 100), make(100, 50), make(100, 150));
    ASSERT_EQ(recorded.size(), 2u);
    for (const Recorded &r : recorded)
        for (const Vertex &v : r.v) EXPECT_GE(v.x, 0);
}

TEST_F(Polygon, CrossingPointsAreTruncatedTowardZero) {
    draw(make(-10, 0), make(10, -1), make(10, 50));
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_TRUE(same_positions(recorded[0], {{0, 0}, {0, 0}, {10, 0}}));
    EXPECT_TRUE(same_positions(recorded[1], {{0, 0}, {10, 0}, {10, 50}}));
    EXPECT_TRUE(same_positions(recorded[2], {{0, 0}, {10, 50}, {0, 25}}));
    EXPECT_EQ(recorded[2].ptr[1], &vc);
}

// The fraction is rounded to float and the coordinate truncated, so a
// crossing can land one pixel apart depending on which end it is measured
// from: near edges measure from the inside corner, far edges from the
// outside one. Each case here differs by a pixel between the two ends.
TEST_F(Polygon, CrossingsAreMeasuredFromTheFixedEnd) {
    draw(make(296, 158), make(-148, 20), make(300, 10));
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_TRUE(same_positions(recorded[0], {{296, 158}, {0, 65}, {0, 16}}));

    recorded.clear();
    draw(make(270, 82), make(321, 31), make(200, 100));
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_TRUE(same_positions(recorded[0], {{270, 82}, {319, 33}, {319, 32}}));
}

TEST_F(Polygon, HexagonIsFannedAroundItsLastCorner) {
    draw(make(-100, 120), make(160, -100), make(420, 120));
    ASSERT_EQ(recorded.size(), 4u);
    for (const Recorded &r : recorded) {
        EXPECT_EQ(r.ptr[0], recorded[0].ptr[0]);
        EXPECT_EQ(r.v[0].x, 0);
        EXPECT_EQ(r.v[0].y, 35);
    }
    // Consecutive fan triangles share an edge.
    for (size_t i = 1; i < recorded.size(); i++)
        EXPECT_EQ(recorded[i].ptr[1], recorded[i - 1].ptr[2]);
    EXPECT_TRUE(same_positions(recorded[0], {{0, 35}, {41, 0}, {278, 0}}));
    EXPECT_TRUE(same_positions(recorded[1], {{0, 35}, {278, 0}, {319, 34}}));
    EXPECT_TRUE(same_positions(recorded[2], {{0, 35}, {319, 34}, {319, 120}}));
    EXPECT_TRUE(same_positions(recorded[3], {{0, 35}, {319, 120}, {0, 120}}));
}

TEST(EdgeCrossing, FillsEveryFieldButTheLink) {
    Vertex from{-10, 30, 0.0f, 8.0f, 0.0f, 1.0f, 0.5f, nullptr};
    Vertex to{30, -10, 40.0f, 0.0f, 1.0f, 0.0f, 0.5f, nullptr};
    Vertex sentinel{};
    Vertex out{};
    out.next = &sentinel;
    edge_at_x(&from, &to, &out, 0);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 20);
    EXPECT_FLOAT_EQ(out.u, 10.0f);
    EXPECT_FLOAT_EQ(out.v, 6.0f);
    EXPECT_FLOAT_EQ(out.r, 0.25f);
    EXPECT_FLOAT_EQ(out.g, 0.75f);
    EXPECT_FLOAT_EQ(out.b, 0.5f);
    EXPECT_EQ(out.next, &sentinel);

    edge_at_y(&from, &to, &out, 0);
    EXPECT_EQ(out.y, 0);
    EXPECT_EQ(out.x, 20);
    EXPECT_FLOAT_EQ(out.u, 30.0f);
    EXPECT_EQ(out.next, &sentinel);

    // The coordinate is truncated, not rounded or floored: -0.75 -> 0.
    Vertex a{0, 0, 0, 0, 0, 0, 0, nullptr}, b{-3, 4, 0, 0, 0, 0, 0, nullptr};
    edge_at_y(&a, &b, &out, 1);
    EXPECT_EQ(out.x, 0);
}

// Random triangles, many of them degenerate or far off screen: whatever
// reaches the filler lies on screen, and the pool (a local array, watched
// by the address sanitizer) is never overrun.
TEST_F(Polygon, EveryPassedTriangleLiesOnScreen) {
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> wide(-2000, 2300);
    std::uniform_int_distribution<int> near_edge(-3, 3);
    std::uniform_int_distribution<int> pick(0, 3);
    const int edges_x[] = {0, 319, 320, -1};
    const int edges_y[] = {0, 239, 240, -1};
    for (int n = 0; n < 200000; n++) {
        Vertex v[3];
        for (Vertex &c : v) {
            switch (n % 3) {
            case 0:
                c = make(wide(rng), wide(rng));
                break;
            case 1: // hugging the screen's edges and corners
                c = make(edges_x[pick(rng)] + near_edge(rng), edges_y[pick(rng)] + near_edge(rng));
                break;
            default:
                c = make(wide(rng) / 8 + 160, wide(rng) / 8 + 120);
                break;
            }
        }
        if (n % 7 == 0) v[2] = v[0]; // collapsed to a line
        recorded.clear();
        draw(v[0], v[1], v[2]);
        ASSERT_LE(recorded.size(), 5u);
        for (const Recorded &r : recorded)
            for (const Vertex &c : r.v) {
                ASSERT_GE(c.x, 0);
                ASSERT_LE(c.x, 319);
                ASSERT_GE(c.y, 0);
                ASSERT_LE(c.y, 239);
            }
    }
}

} // namespace
