// Everything one edition of the presentation says and when: the palette,
// the pages and the step tables. The next edition changes this file alone.
#include "app/script.h"

#include "text/texts.h"

// Full intensity is 0.8, leaving headroom for the glow over the background.
constexpr Colour RED = {0.8f, 0.0f, 0.0f};
constexpr Colour GREEN = {0.0f, 0.8f, 0.0f};
constexpr Colour BLUE = {0.0f, 0.0f, 0.8f};
constexpr Colour YELLOW = {0.8f, 0.8f, 0.0f};
constexpr Colour CYAN = {0.0f, 0.8f, 0.8f};
constexpr Colour MAGENTA = {0.8f, 0.0f, 0.8f};
constexpr Colour WHITE = {0.8f, 0.8f, 0.8f};
constexpr Colour GREY = {0.4f, 0.4f, 0.4f};
constexpr Colour BLACK = {0.0f, 0.0f, 0.0f};

namespace {

// Seven lines a page, at most 40 characters a line; a blank line is one
// space. The column layouts of the rankings, disqualifications, bonus and
// malus, thanks and contact lines are checked by the page tests.
constexpr char page_lines[PAGE_COUNT * PAGE_LINES][PAGE_LINE_SIZE] = {
    // Welcome
    "Welcome to the presentation of the 25th",
    "Quorvanta edition results! Yea,this is a",
    "Swift-Chat-Tune-Contest made in",
    "Italy. To know more, just visit:",
    "http://www.example.org/qv25",
    " ",
    "now let's see the rankings...",
    // Rankings
    "[x] Author   Songname             Pts",
    " ",
    "[1] nebulite Harbour of Glass     9.1",
    "[2] tapewyrm Seventeen Gears      8.6",
    "[3] Vesna    Low Tide Lullaby     8.2",
    "[4] kro      Chiptune Breakfast   7.5",
    "[5] mr.bleep Orbit Sandwich       6.9",
    // Disqualifications
    "Disqualified People:",
    " ",
    "grindhollow 'Rusty Carousel'    (0,3)",
    "pixelmoth   'Untitled #4'       (2,0)",
    " ",
    "they forgot to fill the votesheet!",
    "subscribe quorvanta mail.list next time",
    // Bonus and malus
    "Already counted in the average score:",
    " ",
    "+0.5 nebulite        first entry     ",
    "-1.0 kro             late delivery   ",
    "+0.3 tapewyrm&Vesna  joint track     ",
    "-0.5 mr.bleep        ripped sample   ",
    "+0.2 pixelmoth       best instrument ",
    // Closing words
    "nothing more to say!",
    "The next edition of Quorvanta will",
    "start after the summer holidays,",
    "let's say, in the mid of September,",
    "so... STAY TUNED :)",
    " ",
    "...and now the greetings!",
    // Greetings
    "ostra fenwick marrowbone quill jigsaw",
    "velvetine hobknob tramline ziggurat",
    "paperlamp dr.fuzz cobalt moonbeam spoke",
    "kettlebell ashgrove nyx brindle oakum",
    "sundial retrofox pellet halcyon minnow",
    "gravelpit tinsel orrery lumen crew",
    "... and anyone i forgot..",
    // Thanks
    "Very Special Thanks from zub:",
    " ",
    "narim/Lumen Crew    (for the music)",
    "burlinoKQ/Hexmill    (for the pics)",
    "ostra/Quill Labs      (for hosting)",
    " ",
    "all the TinyPTC & MikMod guys",
    // Contacts
    " ",
    "zub   (zub@example.org)     ",
    "narim (narim@example.net)   ",
    "ostra (votes@example.com)   ",
    " ",
    "The end. Thanx for watching.",
    "ESCape! This stuff is about to loop...",
};

// text_pages is the same bytes laid end to end. C++ cannot initialise a flat
// char array from a table of strings, so the initialiser is spelt out one
// character at a time, a line (41) and a page (287) per macro.
#define PAGE_CHAR(i) page_lines[(i) / PAGE_LINE_SIZE][(i) % PAGE_LINE_SIZE]
#define PAGE_CHARS8(i)                                                                             \
    PAGE_CHAR(i), PAGE_CHAR(i + 1), PAGE_CHAR(i + 2), PAGE_CHAR(i + 3), PAGE_CHAR(i + 4),          \
        PAGE_CHAR(i + 5), PAGE_CHAR(i + 6), PAGE_CHAR(i + 7)
#define PAGE_LINE(i)                                                                               \
    PAGE_CHARS8(i), PAGE_CHARS8(i + 8), PAGE_CHARS8(i + 16), PAGE_CHARS8(i + 24),                  \
        PAGE_CHARS8(i + 32), PAGE_CHAR(i + 40)
#define PAGE(i)                                                                                    \
    PAGE_LINE(i), PAGE_LINE(i + 41), PAGE_LINE(i + 82), PAGE_LINE(i + 123), PAGE_LINE(i + 164),    \
        PAGE_LINE(i + 205), PAGE_LINE(i + 246)

static_assert(PAGE_LINE_SIZE == 41 && PAGE_LINES == 7 && PAGE_COUNT == 8,
              "the initialiser below spells out this layout");

} // namespace

const char text_pages[PAGE_COUNT * PAGE_LINES * PAGE_LINE_SIZE] = {
    PAGE(0), PAGE(287), PAGE(574), PAGE(861), PAGE(1148), PAGE(1435), PAGE(1722), PAGE(2009),
};

#undef PAGE
#undef PAGE_LINE
#undef PAGE_CHARS8
#undef PAGE_CHAR

namespace {

constexpr ScriptStep wait_for(int ms) {
    return {STEP_WAIT, ms, nullptr, 0, 0, 0, 0, 0.0f, 0, BLACK, BLACK};
}
constexpr ScriptStep background(int image) {
    return {STEP_BACKGROUND, image, nullptr, 0, 0, 0, 0, 0.0f, 0, BLACK, BLACK};
}
constexpr ScriptStep all_leave(int mode) {
    return {STEP_ALL_LEAVE, mode, nullptr, 0, 0, 0, 0, 0.0f, 0, BLACK, BLACK};
}
constexpr ScriptStep fade_heading() {
    return {STEP_FADE_HEADING, 0, nullptr, 0, 0, 0, 0, 0.0f, 0, BLACK, BLACK};
}
constexpr ScriptStep add(const char *text, int effects, int mode, int x, int y, float scale,
                         int align, Colour top, Colour bottom) {
    return {STEP_ADD, 0, text, effects, mode, x, y, scale, align, top, bottom};
}
constexpr ScriptStep add_heading(const char *text, int effects, int mode, int x, int y, float scale,
                                 int align, Colour top, Colour bottom) {
    return {STEP_ADD_HEADING, 0, text, effects, mode, x, y, scale, align, top, bottom};
}
constexpr ScriptStep page(int index, int mode, Colour from, Colour to) {
    return {STEP_PAGE, index, nullptr, 0, mode, 0, 0, 0.0f, 0, from, to};
}

} // namespace

// Shown once, over the still black background.
const ScriptStep credit_steps[] = {
    wait_for(500),
    add("code", 0, MODE_STRETCH, 32, 52, 1.0f, ALIGN_LEFT, BLACK, GREEN),
    wait_for(500),
    add("zub", TEXT_ROCK, MODE_FADE, 288, 68, 1.0f, ALIGN_RIGHT, RED, RED),
    wait_for(500),
    add("music", 0, MODE_STRETCH, 32, 112, 1.0f, ALIGN_LEFT, BLACK, BLUE),
    wait_for(500),
    add("narim", TEXT_WAVE, MODE_FADE, 288, 128, 1.0f, ALIGN_RIGHT, WHITE, WHITE),
    wait_for(500),
    add("pics", 0, MODE_STRETCH, 32, 172, 1.0f, ALIGN_LEFT, BLACK, YELLOW),
    wait_for(500),
    add("zub", TEXT_BOUNCE, MODE_FADE, 288, 188, 0.5f, ALIGN_RIGHT, CYAN, MAGENTA),
    add("burlinoKQ", TEXT_BOUNCE, MODE_FADE, 288, 212, 0.5f, ALIGN_RIGHT, MAGENTA, CYAN),
    wait_for(3000),
    all_leave(MODE_FLIP),
};
const int credit_step_count = sizeof credit_steps / sizeof credit_steps[0];

// One pass of the endless loop. Every page's lines are gone before the
// next heading is faded, so heading still names its own object then.
const ScriptStep loop_steps[] = {
    // Title
    wait_for(500),
    background(1),
    wait_for(5000),
    add("Quorvanta #25", 1, MODE_STRETCH, 160, 60, 1.5f, ALIGN_CENTRE, RED, YELLOW),
    wait_for(2000),
    add("the Reelvanta", 1, MODE_FADE, 160, 120, 1.2f, ALIGN_CENTRE, YELLOW, GREEN),
    wait_for(2000),
    add("resulTRo!", TEXT_WAVE, MODE_FLIP, 160, 180, 1.0f, ALIGN_CENTRE, GREEN, CYAN),
    add("presented in Blur-O-Rama(TM)", 1, MODE_FADE, 160, 224, 0.5f, ALIGN_CENTRE, RED, BLACK),
    wait_for(5000),
    all_leave(MODE_STRETCH),
    wait_for(500),
    // Welcome: "25" with the name turning around it
    background(0),
    wait_for(5000),
    add("25", TEXT_WAVE, MODE_FADE, 272, 48, 1.3f, ALIGN_CENTRE, YELLOW, YELLOW),
    add("QUORVANTA-", TEXT_CIRCLE, MODE_FADE, 272, 48, 0.7f, ALIGN_LEFT, RED, YELLOW),
    wait_for(2000),
    add("the Reelvanta", TEXT_BOUNCE, MODE_SLIDE_Y, 16, 40, 1.0f, ALIGN_LEFT, WHITE, BLACK),
    add_heading("hello!", TEXT_ROCK, MODE_SLIDE_X, 16, 80, 0.8f, ALIGN_LEFT, BLUE, GREEN),
    wait_for(2000),
    page(0, MODE_SLIDE_X, CYAN, BLUE),
    wait_for(18000),
    fade_heading(),
    wait_for(2000),
    // Rankings and disqualifications
    add_heading("the rankings", TEXT_ROCK, MODE_SLIDE_X, 16, 80, 0.8f, ALIGN_LEFT, BLUE, GREEN),
    wait_for(2000),
    page(1, MODE_FLIP, YELLOW, GREEN),
    wait_for(18000),
    wait_for(2000),
    page(2, MODE_STRETCH, BLUE, GREEN),
    wait_for(18000),
    fade_heading(),
    wait_for(2000),
    // Bonus and malus
    add_heading("bonus/malus", TEXT_ROCK, MODE_SLIDE_X, 16, 80, 0.8f, ALIGN_LEFT, BLUE, GREEN),
    wait_for(2000),
    page(3, MODE_SLIDE_X, MAGENTA, RED),
    wait_for(18000),
    fade_heading(),
    wait_for(2000),
    // Closing words
    add_heading("well...", TEXT_ROCK, MODE_SLIDE_X, 16, 80, 0.8f, ALIGN_LEFT, BLUE, GREEN),
    wait_for(2000),
    page(4, MODE_FADE, CYAN, BLUE),
    wait_for(18000),
    all_leave(MODE_FADE),
    wait_for(2000),
    wait_for(500),
    // Greetings and thanks
    background(2),
    wait_for(5000),
    add_heading("random greetz", TEXT_WAVE, MODE_FLIP, 160, 60, 1.0f, ALIGN_CENTRE, WHITE, YELLOW),
    wait_for(2000),
    page(5, MODE_FLIP, YELLOW, MAGENTA),
    wait_for(18000),
    wait_for(2000),
    page(6, MODE_STRETCH, RED, GREEN),
    wait_for(18000),
    fade_heading(),
    wait_for(2000),
    // Contacts
    add_heading("bye bye!", TEXT_WAVE, MODE_FLIP, 160, 60, 1.0f, ALIGN_CENTRE, WHITE, YELLOW),
    wait_for(2000),
    page(7, MODE_FADE, YELLOW, RED),
    wait_for(18000),
    all_leave(MODE_FADE),
    wait_for(2000),
};
const int loop_step_count = sizeof loop_steps / sizeof loop_steps[0];
