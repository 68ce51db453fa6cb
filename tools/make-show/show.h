// make-show: reads a show file (the words, timings and colours of one
// edition), checks it, and writes the C++ tables the presentation links.
#pragma once
#include <string>
#include <vector>

#include "app/script.h"
#include "base/data.h"
#include "base/screen.h"
#include "text/texts.h"

// The engine's limits, as the checks use them.
constexpr int SHOW_PAGE_LINES = PAGE_LINES;
constexpr int SHOW_LINE_MAX = PAGE_LINE_SIZE - 1;
constexpr int SHOW_PAGE_LINE_WAIT_MS = PAGE_LINE_WAIT_MS;
constexpr int SHOW_PAGE_LINE_LIFE_MS = PAGE_LINE_LIFETIME_MS;
constexpr int SHOW_MAX_OBJECTS = MAX_TEXT_OBJECTS;
constexpr int SHOW_FADE_MS = FADE_MS;
constexpr int SHOW_PICTURES = DATA_BACKGROUND_3 - DATA_BACKGROUND_1 + 1;
// The font atlas is the engine's, not the edition's.
constexpr const char *SHOW_FONT_FILE = "font.bmp";

struct Note {
    int line; // 0 when the note is about the file as a whole
    bool error;
    std::string text;
};

struct ShowColour {
    float r, g, b;
};

enum ShowAction {
    ACT_WAIT,
    ACT_BACKGROUND,
    ACT_ALL_LEAVE,
    ACT_FADE_HEADING,
    ACT_TEXT,
    ACT_HEADING,
    ACT_PAGE,
};

struct ShowStep {
    int line;
    ShowAction action;
    int value; // ms, picture index from 0, entry mode, or page index
    std::string text;
    int effects; // TEXT_* bits without the alive bit
    int mode;    // MODE_* value
    int x, y;
    float scale;
    int align; // ALIGN_* value
    ShowColour top, bottom;
};

struct ShowPage {
    std::string name;
    int line;                       // of its "page" line
    std::vector<std::string> lines; // exactly SHOW_PAGE_LINES, blank as " "
    std::vector<int> line_numbers;  // where each line was written, 0 for padding
};

struct Show {
    std::string title;
    std::string music;
    std::string pictures[SHOW_PICTURES];
    std::vector<ShowPage> pages;
    std::vector<ShowStep> credits, loop;
    int loop_line = 0;
};

// The named palette, in its order; full intensity is 0.8.
struct PaletteEntry {
    const char *name;
    const char *constant; // the engine's name for it
    ShowColour colour;
};
extern const PaletteEntry show_palette[9];

// The font draws the characters from 33 to 126; a space draws nothing.
bool show_char_drawable(unsigned char c);

// Reads and checks a show. Notes come in line order; the show is usable
// only when none of them is an error. data_dir, when not empty, is where
// the named module and pictures are looked for.
void read_show(const std::string &text, const std::string &data_dir, Show *show,
               std::vector<Note> *notes);

// The generated source: the palette, the title, the data file names, the
// pages and the two step tables.
std::string show_source(const Show &show, const std::string &show_name);

// The pages in the order the script shows them, each under its heading,
// as plain text.
std::string show_pages_text(const Show &show);

// Formats a note as "FILE:LINE: error: ...".
std::string format_note(const std::string &file, const Note &note);
