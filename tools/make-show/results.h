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
std::vector<std::string> adjustment_cells(const Adjustment &a);

// The results as a party publishes them, UTF-8, names as written.
std::string results_text(const std::string &title, const Results &results);

// Points in tenths as shown: "9.1", "+0.5".
std::string tenths_text(long tenths, bool sign);

// A name as the font can draw it: letters with accents as their plain
// forms, typographic quotes and dashes as ASCII ones. Returns false, with
// what, naming the first character it cannot turn, when it cannot; changed
// tells whether anything was turned.
bool ascii_form(const std::string &utf8, std::string *ascii, bool *changed, std::string *what);
