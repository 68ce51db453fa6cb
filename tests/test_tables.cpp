// The lookup tables against the direct computation of every entry.
#include "background/tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

TEST(SineTables, KnownEntries) {
    build_sine_tables();
    struct Case {
        int i;
        float value;
        int32_t fixed;
    };
    const Case cases[] = {
        {0, 0.0f, 0},
        {1, 0.0030679568f, 201},
        {128, 0.38268343f, 25079},
        {256, 0.70710677f, 46340},
        {511, 0.9999953f, 65535},
        {512, 1.0f, 65536},
        {1025, -0.0030679568f, -201},
        {1536, -1.0f, -65536},
        {2047, -0.0030679568f, -201},
    };
    for (const Case &c : cases) {
        EXPECT_FLOAT_EQ(sine_table[c.i], c.value) << "i=" << c.i;
        EXPECT_EQ(sine_fixed[c.i], c.fixed) << "i=" << c.i;
    }
    // Half a turn is a tiny positive float, yet its fixed value is 0.
    EXPECT_GT(sine_table[1024], 0.0f);
    EXPECT_FLOAT_EQ(sine_table[1024], 1.2246469e-16f);
    EXPECT_EQ(sine_fixed[1024], 0);
}

// Against the library's sine: the float within a float's rounding, the
// fixed value within one unit of 16.16, and exactly antisymmetric.
TEST(SineTables, EveryEntryIsTheSineAndTheFixedIsAntisymmetric) {
    build_sine_tables();
    for (int i = 1; i < 2048; ++i) {
        const double sine = std::sin(i * 3.141592653589793 / 1024);
        EXPECT_NEAR(sine_table[i], sine, 1e-7) << "i=" << i;
        EXPECT_NEAR(sine_fixed[i], sine * 65536.0, 1.0) << "i=" << i;
        EXPECT_EQ(sine_fixed[2048 - i], -sine_fixed[i]) << "i=" << i;
    }
}

class PolarTable : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        polar_table = static_cast<int32_t *>(malloc(sizeof(int32_t) * POLAR_SIZE * POLAR_SIZE));
        ASSERT_NE(polar_table, nullptr);
        build_polar_table();
    }
    static void TearDownTestSuite() {
        free(polar_table);
        polar_table = nullptr;
    }
    // As the background reads it: by the row's offset.
    static int32_t at(int row, int col) { return polar_table[polar_row_offset[row] + col]; }
};

TEST_F(PolarTable, KnownWords) {
    struct Case {
        int row, col;
        int32_t word;
    };
    const Case cases[] = {
        {480, 480, 0},        {480, 481, 65536},    {481, 480, 65664},  {480, 479, 65792},
        {479, 480, 65408},    {479, 481, 65472},    {0, 0, 44433216},   {479, 80, 26214144},
        {479, 880, 26214400}, {477, 880, 26214399}, {481, 0, 31457535},
    };
    for (const Case &c : cases)
        EXPECT_EQ(at(c.row, c.col), c.word) << "row " << c.row << " col " << c.col;
    // Above the centre: upper half 0, lower half 65408 (A = -128 borrows).
    EXPECT_EQ(at(479, 480) >> 16, 0);
    EXPECT_EQ(at(479, 480) & 0xFFFF, 65408);
    EXPECT_EQ(at(477, 880) >> 16, 399);
}

// Every word against a straightforward evaluation of the definition, so
// any shortcut in the builder is held to the direct result.
TEST_F(PolarTable, EveryWordMatchesDirectComputation) {
    const double pi = 3.141592653589793;
    int mismatches = 0;
    for (int dy = -480; dy < 480; ++dy) {
        for (int dx = -480; dx < 480; ++dx) {
            int32_t expect = 0;
            if (dx != 0 || dy != 0) {
                int32_t d = static_cast<int32_t>(std::sqrt(double(dx) * dx + double(dy) * dy));
                int32_t a0 =
                    static_cast<int32_t>(std::atan2(double(dy), double(dx)) * 1024.0 * (1.0 / pi));
                int32_t a = a0 >= 0 ? a0 / 4 : -((-a0 + 3) / 4); // floor division
                ASSERT_GE(a, -256);
                ASSERT_LE(a, 256);
                expect = d * 65536 + a;
            }
            if (at(dy + 480, dx + 480) != expect && ++mismatches <= 10)
                ADD_FAILURE() << "dy " << dy << " dx " << dx << ": " << at(dy + 480, dx + 480)
                              << " != " << expect;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Axes and diagonals give exact products; none may land a hair below.
TEST_F(PolarTable, AxesAndDiagonalsHaveExactDirections) {
    for (int k = 1; k < 480; ++k) {
        EXPECT_EQ(at(480, 480 + k), k * 65536 + 0);   // right
        EXPECT_EQ(at(480 + k, 480), k * 65536 + 128); // down
        EXPECT_EQ(at(480, 480 - k), k * 65536 + 256); // left
        EXPECT_EQ(at(480 - k, 480), k * 65536 - 128); // up
        int32_t d = static_cast<int32_t>(std::sqrt(2.0 * k * k));
        EXPECT_EQ(at(480 + k, 480 + k), d * 65536 + 64);  // down-right
        EXPECT_EQ(at(480 + k, 480 - k), d * 65536 + 192); // down-left
        EXPECT_EQ(at(480 - k, 480 - k), d * 65536 - 192); // up-left
        EXPECT_EQ(at(480 - k, 480 + k), d * 65536 - 64);  // up-right
    }
    EXPECT_EQ(at(480, 0), 480 * 65536 + 256);
}

} // namespace
