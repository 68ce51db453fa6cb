// make-show: lays out a table page's rows in columns that keep the shipped
// widths as their least and grow with the data while a line fits.
#pragma once
#include <string>
#include <vector>

#include "show.h"

// One row of a table, as the cells the line is made of (a rank already in
// its brackets, a song in its quotes), and where it was written.
struct TableRow {
    std::string file; // "" for the show itself
    int line;
    std::vector<std::string> cells;
    std::vector<bool> cuttable = {}; // names the build may cut to fit, by cell
};

// Lays the rows out, one line each. Where the widest names do not fit, the
// cuttable ones are cut, each ending in '~', songs (and reasons) first down
// to a least width, then authors, with a warning at the row. A row that still
// cannot fit is noted at its line with the budget every row is held to; its
// line is then "". A rankings heading (four words over the four columns) is
// laid out over the columns as they came out; heading may be null.
void lay_out_table(const std::string &kind, const std::vector<TableRow> &rows,
                   std::vector<std::string> *lines, std::string *heading, std::vector<Note> *notes);
