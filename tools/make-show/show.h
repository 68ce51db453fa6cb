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
    std::string file = {}; // "" for the show itself, else the file it is about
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

// An edition's results: from the CSV the show names, or from its typed
// table rows.
struct ResultEntry {
    int line = 0;                           // where it was written
    std::string author, song;               // as written, UTF-8
    std::string screen_author, screen_song; // what the font draws
    std::vector<long> votes;                // in thousandths, the votes given
    bool votes_known = false;               // votes were given (else the points were)
    long points = 0;                        // final, in tenths, bonus counted
    int rank = 0;                           // 0 when disqualified
    std::string disqualified;               // the reason, as written; "" when ranked
};

struct Adjustment {
    int line = 0;
    long tenths = 0;
    std::string authors, reason;               // as written
    std::string screen_authors, screen_reason; // what the font draws
};

struct Results {
    std::string file;                      // for notes, "" for the show
    std::vector<ResultEntry> ranked;       // best first
    std::vector<ResultEntry> disqualified; // in the file's order
    std::vector<Adjustment> adjustments;   // in the file's order
};

struct ShowPage {
    std::string name;
    int part = 0;                   // a later page of the same name, from the results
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
    std::string results_file; // the CSV the show names, as written
    Results results;          // from that file, else from the typed rows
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
// the named module and pictures are looked for; show_dir is where the
// results file it names is.
void read_show(const std::string &text, const std::string &data_dir, Show *show,
               std::vector<Note> *notes, const std::string &show_dir = std::string());

// The generated source: the palette, the title, the data file names, the
// pages and the two step tables.
std::string show_source(const Show &show, const std::string &show_name);

// The outcome of read_regular_file: ok, or why not in words ("a folder,
// not a regular file", "a loop of symbolic links", "too big: ...").
struct FileRead {
    bool ok = false;
    bool missing = false; // no such file: a show may name data made later
    std::string why;
};
// Reads a regular file whole, refusing one of more than limit bytes; with
// prefix_only, its first limit bytes at most. Never waits on a pipe.
FileRead read_regular_file(const std::string &path, size_t limit, bool prefix_only,
                           std::string *bytes);
// A show file is at most this long.
constexpr size_t SHOW_FILE_MAX = 1024 * 1024;
// A picture is read whole for the presentation's own reader to judge.
constexpr size_t SHOW_PICTURE_MAX = 64 * 1024 * 1024;

// Formats a note as "FILE:LINE: error: ..." (the note's own file, when it
// has one).
std::string format_note(const std::string &file, const Note &note);
