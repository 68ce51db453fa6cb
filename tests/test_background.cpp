// Background tests: the pattern against a direct evaluation, the morph, the windows.
#include "background/background.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/frame.h"
#include "app/script.h"
#include "base/data.h"
#include "base/screen.h"
#include "base/simd.h"
#include "background/tables.h"
#include "scratch_dir.h"

namespace {

constexpr int FRAME_PIXELS = SCREEN_WIDTH * SCREEN_HEIGHT;

// Image i of the fixtures, rows from the top; plenty of zero bytes so the
// first morph step shows both outcomes.
uint32_t image_pixel(int i, int x, int y) {
    const uint32_t b = static_cast<uint32_t>((x * (i + 3) + y) & 0xFF);
    const uint32_t g = (x + y) % 3 == 0 ? 0 : static_cast<uint32_t>((y * 5 + i * 40) & 0xFF);
    const uint32_t r = static_cast<uint32_t>(255 - ((x ^ y) & 0xFF)) * (i != 1 || x < 64);
    return r << 16 | g << 8 | b;
}

void write_bmp24(const std::string &path, int w, int h, int i) {
    const size_t row = (3 * size_t(w) + 3) & ~size_t{3};
    std::vector<unsigned char> b(54 + row * size_t(h), 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) b[at + k] = (v >> (8 * k)) & 0xFF;
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, uint32_t(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < h; ++y) {
        unsigned char *p = b.data() + 54 + size_t(h - 1 - y) * row;
        for (int x = 0; x < w; ++x) {
            uint32_t c = image_pixel(i, x, y);
            p[3 * x] = c & 0xFF;
            p[3 * x + 1] = (c >> 8) & 0xFF;
            p[3 * x + 2] = (c >> 16) & 0xFF;
        }
    }
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(b.data(), 1, b.size(), f), b.size());
    fclose(f);
}

const uint8_t *bytes(const uint32_t *p) {
    return reinterpret_cast<const uint8_t *>(p);
}

// A scratch working directory holding the three pictures the show names.
class DataDir : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.ok());
        for (int i = 0; i < 3; ++i) write_image(i, BG_SIZE, BG_SIZE);
    }
    void TearDown() override { free_background(); }
    static std::string name(int i) {
        return std::string("data/") + data_file_names[DATA_BACKGROUND_1 + i];
    }
    static void write_image(int i, int w, int h) { write_bmp24(name(i), w, h, i); }
    ScratchDir scratch_{"resultro-bg-", ScratchDir::ENTER_WITH_DATA};
};

TEST_F(DataDir, InitLoadsTheThreeImagesInOrder) {
    ASSERT_EQ(init_background(data_file_names + DATA_BACKGROUND_1), 1);
    ASSERT_NE(polar_table, nullptr);
    EXPECT_EQ(polar_table[480 * POLAR_SIZE + 481], 65536);
    ASSERT_NE(bg_texture, nullptr);
    for (int k = 0; k < BG_PIXELS; ++k) ASSERT_EQ(bg_texture[k], 0u);
    EXPECT_EQ(morph_target, nullptr);
    EXPECT_EQ(morph_frames_left, 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(bg_images[i], nullptr);
        for (int y = 0; y < BG_SIZE; y += 17)
            for (int x = 0; x < BG_SIZE; x += 5)
                ASSERT_EQ(bg_images[i][y * BG_SIZE + x], image_pixel(i, x, y)) << i;
    }
}

TEST_F(DataDir, InitFailsOnMissingOrWrongSizedImages) {
    struct Case {
        const char *what;
        int image, w, h; // w == 0: delete the file
    };
    const Case cases[] = {
        {"first missing", 0, 0, 0},        {"second missing", 1, 0, 0},
        {"third missing", 2, 0, 0},        {"third 64 x 64", 2, 64, 64},
        {"second 128 x 127", 1, 128, 127}, {"first 129 x 128", 0, 129, 128},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.w == 0)
            ASSERT_EQ(unlink(name(c.image).c_str()), 0);
        else
            write_image(c.image, c.w, c.h);
        EXPECT_EQ(init_background(data_file_names + DATA_BACKGROUND_1), 0);
        EXPECT_EQ(bg_images[c.image], nullptr);
        free_background();
        free_background(); // harmless a second time
        EXPECT_EQ(polar_table, nullptr);
        EXPECT_EQ(bg_texture, nullptr);
        for (uint32_t *image : bg_images) EXPECT_EQ(image, nullptr);
        write_image(c.image, BG_SIZE, BG_SIZE);
    }
}

TEST(FreeBackground, SafeWhenNothingWasAllocated) {
    free_background();
    free_background();
    EXPECT_EQ(polar_table, nullptr);
}

TEST(BackgroundWindows, CornersAtKnownTimes) {
    build_sine_tables();
    struct Case {
        int32_t ms;
        BgWindows w;
    };
    const Case cases[] = {
        {0, {320, 360, 320, 360}},    {4, {320, 360, 320, 360}},    {8, {320, 360, 321, 361}},
        {1024, {410, 424, 448, 360}}, {2048, {448, 360, 320, 360}}, {4096, {320, 360, 320, 360}},
        {4100, {319, 360, 320, 360}},
    };
    for (const Case &c : cases) {
        const BgWindows w = background_windows(c.ms);
        EXPECT_EQ(w.x1, c.w.x1) << c.ms;
        EXPECT_EQ(w.y1, c.w.y1) << c.ms;
        EXPECT_EQ(w.x2, c.w.x2) << c.ms;
        EXPECT_EQ(w.y2, c.w.y2) << c.ms;
    }
    // Centres seen through the windows at (480 - X, 480 - Y).
    const BgWindows a = background_windows(1024);
    EXPECT_EQ(480 - a.x1, 70);
    EXPECT_EQ(480 - a.y1, 56);
    EXPECT_EQ(480 - a.x2, 32);
    EXPECT_EQ(480 - a.y2, 120);
}

TEST(BackgroundWindows, StayInsideTheGridOverAFullCycle) {
    build_sine_tables();
    for (int32_t ms : {0, 1 << 30, INT32_MAX - 8192 * 4, -8192 * 4}) {
        for (int32_t k = 0; k < 8192 * 4; ++k) {
            const BgWindows w = background_windows(ms + k);
            for (int32_t x : {w.x1, w.x2}) ASSERT_TRUE(x >= 192 && x <= 448) << ms + k;
            for (int32_t y : {w.y1, w.y2}) ASSERT_TRUE(y >= 296 && y <= 424) << ms + k;
        }
    }
}

class Render : public DataDir {
  protected:
    void SetUp() override {
        DataDir::SetUp();
        build_sine_tables();
        ASSERT_EQ(init_background(data_file_names + DATA_BACKGROUND_1), 1);
        frame_buffer = static_cast<uint32_t *>(malloc(FRAME_PIXELS * sizeof(uint32_t)));
        ASSERT_NE(frame_buffer, nullptr);
        fill_frame(0xDEADBEEFu);
    }
    void TearDown() override {
        free(frame_buffer);
        frame_buffer = nullptr;
        now_ms = 0;
        DataDir::TearDown();
    }
    static void fill_frame(uint32_t v) {
        for (int k = 0; k < FRAME_PIXELS; ++k) frame_buffer[k] = v;
    }
    static void random_texture(uint32_t seed) {
        std::mt19937 rng(seed);
        for (int k = 0; k < BG_PIXELS; ++k) bg_texture[k] = rng();
    }
    static void frames(int n) {
        for (int k = 0; k < n; ++k) render_background();
    }
    static std::vector<uint8_t> texture_bytes() {
        return std::vector<uint8_t>(bytes(bg_texture), bytes(bg_texture) + BG_PIXELS * 4);
    }
};

TEST_F(Render, BlackBeforeAnySelection) {
    now_ms = 1234;
    render_background();
    for (int k = 0; k < FRAME_PIXELS; ++k) ASSERT_EQ(frame_buffer[k], 0u) << k;
}

TEST_F(Render, CoincidingWindowsShowTexelZero) {
    random_texture(7);
    for (int32_t ms : {0, 4, 4096, 4096 * 3}) {
        fill_frame(0xDEADBEEFu);
        now_ms = ms;
        render_background();
        for (int k = 0; k < FRAME_PIXELS; ++k) ASSERT_EQ(frame_buffer[k], bg_texture[0]) << ms;
    }
}

// Every pixel against the plain reading of the two windows, halves split
// with the shift and the 0xFFFF mask.
TEST_F(Render, EveryPixelMatchesTheWindowLookup) {
    random_texture(11);
    for (int32_t ms : {8, 1024, 2048, 4100, 12345, 777777, 1 << 30}) {
        now_ms = ms;
        render_background();
        const BgWindows w = background_windows(ms);
        int bad = 0;
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
                const int32_t w1 = polar_table[(w.y1 + y) * POLAR_SIZE + w.x1 + x];
                const int32_t w2 = polar_table[(w.y2 + y) * POLAR_SIZE + w.x2 + x];
                const int32_t v = ((w1 >> 16) - (w2 >> 16)) & 127;
                const int32_t u = ((w1 & 0xFFFF) - (w2 & 0xFFFF)) & 127;
                if (frame_buffer[y * SCREEN_WIDTH + x] != bg_texture[v * 128 + u] && ++bad < 5)
                    ADD_FAILURE() << "ms " << ms << " at " << x << "," << y;
            }
        }
        EXPECT_EQ(bad, 0);
    }
    // Four pixels apart at 4100 ms: distance rows differ, so not all texel 0.
    now_ms = 4100;
    render_background();
    bool varied = false;
    for (int k = 0; k < FRAME_PIXELS; ++k) varied |= frame_buffer[k] != bg_texture[0];
    EXPECT_TRUE(varied);
}

// Both drawing forms against the plain reading of polar_table over a whole
// cycle of the centres (t = now_ms >> 2 runs over 2048 steps), which takes
// every window corner to both ends of its range: the compact words the
// pattern is drawn from must cover every word a window can reach.
TEST_F(Render, BothFormsMatchTheTableOverACycle) {
    random_texture(5);
    std::vector<uint32_t> simd(FRAME_PIXELS);
    int32_t lowest_x = 1 << 30, highest_x = 0, lowest_y = 1 << 30, highest_y = 0;
    for (int32_t t = 0; t < 2048; t += 16) {
        const int32_t ms = 4 * t + (t & 3); // the low bits of now_ms drop out
        const BgWindows w = background_windows(ms);
        lowest_x = std::min({lowest_x, w.x1, w.x2});
        highest_x = std::max({highest_x, w.x1, w.x2});
        lowest_y = std::min({lowest_y, w.y1, w.y2});
        highest_y = std::max({highest_y, w.y1, w.y2});
        simd_use(true);
        draw_pattern(ms);
        memcpy(simd.data(), frame_buffer, FRAME_PIXELS * sizeof(uint32_t));
        fill_frame(0xDEADBEEFu);
        simd_use(false);
        draw_pattern(ms);
        simd_use(true);
        ASSERT_EQ(memcmp(simd.data(), frame_buffer, FRAME_PIXELS * sizeof(uint32_t)), 0) << ms;
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
                const int32_t w1 = polar_table[(w.y1 + y) * POLAR_SIZE + w.x1 + x];
                const int32_t w2 = polar_table[(w.y2 + y) * POLAR_SIZE + w.x2 + x];
                const int32_t v = ((w1 >> 16) - (w2 >> 16)) & 127;
                const int32_t u = ((w1 & 0xFFFF) - (w2 & 0xFFFF)) & 127;
                ASSERT_EQ(frame_buffer[y * SCREEN_WIDTH + x], bg_texture[v * 128 + u])
                    << "ms " << ms << " at " << x << "," << y;
            }
    }
    EXPECT_EQ(lowest_x, 192);
    EXPECT_EQ(highest_x, 448);
    EXPECT_EQ(lowest_y, 296);
    EXPECT_EQ(highest_y, 424);
}

TEST_F(Render, MorphWalksOntoTheImageIn255Steps) {
    select_background(1);
    EXPECT_EQ(morph_target, bg_images[1]);
    EXPECT_EQ(morph_frames_left, 256);
    frames(1);
    EXPECT_EQ(morph_frames_left, 255);
    const uint8_t *img = bytes(bg_images[1]);
    const uint8_t *tex = bytes(bg_texture);
    int zeros = 0;
    for (int k = 0; k < BG_PIXELS * 4; ++k) {
        ASSERT_EQ(tex[k], img[k] != 0 ? 1 : 0) << k;
        zeros += img[k] == 0;
    }
    ASSERT_GT(zeros, BG_PIXELS); // the fixture holds both kinds of byte
    frames(254);
    EXPECT_EQ(morph_frames_left, 1);
    EXPECT_EQ(memcmp(bg_texture, bg_images[1], BG_PIXELS * 4), 0);
    frames(1);
    EXPECT_EQ(morph_frames_left, 0);
    EXPECT_EQ(memcmp(bg_texture, bg_images[1], BG_PIXELS * 4), 0);
    frames(3);
    EXPECT_EQ(morph_frames_left, 0);
}

TEST_F(Render, SelectionDuringAMorphWalksOnFromHalfway) {
    select_background(0);
    frames(128);
    EXPECT_EQ(morph_frames_left, 128);
    std::vector<uint8_t> expect = texture_bytes();
    select_background(2);
    EXPECT_EQ(morph_frames_left, 256);
    EXPECT_EQ(texture_bytes(), expect); // selecting alone leaves the texture
    frames(1);
    const uint8_t *img = bytes(bg_images[2]);
    for (int k = 0; k < BG_PIXELS * 4; ++k)
        expect[k] = static_cast<uint8_t>(expect[k] + (img[k] > expect[k]) - (img[k] < expect[k]));
    EXPECT_EQ(texture_bytes(), expect);
    frames(255);
    EXPECT_EQ(morph_frames_left, 0);
    EXPECT_EQ(memcmp(bg_texture, bg_images[2], BG_PIXELS * 4), 0);
}

TEST_F(Render, FrameShowsTheSteppedTexture) {
    select_background(0);
    now_ms = 0; // every pixel is texel 0
    render_background();
    EXPECT_EQ(frame_buffer[0], bg_texture[0]);
    EXPECT_NE(bg_texture[0], 0u);
}

// Left undrawn (the letters alone), the frame is black and the morph
// keeps its pace, so the picture is the same once drawn again.
TEST_F(Render, UndrawnFramesAreBlackAndTheMorphGoesOn) {
    select_background(1);
    frames(20);
    const std::vector<uint8_t> drawn = texture_bytes();
    free_background();
    ASSERT_EQ(init_background(data_file_names + DATA_BACKGROUND_1), 1);
    select_background(1);
    frames(10);
    for (int k = 0; k < 10; ++k) {
        fill_frame(0xDEADBEEFu);
        now_ms = 4100 + k;
        render_background(false);
        for (int i = 0; i < FRAME_PIXELS; ++i) ASSERT_EQ(frame_buffer[i], 0u) << i;
    }
    EXPECT_EQ(texture_bytes(), drawn);
    EXPECT_EQ(morph_frames_left, 256 - 20);
}

TEST(MorphStep, SimdAndPlainGiveTheSameBytes) {
    std::mt19937 rng(2024);
    std::vector<uint32_t> a(BG_PIXELS), b(BG_PIXELS), target(BG_PIXELS);
    for (int round = 0; round < 20; ++round) {
        for (int k = 0; k < BG_PIXELS; ++k) {
            // Mix random words with extremes and equal bytes.
            const uint32_t r = rng();
            a[k] = round % 4 == 0 ? (r & 1 ? 0xFFFFFFFFu : 0) : rng();
            target[k] = r % 5 == 0 ? a[k] : (round % 4 == 1 ? ~a[k] : r);
        }
        memcpy(b.data(), a.data(), BG_PIXELS * sizeof(uint32_t));
        // Several steps in a row: later steps start from earlier results.
        for (int step = 0; step < 3; ++step) {
            simd_use(false);
            morph_step(a.data(), target.data());
            simd_use(true);
            morph_step(b.data(), target.data());
            ASSERT_EQ(a, b) << "round " << round << " step " << step;
        }
    }
    // The plain form itself: one step toward the target per byte.
    uint32_t t[BG_PIXELS] = {0x00FF7F80u, 0x01020304u};
    uint32_t g[BG_PIXELS] = {0xFF0080FFu, 0x01020304u};
    simd_use(false);
    morph_step(t, g);
    simd_use(true);
    EXPECT_EQ(t[0], 0x01FE8081u);
    EXPECT_EQ(t[1], 0x01020304u);
    EXPECT_EQ(t[2], 0u);
    uint32_t s[BG_PIXELS] = {0x00FF7F80u, 0x01020304u};
    morph_step(s, g);
    EXPECT_EQ(memcmp(s, t, sizeof s), 0);
}

} // namespace
