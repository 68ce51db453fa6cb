// The text object table: timelines driven by setting now_ms by hand, letters
// recorded through the glyph hook instead of drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/frame.h"
#include "background/tables.h"
#include "text/font.h"
#include "text/texts.h"

namespace {

struct Glyph {
    int code;
    float x, y, sx, sy;
    int rot;
    Colour top, bottom;
    float intensity;
};

std::vector<Glyph> glyphs;

void record(int code, float x, float y, float sx, float sy, int rot, Colour top, Colour bottom,
            float intensity) {
    glyphs.push_back({code, x, y, sx, sy, rot, top, bottom, intensity});
}

const Colour kWhite = {0.8f, 0.8f, 0.8f};
const Colour kRed = {0.8f, 0.0f, 0.0f};

class Texts : public ::testing::Test {
  protected:
    void SetUp() override {
        build_sine_tables();
        draw_glyph_hook = record;
        text_count = 0;
        now_ms = 1000;
        glyphs.clear();
    }
    void TearDown() override {
        draw_glyph_hook = nullptr;
        text_count = 0;
        now_ms = 0;
    }
    // One frame at time ms; returns the letters it laid out.
    std::vector<Glyph> frame(int32_t ms) {
        now_ms = ms;
        glyphs.clear();
        update_texts();
        return glyphs;
    }
    int add(const char *text, int effects, int mode, int x, int y, float scale, int lifetime,
            int align) {
        TextLook look{};
        look.text = text;
        look.effects = effects;
        look.mode = mode;
        look.x = x;
        look.y = y;
        look.scale = scale;
        look.align = align;
        look.top = kWhite;
        look.bottom = kRed;
        return add_text(look, lifetime);
    }
};

TEST_F(Texts, AlignmentPlacesLetterCentres) {
    struct Case {
        int align;
        float centres[3];
    } cases[] = {
        {ALIGN_CENTRE, {144, 160, 176}},
        {ALIGN_LEFT, {160, 176, 192}},
        {ALIGN_RIGHT, {128, 144, 160}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.align);
        text_count = 0;
        add("abc", 0, MODE_NONE, 160, 100, 1.0f, 0, c.align);
        std::vector<Glyph> g = frame(1000);
        ASSERT_EQ(g.size(), 3u);
        for (int j = 0; j < 3; j++) {
            EXPECT_EQ(g[j].code, "abc"[j]);
            EXPECT_FLOAT_EQ(g[j].x, c.centres[j]);
            EXPECT_FLOAT_EQ(g[j].y, 100.0f);
            EXPECT_FLOAT_EQ(g[j].sx, 1.0f);
            EXPECT_FLOAT_EQ(g[j].sy, 1.0f);
            EXPECT_EQ(g[j].rot, 0);
            EXPECT_FLOAT_EQ(g[j].intensity, 1.0f);
        }
    }
}

TEST_F(Texts, AddTextFillsTheRecord) {
    now_ms = 4000;
    static const char hi[] = "hi";
    int h = add(hi, TEXT_WAVE, MODE_FADE, 10, 20, 0.5f, 2000, ALIGN_LEFT);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(text_count, 1);
    const TextObject &o = text_objects[0];
    EXPECT_EQ(o.flags, TEXT_WAVE | TEXT_ALIVE);
    EXPECT_EQ(o.mode, MODE_FADE);
    EXPECT_EQ(o.text, hi); // referenced, not copied
    EXPECT_EQ(o.expire_ms, 6000);
    EXPECT_EQ(o.fade_in_end_ms, 4500);
    EXPECT_FLOAT_EQ(o.scale_x, 0.5f);
    EXPECT_FLOAT_EQ(o.scale_y, 0.5f);
    EXPECT_FLOAT_EQ(o.top.r, 0.8f);
    EXPECT_FLOAT_EQ(o.bottom.g, 0.0f);
    // The alive bit is set whatever the caller passes; lifetime 0 never expires.
    EXPECT_EQ(add("x", 0, MODE_NONE, 0, 0, 1.0f, 0, ALIGN_LEFT), 1);
    EXPECT_EQ(text_objects[1].flags, TEXT_ALIVE);
    EXPECT_EQ(text_objects[1].expire_ms, 0);
}

// A timeline: frames at given times, with script calls in between. The
// expected value is the letter's intensity (t for MODE_FADE), or kGone when
// the frame must neither draw nor keep the object.
constexpr float kGone = -1.0f;
enum { FRAME, FADE_OUT, ALL_LEAVE_FADE, ALL_LEAVE_NONE };
struct Event {
    int what;
    int32_t ms;
    float expect;
};
struct Timeline {
    const char *name;
    int mode;
    int lifetime;
    std::vector<Event> events;
};

TEST_F(Texts, TransitionTimelines) {
    const Timeline timelines[] = {
        {"fade entry",
         MODE_FADE,
         0,
         {{FRAME, 1000, 0.0f},
          {FRAME, 1250, 0.5f},
          {FRAME, 1499, 0.998f},
          {FRAME, 1500, 1.0f},
          {FRAME, 100000, 1.0f}}},
        {"lifetime 2000",
         MODE_FADE,
         2000,
         {{FRAME, 1000, 0.0f},
          {FRAME, 1500, 1.0f},
          {FRAME, 2500, 1.0f},
          {FRAME, 2501, 0.998f},
          {FRAME, 2750, 0.5f},
          {FRAME, 3000, 0.0f},
          {FRAME, 3001, kGone}}},
        {"lifetime under 500 ms: removed during the entry",
         MODE_FADE,
         300,
         {{FRAME, 1000, 0.0f}, {FRAME, 1200, 0.4f}, {FRAME, 1300, 0.6f}, {FRAME, 1301, kGone}}},
        {"fade_out_text during the entry jumps to 1",
         MODE_FADE,
         0,
         {{FRAME, 1200, 0.4f},
          {FADE_OUT, 0, 0},
          {FRAME, 1200, 1.0f},
          {FRAME, 1450, 0.5f},
          {FRAME, 1700, 0.0f},
          {FRAME, 1701, kGone}}},
        {"set_all_text_mode during the entry",
         MODE_STRETCH,
         0,
         {{FRAME, 1100, 1.0f},
          {ALL_LEAVE_FADE, 0, 0},
          {FRAME, 1100, 1.0f},
          {FRAME, 1350, 0.5f},
          {FRAME, 1601, kGone}}},
        {"MODE_NONE until fade_out_text",
         MODE_NONE,
         0,
         {{FRAME, 1000, 1.0f},
          {FRAME, 50000, 1.0f},
          {FADE_OUT, 0, 0},
          {FRAME, 50499, 1.0f},
          {FRAME, 50500, 1.0f},
          {FRAME, 50501, kGone}}},
        {"MODE_NONE until set_all_text_mode(0)",
         MODE_NONE,
         0,
         {{FRAME, 1000, 1.0f}, {ALL_LEAVE_NONE, 0, 0}, {FRAME, 1001, kGone}}},
    };
    for (const Timeline &tl : timelines) {
        SCOPED_TRACE(tl.name);
        text_count = 0;
        now_ms = 1000;
        add("ab", 0, tl.mode, 160, 120, 1.0f, tl.lifetime, ALIGN_CENTRE);
        for (const Event &e : tl.events) {
            SCOPED_TRACE(e.ms);
            if (e.what == FADE_OUT) fade_out_text(0);
            if (e.what == ALL_LEAVE_FADE) set_all_text_mode(MODE_FADE);
            if (e.what == ALL_LEAVE_NONE) set_all_text_mode(MODE_NONE);
            if (e.what != FRAME) continue;
            std::vector<Glyph> g = frame(e.ms);
            if (e.expect == kGone) {
                EXPECT_TRUE(g.empty());
                EXPECT_EQ(text_count, 0);
                continue;
            }
            ASSERT_EQ(g.size(), 2u);
            EXPECT_EQ(text_count, 1);
            EXPECT_NEAR(g[0].intensity, e.expect, 1e-5);
            EXPECT_EQ(g[0].intensity, g[1].intensity);
        }
    }
}

TEST_F(Texts, StretchNarrowsLettersAboutTheirCentres) {
    add("ab", 0, MODE_FADE, 160, 120, 1.0f, 0, ALIGN_LEFT);
    add("cd", TEXT_CIRCLE, MODE_FADE, 160, 120, 1.0f, 0, ALIGN_LEFT);
    frame(2000);
    set_all_text_mode(MODE_STRETCH);
    EXPECT_EQ(text_objects[0].mode, MODE_STRETCH);
    EXPECT_EQ(text_objects[0].expire_ms, 2500);
    EXPECT_EQ(text_objects[0].fade_in_end_ms, 0);
    for (int32_t ms : {2000, 2250, 2400, 2500}) {
        SCOPED_TRACE(ms);
        std::vector<Glyph> g = frame(ms);
        ASSERT_EQ(g.size(), 4u);
        float t = (2500 - ms) * 0.002f;
        for (int j = 0; j < 2; j++) {
            EXPECT_NEAR(g[j].sx, t, 1e-6);
            EXPECT_FLOAT_EQ(g[j].sy, 1.0f);
            EXPECT_FLOAT_EQ(g[j].x, 160.0f + 16.0f * j); // centres stay put
            EXPECT_FLOAT_EQ(g[j].intensity, 1.0f);
        }
        // The ring ignores the stretch: only its colours follow t.
        EXPECT_FLOAT_EQ(g[2].sx, 1.0f);
        EXPECT_NEAR(g[2].intensity, t, 1e-6);
    }
    EXPECT_TRUE(frame(2501).empty());
    EXPECT_EQ(text_count, 0);
}

// Each entry, from its start to its end, as a case: where the first letter
// stands and how tall it is ("abc" at 160 100; NAN where the entry leaves
// it alone).
TEST_F(Texts, EntriesBringTheLettersInPlace) {
    struct Case {
        const char *name;
        int mode, align;
        int32_t ms;
        float x, y, height, tolerance;
    } cases[] = {
        {"slide starts off screen", MODE_SLIDE_X, ALIGN_LEFT, 1000, -32.0f, 100.0f, 1.0f, 0.0f},
        {"slide halfway: -32 + (160 + 32) / 2", MODE_SLIDE_X, ALIGN_LEFT, 1250, 64.0f, 100.0f, 1.0f,
         0.0f},
        {"slide in place", MODE_SLIDE_X, ALIGN_LEFT, 1500, 160.0f, 100.0f, 1.0f, 0.0f},
        {"drop starts above", MODE_SLIDE_Y, ALIGN_CENTRE, 1000, 144.0f, -16.0f, 1.0f, 0.0f},
        {"drop halfway", MODE_SLIDE_Y, ALIGN_CENTRE, 1250, NAN, 42.0f, 1.0f, 0.0f},
        {"flip at t = 0.25: edge on", MODE_FLIP, ALIGN_CENTRE, 1125, NAN, NAN, 0.0f, 0.002f},
        {"flip at t = 0.5: upside down, half height", MODE_FLIP, ALIGN_CENTRE, 1250, NAN, NAN,
         -0.5f, 1e-6f},
        {"flip at t = 0.75: edge on again", MODE_FLIP, ALIGN_CENTRE, 1375, NAN, NAN, 0.0f, 0.002f},
        {"flip at t = 1: upright", MODE_FLIP, ALIGN_CENTRE, 1500, NAN, NAN, 1.0f, 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        text_count = 0;
        now_ms = 1000;
        add("abc", 0, c.mode, 160, 100, 1.0f, 0, c.align);
        std::vector<Glyph> g = frame(c.ms);
        ASSERT_EQ(g.size(), 3u);
        for (size_t j = 0; j < g.size(); j++) {
            // The letters keep their advance and their line.
            if (!std::isnan(c.x)) {
                EXPECT_FLOAT_EQ(g[j].x, c.x + 16.0f * j);
            }
            if (!std::isnan(c.y)) {
                EXPECT_FLOAT_EQ(g[j].y, c.y);
            }
            EXPECT_NEAR(g[j].sy, c.height, c.tolerance);
            EXPECT_FLOAT_EQ(g[j].sx, 1.0f);
        }
        if (c.mode == MODE_FLIP) {
            EXPECT_FLOAT_EQ(g[0].intensity, 1.0f);
        }
    }
    // A slide starts a whole text's width (or a letter's height) away; the
    // other entries leave the record's field alone.
    text_count = 0;
    EXPECT_FLOAT_EQ(text_objects[add("abc", 0, MODE_SLIDE_X, 160, 100, 1.0f, 0, 0)].slide_from,
                    -32.0f);
    EXPECT_FLOAT_EQ(text_objects[add("abc", 0, MODE_SLIDE_Y, 160, 100, 1.0f, 0, 0)].slide_from,
                    -16.0f);
    text_objects[2].slide_from = 7.0f;
    add("abc", 0, MODE_FADE, 0, 0, 1.0f, 0, ALIGN_LEFT);
    EXPECT_FLOAT_EQ(text_objects[2].slide_from, 7.0f);
}

TEST_F(Texts, LetterEffectsFollowTheClock) {
    add("abcdefg", TEXT_WAVE | TEXT_BOUNCE | TEXT_ROCK, MODE_NONE, 0, 100, 2.0f, 0, ALIGN_LEFT);
    std::vector<Glyph> g = frame(0);
    ASSERT_EQ(g.size(), 7u);
    // Wave: width and height a quarter period apart, each letter a quarter
    // period ahead of the next.
    EXPECT_FLOAT_EQ(g[0].sx, 2.0f);
    EXPECT_FLOAT_EQ(g[0].sy, 3.0f);
    EXPECT_FLOAT_EQ(g[1].sx, 3.0f);
    EXPECT_FLOAT_EQ(g[1].sy, 2.0f);
    EXPECT_FLOAT_EQ(g[2].sy, 1.0f);
    EXPECT_FLOAT_EQ(g[3].sx, 1.0f);
    // Bounce: up to 8 x scale_y pixels, letter 4 at the top of its hop.
    EXPECT_FLOAT_EQ(g[0].y, 100.0f);
    EXPECT_FLOAT_EQ(g[4].y, 84.0f);
    // Rock: up to 128 steps either way.
    EXPECT_EQ(g[0].rot, 0);
    EXPECT_EQ(g[2].rot, 128);
    EXPECT_EQ(g[6].rot, -128);
    // The advance keeps the record's scale while the letters pulsate.
    for (int j = 0; j < 7; j++) EXPECT_FLOAT_EQ(g[j].x, 32.0f * j);

    g = frame(128); // a quarter wave period later
    EXPECT_FLOAT_EQ(g[0].sx, 3.0f);
    EXPECT_NEAR(g[0].y, 100.0f - 16.0f * 0.70710677f, 1e-4);
    EXPECT_EQ(g[0].rot, 90); // sine_fixed[256] = 46340, >> 9

    // Negative rock values shift arithmetically: -402 >> 9 is -1, not 0.
    g = frame(513);
    EXPECT_EQ(sine_fixed[1026], -402);
    EXPECT_EQ(g[0].rot, -1);
}

TEST_F(Texts, SpacesAndHighBytesKeepTheirPlace) {
    static const char text[] = "a \xC8"
                               "b";
    add(text, 0, MODE_NONE, 0, 50, 1.0f, 0, ALIGN_LEFT);
    add(text, TEXT_CIRCLE, MODE_NONE, 100, 100, 1.0f, 0, ALIGN_LEFT);
    now_ms = 0;
    std::vector<Glyph> g = frame(0);
    ASSERT_EQ(g.size(), 8u);
    const int codes[4] = {'a', ' ', -56, 'b'};
    for (int j = 0; j < 4; j++) {
        EXPECT_EQ(g[j].code, codes[j]);
        EXPECT_FLOAT_EQ(g[j].x, 16.0f * j);
        EXPECT_EQ(g[4 + j].code, codes[j]);
        EXPECT_EQ(g[4 + j].rot, -512 * j); // four slots on the ring
    }
}

TEST_F(Texts, EmptyTextDrawsNothing) {
    add("", 0, MODE_FADE, 160, 100, 1.0f, 0, ALIGN_CENTRE);
    add("", TEXT_CIRCLE, MODE_FADE, 160, 100, 1.0f, 0, ALIGN_RIGHT);
    EXPECT_TRUE(frame(1200).empty());
    EXPECT_EQ(text_count, 2);
}

// Undrawn (the background alone), texts keep their lifetimes: they
// leave the table when they would have.
TEST_F(Texts, UndrawnTextsStillExpire) {
    add("AB", 0, MODE_FADE, 160, 100, 1.0f, 2000, ALIGN_CENTRE);
    add("C", TEXT_CIRCLE, MODE_FADE, 160, 100, 1.0f, 0, ALIGN_CENTRE);
    for (int32_t ms : {1200, 2900}) {
        now_ms = ms;
        update_texts(false);
        EXPECT_TRUE(glyphs.empty()) << ms;
        EXPECT_EQ(text_count, 2) << ms;
    }
    now_ms = 3001;
    update_texts(false);
    EXPECT_EQ(text_count, 1);
    EXPECT_EQ(frame(3002).size(), 1u); // the circle, drawn again
}

TEST_F(Texts, CircleRadiusAndLetterAngles) {
    // Ten letters at scale 0.7, as the ring around "25" uses them.
    now_ms = 0;
    add("QUORVANTA-", TEXT_CIRCLE | TEXT_WAVE | TEXT_ROCK | TEXT_BOUNCE, MODE_FLIP, 272, 48, 0.7f,
        0, ALIGN_LEFT);
    std::vector<Glyph> g = frame(0);
    ASSERT_EQ(g.size(), 10u);
    const int behind[10] = {0, 204, 409, 614, 819, 1024, 1228, 1433, 1638, 1843};
    const float radius = 6.28f * 10.0f * 0.7f;
    EXPECT_NEAR(radius, 43.96f, 1e-4);
    for (int j = 0; j < 10; j++) {
        SCOPED_TRACE(j);
        EXPECT_EQ(g[j].code, "QUORVANTA-"[j]);
        EXPECT_EQ(g[j].rot, -behind[j]);
        EXPECT_NEAR(std::hypot(g[j].x - 272.0f, g[j].y - 48.0f), 43.96f, 1e-3);
        // Sizes are the record's: the other effects and the flip do nothing here.
        EXPECT_FLOAT_EQ(g[j].sx, 0.7f);
        EXPECT_FLOAT_EQ(g[j].sy, 0.7f);
        EXPECT_FLOAT_EQ(g[j].intensity, 0.0f); // t = 0 at creation
    }
    // Letter 0 on top, letter 5 at the bottom, letter 2 or so to the right:
    // the letters run clockwise.
    EXPECT_FLOAT_EQ(g[0].x, 272.0f);
    EXPECT_NEAR(g[0].y, 48.0f - 43.96f, 1e-3);
    EXPECT_NEAR(g[5].y, 48.0f + 43.96f, 1e-3);
    EXPECT_GT(g[2].x, 272.0f + 40.0f);

    // The ring turns counter-clockwise, one turn every 8192 ms: after a
    // quarter turn letter 0 stands on the left.
    g = frame(2048);
    EXPECT_EQ(g[0].rot, 512);
    EXPECT_NEAR(g[0].x, 272.0f - 43.96f, 1e-3);
    EXPECT_NEAR(g[0].y, 48.0f, 1e-3);
    EXPECT_EQ(frame(8192)[0].rot, 2048);
    EXPECT_EQ(frame(8193)[0].rot, 2048); // >> 2 of the clock
}

TEST_F(Texts, CompactionMovesTheLastRecordIntoEachHole) {
    struct Case {
        const char *name;
        std::vector<int> lifetimes; // 100 dies at the frame, 0 lives on
        std::vector<std::string> after;
    } cases[] = {
        {"[A, B dead, D, E dead]", {0, 100, 0, 100}, {"A", "D"}},
        {"[A dead, B, D]", {100, 0, 0}, {"D", "B"}},
        {"all dead", {100, 100, 100}, {}},
        {"none dead", {0, 0, 0}, {"A", "B", "D"}},
    };
    const char *names[] = {"A", "B", "D", "E"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        text_count = 0;
        now_ms = 1000;
        for (size_t i = 0; i < c.lifetimes.size(); i++)
            add(names[i], 0, MODE_NONE, 0, 0, 1.0f, c.lifetimes[i], ALIGN_LEFT);
        std::vector<Glyph> g = frame(1101);
        ASSERT_EQ(text_count, static_cast<int>(c.after.size()));
        ASSERT_EQ(g.size(), c.after.size()); // the dead are not drawn
        for (size_t p = 0; p < c.after.size(); p++) EXPECT_EQ(text_objects[p].text, c.after[p]);
    }
    // A handle left beyond the table by a move is ignored.
    text_count = 0;
    now_ms = 1000;
    add("A", 0, MODE_NONE, 0, 0, 1.0f, 100, ALIGN_LEFT);
    add("B", 0, MODE_NONE, 0, 0, 1.0f, 0, ALIGN_LEFT);
    int d = add("D", 0, MODE_NONE, 0, 0, 1.0f, 0, ALIGN_LEFT);
    frame(1101);
    fade_out_text(d);
    EXPECT_EQ(text_objects[0].expire_ms, 0);
    EXPECT_EQ(text_objects[1].expire_ms, 0);
}

TEST_F(Texts, FullTableTakesNothingMore) {
    for (int i = 0; i < MAX_TEXT_OBJECTS; i++)
        EXPECT_EQ(add("a", 0, MODE_FADE, 0, 0, 1.0f, 0, 0), i);
    const TextObject last = text_objects[MAX_TEXT_OBJECTS - 1];
    int h = add("overflow", TEXT_CIRCLE, MODE_FLIP, 5, 5, 3.0f, 700, ALIGN_RIGHT);
    EXPECT_EQ(h, MAX_TEXT_OBJECTS);
    EXPECT_EQ(text_count, MAX_TEXT_OBJECTS);
    EXPECT_EQ(std::memcmp(&last, &text_objects[MAX_TEXT_OBJECTS - 1], sizeof last), 0);
    // The handle it returned is one fade_out_text ignores.
    fade_out_text(h);
    for (int i = 0; i < MAX_TEXT_OBJECTS; i++) EXPECT_EQ(text_objects[i].expire_ms, 0);
    EXPECT_EQ(frame(1500).size(), static_cast<size_t>(MAX_TEXT_OBJECTS));
    // Once a place is free again, adding works.
    fade_out_text(3);
    frame(2001);
    EXPECT_EQ(add("b", 0, MODE_FADE, 0, 0, 1.0f, 0, 0), MAX_TEXT_OBJECTS - 1);
}

TEST_F(Texts, SetAllTextModeRetimesEveryObject) {
    add("a", 0, MODE_FADE, 0, 0, 1.0f, 100, ALIGN_LEFT); // due sooner
    add("b", 0, MODE_SLIDE_X, 0, 0, 1.0f, 0, ALIGN_LEFT);
    now_ms = 1050;
    set_all_text_mode(MODE_FLIP);
    for (int p = 0; p < 2; p++) {
        EXPECT_EQ(text_objects[p].mode, MODE_FLIP);
        EXPECT_EQ(text_objects[p].expire_ms, 1550);
        EXPECT_EQ(text_objects[p].fade_in_end_ms, 0);
    }
    EXPECT_EQ(frame(1550).size(), 2u);
    EXPECT_TRUE(frame(1551).empty());
    release_texts(); // nothing to release
}

} // namespace
