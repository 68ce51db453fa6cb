// The deterministic sine and arctangent, and the tables built from them
// pinned to the bytes they have always had.
#include "background/tables.h"
#include "background/trig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

uint64_t fnv1a(const void *data, size_t size) {
    const auto *bytes = static_cast<const unsigned char *>(data);
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    return h;
}

// Taken from the tables as glibc's sin and atan2 built them; a platform
// whose build gives other bytes draws other frames.
TEST(Tables, SameBytesOnEveryPlatform) {
    build_sine_tables();
    EXPECT_EQ(fnv1a(sine_table, sizeof sine_table), 0x94e9be67d48fcff6ull);
    EXPECT_EQ(fnv1a(sine_fixed, sizeof sine_fixed), 0x2aa963d953840256ull);

    const size_t words = size_t{POLAR_SIZE} * POLAR_SIZE;
    polar_table = static_cast<int32_t *>(malloc(sizeof(int32_t) * words));
    ASSERT_NE(polar_table, nullptr);
    build_polar_table();
    EXPECT_EQ(fnv1a(polar_table, sizeof(int32_t) * words), 0xa2a34de7f40d18c3ull);
    EXPECT_EQ(fnv1a(polar_row_offset, sizeof polar_row_offset), 0xdad893aa2ef1c752ull);
    free(polar_table);
    polar_table = nullptr;
}

TEST(Trig, SineCloseToTheLibrary) {
    // Half turns and quarter turns included: sin(pi) is the double's
    // distance from pi, not 0.
    for (int i = -4096; i <= 4096; ++i) {
        const double x = i * 3.141592653589793 * 0.0009765625;
        EXPECT_NEAR(trig_sin(x), std::sin(x), 4e-16) << "x=" << x;
    }
    EXPECT_EQ(trig_sin(0.0), 0.0);
    EXPECT_DOUBLE_EQ(trig_sin(3.141592653589793), 1.2246467991473532e-16);
    for (double x : {1e-300, 1e-8, 100.0, 12345.678, -99999.0})
        EXPECT_NEAR(trig_sin(x), std::sin(x), 4e-16 * (1 + std::fabs(x) / 1000)) << "x=" << x;
}

TEST(Trig, ArctangentExactOnAxesAndDiagonals) {
    const double PI = 3.141592653589793;
    struct Case {
        double y, x, angle;
    };
    const Case cases[] = {
        {0, 5, 0},      {5, 0, PI / 2},      {0, -5, PI},           {-5, 0, -PI / 2},
        {7, 7, PI / 4}, {7, -7, 3 * PI / 4}, {-7, -7, -3 * PI / 4}, {-7, 7, -PI / 4},
        {0, 0, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(trig_atan2(c.y, c.x), c.angle) << c.y << ", " << c.x;
}

TEST(Trig, ArctangentCloseToTheLibrary) {
    for (int y = -60; y <= 60; y += 3)
        for (int x = -61; x <= 61; x += 2)
            EXPECT_NEAR(trig_atan2(y, x), std::atan2(y, x), 5e-16) << y << ", " << x;
    for (double t : {1e-12, 0.0624, 0.0626, 0.5, 0.99999, 1e12})
        EXPECT_NEAR(trig_atan2(t, 1.0), std::atan2(t, 1.0), 5e-16) << t;
}

} // namespace
