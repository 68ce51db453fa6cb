// The presentation script: credits once, then the pages for ever.
#pragma once
#include "text/colour.h"

constexpr int PAGE_LINES = 7;
constexpr int PAGE_LINE_SIZE = 41;
constexpr int PAGE_COUNT = 8;

extern const Colour RED, GREEN, BLUE, YELLOW, CYAN, MAGENTA, WHITE, GREY, BLACK;

// 8 pages of 7 lines, each a 41-byte field holding a zero-terminated text.
extern const char text_pages[PAGE_COUNT * PAGE_LINES * PAGE_LINE_SIZE];

// Handle of the latest heading object.
extern int heading;

void show_page(const char *page, int mode, Colour from, Colour to);

// The credits, shown once.
void run_credits();
// One pass of the endless loop of pages.
void run_loop_pass();
// Credits, then the loop for ever.
[[noreturn]] void run_script();
