// The frame loop against a clock and a presenter the test controls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/script.h"
#include "base/data.h"
#include "base/clock.h"
#include "app/display.h"
#include "app/frame.h"
#include "app/startup.h"
#include "background/background.h"
#include "background/tables.h"

namespace {

// The clock reads a value the presenter moves on: each present advances
// it by the next entry of frame_costs (or by the last entry, forever).
int32_t fake_now = 0;
std::vector<int32_t> frame_costs;
std::vector<int32_t> seen_now;
int presents = 0;

int32_t fake_clock() { return fake_now; }

int counting_present(const uint32_t *) {
    seen_now.push_back(now_ms);
    int32_t cost = frame_costs.empty() ? 0
                   : presents < static_cast<int>(frame_costs.size()) ? frame_costs[presents]
                                                                     : frame_costs.back();
    fake_now += cost;
    ++presents;
    return 1;
}
int fake_open(const char *, int, int) { return 1; }
int fake_close() { return 1; }
const DisplayLayer fake_layer = {fake_open, counting_present, fake_close};

class FrameLoop : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Every frame draws the background, which needs its images.
        data_use_root(RESULTRO_SOURCE_DIR "/data");
        ASSERT_EQ(init_background(data_file_names + DATA_BACKGROUND_1), 1);
        data_use_root(nullptr);
        build_sine_tables();
    }
    static void TearDownTestSuite() { free_background(); }
    void SetUp() override {
        frame_buffer = static_cast<uint32_t *>(calloc(SCREEN_WIDTH * SCREEN_HEIGHT, 4));
        clock_use(fake_clock);
        display_use(&fake_layer);
        reset();
    }
    static void reset() {
        fake_now = 1000;
        presents = 0;
        seen_now.clear();
        frame_costs.clear();
    }
    void TearDown() override {
        clock_use(nullptr);
        display_use(nullptr);
        free(frame_buffer);
        frame_buffer = nullptr;
    }
};

TEST_F(FrameLoop, FrameCountsForWaits) {
    struct Case {
        int32_t ms;
        std::vector<int32_t> costs;
        int frames;
    } cases[] = {
        {0, {16}, 1},           // zero still draws one frame
        {-250, {16}, 1},        // and so does a negative wait
        {0, {0}, 1},            // even on a clock that stands still
        {100, {16}, 8},         // now 0, 16, ..., 112: the first at or past 100 ends it
        {96, {16}, 7},          // landing exactly on the deadline ends it there
        {100, {500, 16}, 2},    // a slow frame: the frame after it ends the wait
        {100, {0, 0, 0, 50}, 6} // frames that take no time keep the loop going
    };
    for (const Case &c : cases) {
        reset();
        frame_costs = c.costs;
        play_for(c.ms);
        EXPECT_EQ(presents, c.frames) << "wait " << c.ms;
        EXPECT_EQ(wait_start_ms, 1000) << "wait " << c.ms;
        ASSERT_FALSE(seen_now.empty());
        EXPECT_EQ(seen_now.front(), 1000) << "first frame sees the clock at the call";
        EXPECT_GE(seen_now.back() - wait_start_ms, c.ms);
    }
}

TEST_F(FrameLoop, NowIsSampledOncePerFrameAndWaitsChain) {
    frame_costs = {10};
    play_for(25); // frames at 1000, 1010, 1020, 1030
    play_for(0);  // one frame at 1040
    std::vector<int32_t> expected = {1000, 1010, 1020, 1030, 1040};
    EXPECT_EQ(seen_now, expected);
    EXPECT_EQ(wait_start_ms, 1040);
    EXPECT_EQ(now_ms, 1040);
}

TEST_F(FrameLoop, WaitsBehaveTheSameHoursIn) {
    fake_now = 3 * 3600 * 1000 + 7;
    frame_costs = {16};
    play_for(100);
    EXPECT_EQ(presents, 8);
}

} // namespace
