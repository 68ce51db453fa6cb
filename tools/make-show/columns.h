// make-show: lays out a table page's rows in columns that keep the shipped
// widths as their least and grow with the data while a line fits.
#pragma once
#include <string>
#include <vector>

#include "show.h"
#include "table_kinds.h"

// Lays the rows out, one line each. Where the widest names do not fit, the
// cuttable ones are cut, each ending in '~', songs (and reasons) first down
// to a least width, then authors, with a warning at the row. A row that still
// cannot fit is noted at its line with the budget every row is held to; its
// line is then "". Over a kind's columns that take one, a heading of one
// word per column is laid out over them as they came out; heading may be null.
void lay_out_table(const TableKind &kind, const std::vector<TableRow> &rows,
                   std::vector<std::string> *lines, std::string *heading, std::vector<Note> *notes);
