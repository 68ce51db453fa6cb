// The SDL2 display layer in a real X server (run by e2e/display.sh,
// which starts one; skipped where there is no display).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "app/display.h"
#include "platform/sdl/sdl_platform.h"

namespace {

bool have_display() { return getenv("DISPLAY") && *getenv("DISPLAY"); }

class Display : public ::testing::Test {
  protected:
    void SetUp() override { display_use(&sdl_display_layer); }
    void TearDown() override { display_use(nullptr); }
};

TEST_F(Display, CloseWithoutOpenReleasesNothing) { EXPECT_EQ(display_close(), 0); }

TEST_F(Display, PresentsArePacedToTheRefresh) {
    if (!have_display()) GTEST_SKIP() << "no X display";
    ASSERT_NE(display_open("pacing", 320, 240), 0);
    std::vector<uint32_t> pixels(320 * 240, 0x00336699);
    // Settle first: the layer notices a renderer that ignores vsync
    // within a few frames.
    for (int i = 0; i < 20; ++i) display_present(pixels.data());
    auto start = std::chrono::steady_clock::now();
    const int frames = 60;
    for (int i = 0; i < frames; ++i) display_present(pixels.data());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(display_close(), 1);
    EXPECT_EQ(display_close(), 0);
    // 60 Hz where the rate is unknown; anything from 50 to 75 Hz passes.
    double hz = frames / seconds;
    EXPECT_GT(hz, 45.0);
    EXPECT_LT(hz, 80.0);
}

} // namespace
