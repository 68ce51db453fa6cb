// make-show: reads a show file (the words, timings and colours of one
// edition), checks it, and writes the C++ tables the presentation links.
// The words, the step record and the limits are the engine's own.
#pragma once
#include <string>
#include <vector>

#include "app/script.h"
#include "app/words.h"
#include "base/data.h"
#include "base/language.h"
#include "base/screen.h"
#include "text/font.h"
#include "text/texts.h"

constexpr int SHOW_LINE_MAX = PAGE_LINE_SIZE - 1;
constexpr int SHOW_PICTURES = DATA_BACKGROUND_3 - DATA_BACKGROUND_1 + 1;

struct Note {
    int line; // 0 when the note is about the file as a whole
    bool error;
    std::string text;
    std::string file = {}; // "" for the show itself, else the file it is about
};

// A step as the script will run it, with the line it came from; the text
// is held here and step.look.text stays null.
struct ShowStep {
    int line;
    std::string text;
    ScriptStep step; // value: ms, picture index from 0, entry, or page index
};

// An edition's results: from the CSV the show names, or from its typed
// table rows.
struct ResultEntry {
    int line = 0;                                    // where it was written
    std::string author, song;                        // as written, UTF-8
    std::string screen_author, screen_song;          // what the font draws
    std::vector<long> votes;                         // in thousandths, the votes given
    bool votes_known = false;                        // votes were given (else the points were)
    long points = 0;                                 // final, in tenths, bonus counted
    int rank = 0;                                    // 0 when disqualified
    std::string disqualified;                        // the reason, as written; "" when ranked
    bool author_chosen = false, song_chosen = false; // screen forms the organiser gave
};

struct Adjustment {
    int line = 0;
    long tenths = 0;
    std::string authors, reason;               // as written
    std::string screen_authors, screen_reason; // what the font draws
    // From the CSV: each author who shares it, as written and as drawn.
    std::vector<std::string> members = {}, screen_members = {};
    std::vector<int> member_lines = {};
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
    std::vector<std::string> lines; // exactly PAGE_LINES, blank as " "
    std::vector<int> line_numbers;  // where each line was written, 0 for padding
};

struct Show {
    std::string title;
    std::string by;                          // who made the show, or empty
    std::string language = DEFAULT_LANGUAGE; // of its words, a code of base/language.h
    std::string music;
    std::string pictures[SHOW_PICTURES];
    std::vector<ShowPage> pages;
    std::vector<ShowStep> credits, loop;
    int loop_line = 0;
    std::string results_file; // the CSV the show names, as written
    Results results;          // from that file, else from the typed rows
};

// The font draws the characters from 33 to 126; a space draws nothing.
bool show_char_drawable(unsigned char c);

// Reads and checks a show. Notes come in line order; the show is usable
// only when none of them is an error. data_dir, when not empty, is where
// the named module and pictures are looked for; show_dir is where the
// results file it names is.
void read_show(const std::string &text, const std::string &data_dir, Show *show,
               std::vector<Note> *notes, const std::string &show_dir = std::string());

// The generated source: the title, the data file names, the pages and the
// two step tables.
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
// A picture is read whole for the presentation's own reader to judge, and
// no data file may be longer than the presentation reads.
constexpr size_t SHOW_PICTURE_MAX = DATA_FILE_MAX;

// The pages in the order the script shows them, each under its heading,
// as plain text.
std::string show_pages_text(const Show &show);

// The waits of the credits and one pass of the loop, as the runner spends
// them (a page's lines wait one by one), in ms, one a line.
std::string show_waits_text(const Show &show);

// Formats a note as "FILE:LINE: error: ..." (the note's own file, when it
// has one).
std::string format_note(const std::string &file, const Note &note);

// The show file's words, for --help.
std::string show_words_help();
