// make-show: an edition's results as data. Read from the CSV a spreadsheet
// or voting system exports (or from a show's typed table rows), ranked, and
// written as the plain text a party publishes.
#pragma once
#include <string>
#include <vector>

#include "columns.h"
#include "show.h"

// Reads a results CSV (UTF-8 with or without a byte order mark, CR LF or
// LF, comma, semicolon or tab, quoted fields, a header row naming the
// columns) and ranks it. Notes name file and line; the results are usable
// only when none of them is an error.
void read_results_csv(const std::string &text, const std::string &file, Results *results,
                      std::vector<Note> *notes);

// Ties share a rank and the next rank skips: 1, 2, 3, 3, 5.
void rank_results(Results *results);

// The cells of one result in its table: a rank in its brackets, a song in
// its quotes, points as shown.
std::vector<std::string> ranked_cells(const ResultEntry &e);
std::vector<std::string> disqualified_cells(const ResultEntry &e);
// A disqualified line shows its votes in at most this many characters,
// else the points they came to.
constexpr size_t DISQUALIFIED_VOTES_MAX = 7;
std::vector<std::string> adjustment_cells(const Adjustment &a);
// Authors who share a bonus stand on one line in at most this many
// characters, else on a line each.
constexpr size_t JOINED_AUTHORS_MAX = 20;

// The results as a party publishes them, UTF-8, names as written.
std::string results_text(const std::string &title, const Results &results);

// Points in tenths as shown: "9.1", "+0.5".
std::string tenths_text(long tenths, bool sign);

// A name as the font can draw it: letters with accents as their plain
// forms, Cyrillic and Greek in Latin letters, symbols and typographic marks
// as short ASCII ones, and a letter with none as '?'. Not ok (why says so)
// only for bytes that are no UTF-8 or a control character; how ends the
// warning that says what was turned ("" for plain accents and marks).
struct PlainForm {
    bool ok = false;
    std::string ascii;
    bool changed = false;
    std::string how, why;
};
PlainForm plain_form(const std::string &utf8);

// Whether every byte of s belongs to a UTF-8 sequence.
bool valid_utf8(const std::string &s);
// Text saved in Windows-1252 (a spreadsheet's plain CSV on Windows), as
// UTF-8; its five unused bytes become U+FFFD.
std::string utf8_from_windows_1252(const std::string &s);

// The same, in short: false, with what, when plain_form is not ok.
bool ascii_form(const std::string &utf8, std::string *ascii, bool *changed, std::string *what);
