// The presentation script: credits once, then the pages for ever.
#pragma once
#include <cstdint>
#include "text/colour.h"

constexpr int PAGE_LINES = 7;
constexpr int PAGE_LINE_SIZE = 41;
constexpr int PAGE_COUNT = 8;
// show_page waits this long after adding each line.
constexpr int32_t PAGE_LINE_WAIT_MS = 300;

extern const Colour RED, GREEN, BLUE, YELLOW, CYAN, MAGENTA, WHITE, GREY, BLACK;

// 8 pages of 7 lines, each a 41-byte field holding a zero-terminated text.
extern const char text_pages[PAGE_COUNT * PAGE_LINES * PAGE_LINE_SIZE];

// Handle of the latest heading object.
extern int heading;

// One step of the script. The fields an action does not use stay zero.
enum {
    STEP_WAIT,         // play_for(value)
    STEP_BACKGROUND,   // select_background(value)
    STEP_ALL_LEAVE,    // set_all_text_mode(value)
    STEP_FADE_HEADING, // fade_out_text(heading)
    STEP_ADD,          // add_text, lifetime 0
    STEP_ADD_HEADING,  // add_text, lifetime 0, handle kept in heading
    STEP_PAGE,         // show_page(page value, mode, top, bottom)
};

struct ScriptStep {
    int32_t action;
    int32_t value;
    const char *text;
    int32_t effects, mode, x, y;
    float scale;
    int32_t align;
    Colour top, bottom;
};

// The step tables of this edition (kept with the pages).
extern const ScriptStep credit_steps[];
extern const int credit_step_count;
extern const ScriptStep loop_steps[];
extern const int loop_step_count;

void show_page(const char *page, int mode, Colour from, Colour to);

// The credits, shown once.
void run_credits();
// One pass of the endless loop of pages.
void run_loop_pass();
// Credits, then the loop for ever.
[[noreturn]] void run_script();
