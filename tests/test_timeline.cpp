// The timeline against the runner: the script run on a virtual clock at
// several rates, every frame's text table kept, and each timed step found
// where the timeline says, for the built edition and a small one made here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/display.h"
#include "app/script.h"
#include "app/timeline.h"
#include "app/words.h"
#include "background/background.h"
#include "background/tables.h"
#include "base/clock.h"
#include "base/data.h"
#include "base/screen.h"
#include "text/font.h"
#include "text/texts.h"
#include "virtual_screen.h"

namespace {

// One text as the table holds it in a frame: an add is known by its words
// and the moment its entry ends, which no other add shares.
struct Held {
    const char *text;
    int32_t fade_in_end, expire;
};
struct Frame {
    int32_t now;
    std::vector<Held> texts;
};

std::vector<Frame> frames;

int recording_present(const uint32_t *) {
    Frame f{now_ms, {}};
    for (int p = 0; p < text_count; p++)
        f.texts.push_back(
            {text_objects[p].text, text_objects[p].fade_in_end_ms, text_objects[p].expire_ms});
    frames.push_back(f);
    return 1;
}
bool holds(int64_t frame, const char *text, int32_t fade_in_end) {
    if (frame < 0 || frame >= static_cast<int64_t>(frames.size())) return false;
    for (const Held &h : frames[frame].texts)
        if (h.text == text && h.fade_in_end == fade_in_end) return true;
    return false;
}

const char *page_line(const ScriptStep &s, int line) {
    return text_pages + (static_cast<size_t>(s.value) * PAGE_LINES + line) * PAGE_LINE_SIZE;
}

// Whether an exit step acts in [from, to).
bool exit_between(const std::vector<int64_t> &exits, int64_t from, int64_t to) {
    for (int64_t x : exits)
        if (x >= from && x < to) return true;
    return false;
}

// Every timed step of passes 0 .. passes - 1 against the frames recorded.
void expect_timeline_matches(const Timeline &timeline, int passes) {
    const int64_t seen = static_cast<int64_t>(frames.size());
    std::vector<int64_t> exits;
    TimedStep e;
    for (Timeline t = timeline; timeline_next(&t, &e);) {
        if (e.pass > passes) break;
        if (e.effect == EFFECT_ALL_LEAVE || e.effect == EFFECT_HEADING_LEAVES)
            exits.push_back(e.start);
    }
    for (Timeline t = timeline; timeline_next(&t, &e) && e.pass < passes;) {
        SCOPED_TRACE("pass " + std::to_string(e.pass) + " step " + std::to_string(e.index) +
                     " line " + std::to_string(e.line));
        ASSERT_LT(e.end, seen);
        // The step acts between the frames, seeing the earlier one's clock.
        EXPECT_EQ(e.at_ms, e.start > 0 ? frames[e.start - 1].now : 0);
        const int32_t entered = static_cast<int32_t>(e.at_ms + FADE_MS);
        const char *text = e.effect == EFFECT_PAGE_LINE ? page_line(*e.step, e.line)
                           : e.effect == EFFECT_TEXT || e.effect == EFFECT_HEADING
                               ? e.step->look.text
                               : nullptr;
        if (text) {
            EXPECT_TRUE(holds(e.start, text, entered)) << "arrives on its first frame";
            EXPECT_FALSE(holds(e.start - 1, text, entered));
            ASSERT_LT(e.settled, seen);
            EXPECT_GE(frames[e.settled].now, entered) << "settled once its entry is over";
            EXPECT_LT(frames[e.settled - 1].now, entered);
        }
        // A page line leaves by itself, and so does a text with a lifetime.
        if ((e.effect == EFFECT_PAGE_LINE || (e.effect == EFFECT_TEXT && e.gone >= 0)) &&
            e.gone < seen) {
            EXPECT_FALSE(holds(e.gone, text, entered)) << "gone when its life is over";
            if (!exit_between(exits, e.start, e.gone)) {
                EXPECT_TRUE(holds(e.gone - 1, text, entered));
            }
        }
        if (e.effect == EFFECT_ALL_LEAVE || e.effect == EFFECT_HEADING_LEAVES) {
            // What this step sent off leaves on the frame the timeline says.
            ASSERT_LT(e.gone, seen);
            const int32_t deadline = static_cast<int32_t>(e.at_ms + FADE_MS);
            for (const Held &h : frames[e.start].texts) {
                if (h.expire != deadline) continue;
                EXPECT_TRUE(holds(e.gone - 1, h.text, h.fade_in_end));
                EXPECT_FALSE(holds(e.gone, h.text, h.fade_in_end));
            }
            if (e.effect == EFFECT_ALL_LEAVE && e.step->value == MODE_NONE) {
                EXPECT_TRUE(frames[e.start].texts.empty());
            }
        }
        if (e.effect == EFFECT_WAIT || e.effect == EFFECT_PAGE_LINE) {
            // The wait ends on the first frame drawn its length after it began.
            const int32_t ms = e.effect == EFFECT_WAIT ? e.step->value : PAGE_LINE_WAIT_MS;
            const int32_t began = frames[e.start].now;
            EXPECT_GE(frames[e.end - 1].now - began, ms);
            if (e.end - 2 >= e.start) {
                EXPECT_LT(frames[e.end - 2].now - began, ms);
            }
        }
    }
}

class Timed : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        frames.clear();
        ASSERT_TRUE(
            virtual_screen::start(RESULTRO_SOURCE_DIR "/data", GetParam(), recording_present));
    }
    void TearDown() override { virtual_screen::stop(); }
    // Runs the tables for the credits and passes of the loop, checking that
    // each pass ends on the frame the timeline says, then every step.
    void run_and_match(const ScriptStep *credits, int credit_count, const ScriptStep *loop,
                       int loop_count, int passes) {
        const Timeline timeline = timeline_of(GetParam(), credits, credit_count, loop, loop_count);
        run_steps(credits, credit_count);
        for (int pass = 1;; pass++) {
            EXPECT_EQ(static_cast<int64_t>(frames.size()), timeline_pass_start(timeline, pass))
                << "pass " << pass;
            if (pass == passes) break;
            run_steps(loop, loop_count);
        }
        // A frame more, so that what leaves on the last one is seen to go.
        run_steps(loop, loop_count);
        expect_timeline_matches(timeline, passes);
    }
};

TEST_P(Timed, TheEditionsStepsComeWhereTheRunnerDrawsThem) {
    run_and_match(credit_steps, credit_step_count, loop_steps, loop_step_count, 2);
}

// Every kind of step, waits that end between frames, a page whose lines
// outlive the pass and one an exit takes early, a zero wait.
TEST_P(Timed, ASmallEditionsStepsComeWhereTheRunnerDrawsThem) {
    auto text = [](int32_t kind, const char *words, int mode) {
        ScriptStep s{kind, 0, {}};
        s.look = {words, 0, mode, 160, 60, 1.0f, ALIGN_CENTRE, WHITE, RED};
        return s;
    };
    const ScriptStep page{STEP_PAGE, 0, {nullptr, 0, MODE_FADE, 0, 0, 0, 0, CYAN, BLUE}};
    const ScriptStep credits[] = {
        text(STEP_ADD, "one", MODE_FADE),
        {STEP_WAIT, 1001, {}},
        text(STEP_ADD_HEADING, "head", MODE_SLIDE_X),
        {STEP_WAIT, 251, {}},
        {STEP_FADE_HEADING, 0, {}},
        {STEP_WAIT, 7, {}},
        page,
        {STEP_WAIT, 0, {}},
        {STEP_ALL_LEAVE, MODE_FADE, {}},
        {STEP_WAIT, 613, {}},
        {STEP_BACKGROUND, 1, {}},
        text(STEP_ADD, "two", MODE_NONE),
        {STEP_WAIT, 20, {}},
        {STEP_ALL_LEAVE, MODE_NONE, {}},
        {STEP_WAIT, 20, {}},
    };
    const ScriptStep loop[] = {
        page,
        {STEP_WAIT, PAGE_LINE_LIFETIME_MS + 333, {}},
        text(STEP_ADD, "three", MODE_FLIP),
        {STEP_WAIT, 99, {}},
        {STEP_ALL_LEAVE, MODE_SLIDE_Y, {}},
        {STEP_WAIT, 701, {}},
    };
    run_and_match(credits, sizeof credits / sizeof *credits, loop, sizeof loop / sizeof *loop, 3);
}

INSTANTIATE_TEST_SUITE_P(Rates, Timed, ::testing::Values(60, 25, 7, 144));

// The nominal clock waits exactly; a rate's clock as play_for does; a loop
// that takes no time is walked once and ends.
TEST(Timeline, WaitsOnEachClock) {
    struct Case {
        int64_t tick, ms;
        int rate;
        int64_t after;
    } cases[] = {
        {0, 500, 0, 500}, {120, 0, 0, 120},  {0, 0, 60, 1},   {0, 1, 60, 2},        {0, 16, 60, 2},
        {0, 17, 60, 3},   {10, 300, 60, 29}, {3, 1000, 1, 5}, {0, 999, 1000, 1000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tick_after_wait(c.tick, c.ms, c.rate), c.after)
            << c.tick << " + " << c.ms << " ms at " << c.rate;
}

TEST(Timeline, ALoopThatTakesNoTimeEndsAfterOnePass) {
    const ScriptStep credits[] = {{STEP_WAIT, 40, {}}};
    const ScriptStep loop[] = {{STEP_BACKGROUND, 0, {}}, {STEP_ALL_LEAVE, MODE_NONE, {}}};
    for (int r : {0, 60}) {
        Timeline t = timeline_of(r, credits, 1, loop, 2);
        TimedStep e;
        std::vector<int> passes;
        while (timeline_next(&t, &e)) passes.push_back(e.pass);
        EXPECT_EQ(passes, (std::vector<int>{0, 1, 1}));
        EXPECT_EQ(timeline_pass_start(timeline_of(r, credits, 1, loop, 2), 5),
                  r ? first_tick_at(40, r) + 1 : 40);
    }
}

} // namespace
