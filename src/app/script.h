// The presentation script: credits once, then the pages for ever.
#pragma once
#include <cstdint>
#include "text/colour.h"

constexpr int PAGE_LINES = 7;
constexpr int PAGE_LINE_SIZE = 41;
// show_page waits this long after adding each line, which lives this long.
constexpr int32_t PAGE_LINE_WAIT_MS = 300;
constexpr int32_t PAGE_LINE_LIFETIME_MS = 18000;

// The edition itself (its window title, pages and step tables, and the
// names in data_file_names) comes from the show file: make-show writes
// these definitions at build time.
extern const Colour RED, GREEN, BLUE, YELLOW, CYAN, MAGENTA, WHITE, GREY, BLACK;

extern const char show_title[];

// page_count pages of PAGE_LINES lines end to end, each a PAGE_LINE_SIZE
// field holding a zero-terminated text.
extern const int page_count;
extern const char text_pages[];
// The name of each page in the show file.
extern const char *const page_names[];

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

// The step tables of this edition.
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
