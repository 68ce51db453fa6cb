// The script run against a virtual clock at 60 frames a second, watched
// from the presenter after every frame. What is checked holds for any
// edition's tables: the waits end on time, the table never overflows,
// every retirement takes what its step says, the credits come once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/data.h"
#include "base/clock.h"
#include "app/display.h"
#include "app/frame.h"
#include "app/script.h"
#include "app/timeline.h"
#include "app/words.h"
#include "app/startup.h"
#include "background/background.h"
#include "background/tables.h"
#include "text/font.h"
#include "text/texts.h"
#include "virtual_screen.h"

namespace {

constexpr int FPS = 60;
constexpr int32_t FRAME_MS = (1000 + FPS - 1) / FPS;

int64_t stop_after = -1; // escape from the endless script after this many frames

// Objects a script call retired just before a frame: set_all_text_mode and
// fade_out_text both end the entry and set the expiry 500 ms ahead.
struct Retire {
    int32_t at;
    std::vector<const char *> texts;
    int position;     // of the last one retired
    int heading_then; // the script's handle when it was seen
    int alive;        // objects in the table then
};

struct Watch {
    int max_alive = 0;
    int32_t prev_now = 0;
    std::vector<Retire> retires;
    int32_t last_credit_added = 0; // creation time of the latest text of the credits
    bool credits_over_black = true;
    // The loop starts no earlier; from then on its own morph may meet the
    // credits as they leave.
    int32_t credits_end_ms = INT32_MAX;
    int32_t prev_morph_left = 0;
    std::vector<int> morph_targets; // image index of each new morph
    // The first and last frame each page line was on screen in.
    std::map<const char *, std::pair<int64_t, int64_t>> page_lines;
} watch;

bool page_line(const char *text) {
    return text >= text_pages && text < text_pages + page_count * PAGE_LINES * PAGE_LINE_SIZE;
}

struct Escape {};

bool in_steps(const ScriptStep *steps, int count, const char *text) {
    for (int i = 0; i < count; i++)
        if (steps[i].look.text && std::strcmp(steps[i].look.text, text) == 0) return true;
    return false;
}

// A text only the credits show.
bool from_credits(const char *text) {
    return in_steps(credit_steps, credit_step_count, text) &&
           !in_steps(loop_steps, loop_step_count, text);
}

int watching_present(const uint32_t *) {
    watch.max_alive = std::max(watch.max_alive, static_cast<int>(text_count));
    Retire r{now_ms, {}, -1, heading, text_count};
    bool credits = false;
    for (int p = 0; p < text_count; p++) {
        const TextObject &o = text_objects[p];
        EXPECT_NE(o.flags, 0) << "compaction leaves no dead object behind";
        if (from_credits(o.text)) {
            credits = true;
            if (o.fade_in_end_ms != 0)
                watch.last_credit_added =
                    std::max(watch.last_credit_added, o.fade_in_end_ms - FADE_MS);
        }
        if (page_line(o.text)) {
            auto seen = watch.page_lines.emplace(
                o.text, std::make_pair(virtual_screen::presents, virtual_screen::presents));
            seen.first->second.second = virtual_screen::presents;
        }
        if (o.fade_in_end_ms == 0 && o.expire_ms == watch.prev_now + FADE_MS) {
            r.texts.push_back(o.text);
            r.position = p;
        }
    }
    if (credits && now_ms < watch.credits_end_ms) {
        watch.credits_over_black = watch.credits_over_black && morph_target == nullptr;
    }
    if (morph_frames_left > watch.prev_morph_left) {
        int index = -1;
        for (int i = 0; i < 3; i++)
            if (morph_target == bg_images[i]) index = i;
        watch.morph_targets.push_back(index);
    }
    watch.prev_morph_left = morph_frames_left;
    if (!r.texts.empty()) watch.retires.push_back(r);
    watch.prev_now = now_ms;
    if (virtual_screen::presents + 1 == stop_after) throw Escape{};
    return 1;
}

// What the tables say a pass takes: nominal length, waits, retirements.
struct Plan {
    int32_t ms = 0;
    int waits = 0;
    // nullptr for a step that retires every object, else the heading faded.
    std::vector<const char *> retires;
    std::vector<int> backgrounds;
};

// Pass 0 (the credits) or a pass of the loop, on the nominal clock.
Plan plan_of(int pass, const char **last_heading) {
    Plan plan;
    const Timeline timeline = edition_timeline(0);
    plan.ms = static_cast<int32_t>(timeline_pass_start(timeline, pass + 1) -
                                   timeline_pass_start(timeline, pass));
    Timeline t = timeline;
    TimedStep e;
    while (timeline_next(&t, &e) && e.pass <= pass) {
        if (e.pass != pass) continue;
        const ScriptStep &s = *e.step;
        switch (e.effect) {
        case EFFECT_WAIT:
        case EFFECT_PAGE_LINE:
            plan.waits++;
            break;
        case EFFECT_HEADING:
            *last_heading = s.look.text;
            break;
        case EFFECT_HEADING_LEAVES:
            plan.retires.push_back(*last_heading);
            break;
        case EFFECT_ALL_LEAVE:
            if (s.value != MODE_NONE) plan.retires.push_back(nullptr);
            break;
        case EFFECT_PICTURE:
            plan.backgrounds.push_back(s.value);
            break;
        case EFFECT_TEXT:
            break;
        }
    }
    return plan;
}

// Each retirement seen took what its step says: all leave takes every
// object in the table; a heading fade takes one, the heading it was kept
// for, at the handle the script holds.
// The retirements seen took what their steps say, in order: all leave
// takes every object in the table; a heading fade takes one, the heading
// it was kept for, at the handle the script holds. The last step's may not
// have been seen yet: its frame is still to come.
void expect_retires(const std::vector<Retire> &seen, const std::vector<const char *> &want) {
    ASSERT_LE(seen.size(), want.size()) << "nothing retires but by a step";
    ASSERT_GE(seen.size() + 1, want.size());
    for (size_t i = 0; i < seen.size(); i++) {
        const Retire &got = seen[i];
        SCOPED_TRACE("retire at " + std::to_string(got.at));
        if (!want[i]) {
            EXPECT_EQ(static_cast<int>(got.texts.size()), got.alive);
        } else {
            ASSERT_EQ(got.texts.size(), 1u);
            EXPECT_EQ(got.texts[0], want[i]);
            EXPECT_EQ(got.position, got.heading_then);
        }
    }
}

class Script : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every frame draws the background, which needs its images.
        stop_after = -1;
        watch = Watch{};
        ASSERT_TRUE(virtual_screen::start(RESULTRO_SOURCE_DIR "/data", FPS, watching_present));
    }
    void TearDown() override { virtual_screen::stop(); }
};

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
    const int page = page_count - 1;
    show_page(text_pages + page * PAGE_LINES * PAGE_LINE_SIZE, MODE_FLIP, YELLOW, BLUE);
    ASSERT_EQ(text_count, 7);
    Colour top = YELLOW;
    int32_t prev_created = start - PAGE_LINE_WAIT_MS;
    for (int i = 0; i < 7; i++) {
        SCOPED_TRACE(i);
        const TextObject &o = text_objects[i];
        const char *line = text_pages + (page * PAGE_LINES + i) * PAGE_LINE_SIZE;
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
        EXPECT_EQ(o.expire_ms - created, PAGE_LINE_LIFETIME_MS);
        EXPECT_GE(created - prev_created, PAGE_LINE_WAIT_MS);
        EXPECT_LE(created - prev_created, PAGE_LINE_WAIT_MS + FRAME_MS);
        prev_created = created;
    }
    EXPECT_EQ(text_objects[6].bottom.b, BLUE.b);
    EXPECT_EQ(text_objects[6].bottom.r, 0.0f);
}

TEST_F(Script, CreditsThenPassesEndOnTimeWithinTheTableAndRetireWhatTheySay) {
    const char *heading_text = nullptr;
    const Plan credits = plan_of(0, &heading_text);
    std::vector<const char *> retires = credits.retires;
    run_credits();
    const int32_t credits_end = clock_ms();
    // Every wait ends, each running on by at most one frame.
    EXPECT_GE(credits_end, credits.ms);
    EXPECT_LE(credits_end, credits.ms + credits.waits * FRAME_MS);

    // Three passes: whatever one pass leaves behind must not pile up.
    int32_t pass_start = credits_end;
    for (int pass = 0; pass < 3; pass++) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        const Plan loop = plan_of(1, &heading_text);
        ASSERT_GT(loop.ms, 0) << "a loop pass must take time";
        retires.insert(retires.end(), loop.retires.begin(), loop.retires.end());
        run_loop_pass();
        const int32_t length = clock_ms() - pass_start;
        EXPECT_GE(length, loop.ms);
        EXPECT_LE(length, loop.ms + loop.waits * FRAME_MS);
        pass_start = clock_ms();
    }
    expect_retires(watch.retires, retires);
    EXPECT_LE(watch.max_alive, MAX_TEXT_OBJECTS);
}

TEST_F(Script, RunScriptShowsTheCreditsOnceThenLoops) {
    const char *heading_text = nullptr;
    const Plan credits = plan_of(0, &heading_text);
    const Plan loop = plan_of(1, &heading_text);
    // Credits, two passes, and a second into the third.
    const int32_t until = credits.ms + 2 * loop.ms + 1000;
    stop_after = static_cast<int64_t>(until) * FPS / 1000;
    watch.credits_end_ms = credits.ms;
    EXPECT_THROW(run_script(), Escape);

    EXPECT_LE(watch.last_credit_added, credits.ms + credits.waits * FRAME_MS)
        << "the credits are shown once";
    if (credits.backgrounds.empty()) {
        EXPECT_TRUE(watch.credits_over_black) << "no morph before the loop selects one";
    }
    // Each selection starts a morph: the credits' own, then the loop's, again
    // and again.
    std::vector<int> want = credits.backgrounds;
    for (int pass = 0; pass < 3; pass++)
        want.insert(want.end(), loop.backgrounds.begin(), loop.backgrounds.end());
    ASSERT_LE(watch.morph_targets.size(), want.size());
    ASSERT_GE(watch.morph_targets.size(), credits.backgrounds.size() + 2 * loop.backgrounds.size());
    want.resize(watch.morph_targets.size());
    EXPECT_EQ(watch.morph_targets, want);
    EXPECT_LE(watch.max_alive, MAX_TEXT_OBJECTS);
}

// A page counted down, watched frame by frame through a pass: its entries
// come from the last place up, one rank at a time, tied ones in the same
// frame, its pages one after the other, and the winners last, alone on
// screen long enough to be cheered.
TEST_F(Script, CountedDownPagesBringTheirEntriesFromTheLastPlaceUp) {
    // The pages whose lines the loop adds one by one, by name, in order.
    std::vector<std::vector<int>> scenes;
    for (int i = 0; i < loop_step_count; i++) {
        const ScriptStep &s = loop_steps[i];
        if (s.action != STEP_ADD || !page_line(s.look.text)) continue;
        const int page =
            static_cast<int>((s.look.text - text_pages) / (PAGE_LINES * PAGE_LINE_SIZE));
        if (scenes.empty() || strcmp(page_names[scenes.back().back()], page_names[page]) != 0)
            scenes.push_back({page});
        else if (scenes.back().back() != page)
            scenes.back().push_back(page);
    }
    if (scenes.empty()) GTEST_SKIP() << "this edition counts no page down";
    run_credits();
    run_loop_pass();
    for (const std::vector<int> &pages : scenes) {
        SCOPED_TRACE(page_names[pages[0]]);
        struct Entry {
            int rank;
            int64_t first, last;
            int page;
        };
        std::vector<Entry> entries;
        int64_t previous_gone = -1;
        for (int page : pages) {
            int64_t page_first = INT64_MAX, page_last = 0;
            for (int l = 0; l < PAGE_LINES; l++) {
                const char *text = text_pages + (page * PAGE_LINES + l) * PAGE_LINE_SIZE;
                const auto seen = watch.page_lines.find(text);
                ASSERT_NE(seen, watch.page_lines.end()) << "line " << l << " never shown";
                page_first = std::min(page_first, seen->second.first);
                page_last = std::max(page_last, seen->second.second);
                int rank = 0;
                if (std::sscanf(text, " [%d]", &rank) == 1)
                    entries.push_back({rank, seen->second.first, seen->second.second, page});
            }
            EXPECT_GT(page_first, previous_gone) << "page " << page << " comes after the last left";
            previous_gone = page_last;
        }
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry &a, const Entry &b) { return a.first < b.first; });
        ASSERT_FALSE(entries.empty());
        for (size_t i = 1; i < entries.size(); i++) {
            SCOPED_TRACE("rank " + std::to_string(entries[i].rank));
            EXPECT_LE(entries[i].rank, entries[i - 1].rank) << "from the last place up";
            EXPECT_EQ(entries[i].first == entries[i - 1].first,
                      entries[i].rank == entries[i - 1].rank)
                << "tied entries arrive in one frame, others each in their own";
        }
        const Entry &winner = entries.back();
        EXPECT_EQ(winner.rank, 1);
        EXPECT_EQ(winner.page, pages.back()) << "the winners' page comes last";
        EXPECT_GE(winner.last - winner.first, 8 * FPS) << "the winners stay up to be cheered";
    }
}

} // namespace
