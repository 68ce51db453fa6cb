// The presentation script: credits once, then the pages for ever.
#pragma once
#include <cstdint>
#include "base/data.h"
#include "base/screen.h"
#include "text/texts.h"

constexpr int PAGE_LINES = 7;
constexpr int PAGE_LINE_SIZE = 41;
// show_page waits this long after adding each line, which lives this long.
constexpr int32_t PAGE_LINE_WAIT_MS = 300;
constexpr int32_t PAGE_LINE_LIFETIME_MS = 18000;
// A page's lines at half size, centred on the screen's middle column from
// its middle row down, one half-size letter height apart.
constexpr int PAGE_X = SCREEN_WIDTH / 2;
constexpr int PAGE_TOP_Y = SCREEN_HEIGHT / 2;
constexpr int PAGE_LINE_STEP = 16;
constexpr float PAGE_SCALE = 0.5f;

// The edition itself (its window title, pages and step tables, and the
// names in data_file_names) comes from the show file: make-show writes
// these definitions at build time.

extern const char show_title[];
// Who made it, or an empty text.
extern const char show_by[];
// The language of its words, a two-letter code of base/language.h.
extern const char show_language[];
// The files start-up reads: the show names the module and the pictures;
// the font's is FONT_FILE.
extern const char *const data_file_names[DATA_FILE_COUNT];

// page_count pages of PAGE_LINES lines end to end, each a PAGE_LINE_SIZE
// field holding a zero-terminated text.
extern const int page_count;
extern const char text_pages[];
// Each page's name as the show file gives it, for the tools' reports.
extern const char *const page_names[];
// Each page as people name it: its competition, its name and, for one of
// several pages the results made, which ("Tracked music: top 2/3").
extern const char *const page_labels[];
// The competition each page shows, by the name the show gives it ("" for
// a page of no competition).
extern const char *const page_competitions[];
// Which build of the edition this is: its title and the checksums of the
// results files it was made from.
extern const char show_build[];

// Handle of the latest heading object.
extern int heading;

// The kinds of step: the constant, the word that starts one in a show
// file, and a line that writes one. Adding a kind is a line here, its action
// in run_steps, its timing in timeline_next (app/timeline.h) and its reading
// in make-show's parse_step; the compiler names each of those switches that
// misses it.
#define SCRIPT_STEP_KINDS(X)                                                                       \
    X(STEP_WAIT, "wait", "wait 500 ms")                                    /* play_for(value) */   \
    X(STEP_BACKGROUND, "background", "background 2")                       /* select_background */ \
    X(STEP_ALL_LEAVE, "all", "all leave fade")                             /* set_all_text_mode */ \
    X(STEP_FADE_HEADING, "fade", "fade heading")                           /* fade_out_text */     \
    X(STEP_ADD, "text", "text at 160 60, scale 1.5, red to yellow: words") /* add_text(value) */   \
    X(STEP_ADD_HEADING, "heading", "heading at 16 80, left, slide: words") /* kept in heading */   \
    X(STEP_PAGE, "show", "show welcome, slide, cyan to blue")              /* show_page */

enum StepKind : int32_t {
#define STEP_KIND_ENUM(kind, word, usage) kind,
    SCRIPT_STEP_KINDS(STEP_KIND_ENUM)
#undef STEP_KIND_ENUM
};
// Kept out of the enum, so a switch on a StepKind that misses a kind warns.
#define STEP_KIND_ONE(kind, word, usage) +1
constexpr int STEP_KIND_COUNT = 0 SCRIPT_STEP_KINDS(STEP_KIND_ONE);
#undef STEP_KIND_ONE

// One step of the script. The fields a kind does not use stay zero; a
// page step takes its entry and colours from look.
struct ScriptStep {
    int32_t action; // a StepKind
    int32_t value;  // ms, picture index, entry, page index, or a text's lifetime (0: kept)
    TextLook look;
};

// The step tables of this edition.
extern const ScriptStep credit_steps[];
extern const int credit_step_count;
extern const ScriptStep loop_steps[];
extern const int loop_step_count;

void show_page(const char *page, int mode, Colour from, Colour to);

// Plays a table of steps in order (a page step shows a page of text_pages).
void run_steps(const ScriptStep *steps, int count);

// The credits, shown once.
void run_credits();
// One pass of the endless loop of pages.
void run_loop_pass();
// Credits, then the loop for ever.
[[noreturn]] void run_script();
