// The script run against a virtual clock at 60 frames a second, watched
// from the presenter after every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/data.h"
#include "base/clock.h"
#include "app/display.h"
#include "app/frame.h"
#include "app/script.h"
#include "app/startup.h"
#include "background/background.h"
#include "background/tables.h"
#include "text/font.h"
#include "text/texts.h"

namespace {

int64_t presents = 0;
int64_t stop_after = -1; // escape from the endless script after this many frames

int32_t virtual_clock() {
    return static_cast<int32_t>(presents * 1000 / 60);
}

// Objects a script call retired just before a frame: set_all_text_mode and
// fade_out_text both end the entry and set the expiry 500 ms ahead.
struct Retire {
    int32_t at;
    std::vector<std::string> texts; // sorted
    bool single;
    int position; // of a single object
    int heading_then;
    std::string text_at_heading;
};

struct Watch {
    int max_alive = 0;
    int32_t prev_now = 0;
    int prev_count = 0;
    bool prev_title = false;
    std::vector<int> count_before_title; // table size when the title was added
    std::vector<int32_t> title_at;
    std::vector<int32_t> credits_seen_at; // frames showing a credits text
    bool credits_over_black = true;
    int32_t prev_morph_left = 0;
    std::vector<int> morph_targets; // image index of each new morph
    std::vector<Retire> retires;
} watch;

struct Escape {};

bool is(const TextObject &o, const char *text) {
    return std::strcmp(o.text, text) == 0;
}

int watching_present(const uint32_t *) {
    watch.max_alive = std::max(watch.max_alive, static_cast<int>(text_count));
    bool title = false, credits = false;
    Retire r{now_ms, {}, false, -1, heading, ""};
    for (int p = 0; p < text_count; p++) {
        const TextObject &o = text_objects[p];
        EXPECT_NE(o.flags, 0) << "compaction leaves no dead object behind";
        title = title || is(o, "Quorvanta #25");
        credits = credits || is(o, "burlinoKQ") || is(o, "code") || is(o, "pics");
        if (o.fade_in_end_ms == 0 && o.expire_ms == watch.prev_now + FADE_MS) {
            r.texts.push_back(o.text);
            r.position = p;
        }
    }
    if (title && !watch.prev_title) {
        watch.count_before_title.push_back(watch.prev_count);
        watch.title_at.push_back(now_ms);
    }
    if (credits) {
        watch.credits_seen_at.push_back(now_ms);
        watch.credits_over_black = watch.credits_over_black && morph_target == nullptr;
    }
    if (morph_frames_left > watch.prev_morph_left) {
        int index = -1;
        for (int i = 0; i < 3; i++)
            if (morph_target == bg_images[i]) index = i;
        watch.morph_targets.push_back(index);
    }
    watch.prev_morph_left = morph_frames_left;
    if (!r.texts.empty()) {
        std::sort(r.texts.begin(), r.texts.end());
        r.single = r.texts.size() == 1;
        if (heading >= 0 && heading < text_count) r.text_at_heading = text_objects[heading].text;
        watch.retires.push_back(r);
    }
    watch.prev_title = title;
    watch.prev_count = text_count;
    watch.prev_now = now_ms;
    ++presents;
    if (presents == stop_after) throw Escape{};
    return 1;
}
int fake_open(const char *, int, int) {
    return 1;
}
int fake_close() {
    return 1;
}
const DisplayLayer watching_layer = {fake_open, watching_present, fake_close};

void ignore_glyph(int, float, float, float, float, int, Colour, Colour, float) {}

using Texts = std::vector<std::string>;

// What each retirement of one loop pass takes, in order: the all-leave steps
// take every object, the heading fades one.
struct ExpectedRetire {
    Texts texts;
    bool heading_fade;
};
const std::vector<ExpectedRetire> pass_retires = {
    {{"Quorvanta #25", "presented in Blur-O-Rama(TM)", "resulTRo!", "the Reelvanta"}, false},
    {{"hello!"}, true},
    {{"the rankings"}, true},
    {{"bonus/malus"}, true},
    {{"25", "QUORVANTA-", "the Reelvanta", "well..."}, false},
    {{"random greetz"}, true},
    {{"bye bye!"}, false},
};
const ExpectedRetire credits_retire = {
    {"burlinoKQ", "code", "music", "narim", "pics", "zub", "zub"}, false};

void expect_retire(const Retire &got, const ExpectedRetire &want) {
    SCOPED_TRACE("retire at " + std::to_string(got.at));
    EXPECT_EQ(got.texts, want.texts);
    if (want.heading_fade) {
        // fade_out_text(heading) hit the heading it was kept for.
        ASSERT_TRUE(got.single);
        EXPECT_EQ(got.position, got.heading_then);
        EXPECT_EQ(got.text_at_heading, want.texts[0]);
    }
}

class Script : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every frame draws the background, which needs its images.
        data_use_root(RESULTRO_SOURCE_DIR "/data");
        ASSERT_EQ(init_background(), 1);
        data_use_root(nullptr);
        build_sine_tables();
        frame_buffer = static_cast<uint32_t *>(calloc(SCREEN_WIDTH * SCREEN_HEIGHT, 4));
        presents = 0;
        stop_after = -1;
        watch = Watch{};
        now_ms = 0;
        text_count = 0;
        heading = 0;
        clock_use(virtual_clock);
        display_use(&watching_layer);
        draw_glyph_hook = ignore_glyph;
    }
    void TearDown() override {
        clock_use(nullptr);
        display_use(nullptr);
        draw_glyph_hook = nullptr;
        free(frame_buffer);
        frame_buffer = nullptr;
        free_background();
        text_count = 0;
        now_ms = 0;
    }
};

TEST_F(Script, StepTablesHoldTheirSteps) {
    EXPECT_EQ(credit_step_count, 15);
    EXPECT_EQ(loop_step_count, 63);
}

TEST_F(Script, PaletteAtFullIntensityPointEight) {
    struct Case {
        Colour c;
        float r, g, b;
    } cases[] = {
        {RED, 0.8f, 0, 0},         {GREEN, 0, 0.8f, 0},      {BLUE, 0, 0, 0.8f},
        {YELLOW, 0.8f, 0.8f, 0},   {CYAN, 0, 0.8f, 0.8f},    {MAGENTA, 0.8f, 0, 0.8f},
        {WHITE, 0.8f, 0.8f, 0.8f}, {GREY, 0.4f, 0.4f, 0.4f}, {BLACK, 0, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.c.r, c.r);
        EXPECT_EQ(c.c.g, c.g);
        EXPECT_EQ(c.c.b, c.b);
    }
}

TEST_F(Script, ShowPageStacksOneGradientOfLines) {
    play_for(0);
    const int32_t start = now_ms;
    show_page(text_pages + 2 * PAGE_LINES * PAGE_LINE_SIZE, MODE_FLIP, YELLOW, BLUE);
    ASSERT_EQ(text_count, 7);
    Colour top = YELLOW;
    int32_t prev_created = start - 300;
    for (int i = 0; i < 7; i++) {
        SCOPED_TRACE(i);
        const TextObject &o = text_objects[i];
        const char *line = text_pages + (2 * PAGE_LINES + i) * PAGE_LINE_SIZE;
        EXPECT_EQ(o.text, line);
        EXPECT_EQ(o.mode, MODE_FLIP);
        EXPECT_EQ(o.flags, TEXT_ALIVE);
        EXPECT_FLOAT_EQ(o.scale_x, 0.5f);
        EXPECT_FLOAT_EQ(o.y, 120.0f + 16.0f * i);
        // Centred on x = 160.
        EXPECT_FLOAT_EQ(o.x + (std::strlen(line) - 1) * 4.0f, 160.0f);
        // Each line's bottom is the next one's top; the last ends on BLUE.
        EXPECT_EQ(o.top.r, top.r);
        EXPECT_EQ(o.top.b, top.b);
        const float t = (i + 1) / 7.0f;
        EXPECT_FLOAT_EQ(o.bottom.r, 0.8f * (1.0f - t));
        EXPECT_FLOAT_EQ(o.bottom.b, 0.8f * t);
        top = o.bottom;
        // 300 ms apart (plus the frame in progress), each living 18 s.
        const int32_t created = o.fade_in_end_ms - FADE_MS;
        EXPECT_EQ(o.expire_ms - created, 18000);
        EXPECT_GE(created - prev_created, 300);
        EXPECT_LE(created - prev_created, 300 + 17);
        prev_created = created;
    }
    EXPECT_EQ(text_objects[6].bottom.b, BLUE.b);
    EXPECT_EQ(text_objects[6].bottom.r, 0.0f);
}

TEST_F(Script, CreditsThenOneLoopPass) {
    run_credits();
    const int32_t credits_end = clock_ms();
    EXPECT_GE(credits_end, 6000);
    EXPECT_LE(credits_end, 6000 + 7 * 1000 / 60 + 1);
    EXPECT_TRUE(watch.retires.empty()) << "the credits leave after their last frame";

    run_loop_pass();
    const int32_t pass = clock_ms() - credits_end;
    // 216.3 s of waits, each running on by at most one frame.
    EXPECT_GE(pass, 216300);
    EXPECT_LE(pass, 216300 + 88 * 1000 / 60 + 1);
    EXPECT_EQ(text_count, 0) << "the table is empty after the pass";

    ASSERT_EQ(watch.count_before_title.size(), 1u);
    EXPECT_EQ(watch.count_before_title[0], 0) << "the title is added to an empty table";
    EXPECT_EQ(watch.max_alive, 11);
    ASSERT_EQ(watch.retires.size(), 1 + pass_retires.size());
    expect_retire(watch.retires[0], credits_retire);
    for (size_t i = 0; i < pass_retires.size(); i++)
        expect_retire(watch.retires[1 + i], pass_retires[i]);
}

TEST_F(Script, RunScriptShowsTheCreditsOnceThenLoops) {
    // Credits, a whole pass, and the next pass up to its first retirement.
    stop_after = (6000 + 216300 + 1500 + 16000) * 60 / 1000;
    EXPECT_THROW(run_script(), Escape);

    ASSERT_EQ(watch.title_at.size(), 2u);
    EXPECT_EQ(watch.count_before_title, (std::vector<int>{0, 0}));
    const int32_t period = watch.title_at[1] - watch.title_at[0];
    EXPECT_GE(period, 216300);
    EXPECT_LE(period, 216300 + 88 * 1000 / 60 + 1);
    ASSERT_FALSE(watch.credits_seen_at.empty());
    EXPECT_LT(watch.credits_seen_at.back(), watch.title_at[0]) << "credits are shown once";
    EXPECT_LT(watch.credits_seen_at.back(), 7000);
    EXPECT_TRUE(watch.credits_over_black) << "no morph before the loop starts";
    // The second pass morphs back toward image 1, then on to image 0.
    EXPECT_EQ(watch.morph_targets, (std::vector<int>{1, 0, 2, 1, 0}));
    EXPECT_LE(watch.max_alive, 11);

    ASSERT_EQ(watch.retires.size(), 2 + pass_retires.size());
    expect_retire(watch.retires[0], credits_retire);
    for (size_t i = 0; i < pass_retires.size(); i++)
        expect_retire(watch.retires[1 + i], pass_retires[i]);
    expect_retire(watch.retires.back(), pass_retires[0]);
}

} // namespace
