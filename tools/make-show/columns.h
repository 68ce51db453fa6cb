// make-show: lays out a table page's rows in columns that keep the shipped
// widths as their least and grow with the data while a line fits.
#pragma once
#include <string>
#include <vector>

#include "show.h"
#include "table_kinds.h"

// Lays the rows out, one line each. A row that cannot fit is noted at its
// line, naming the field, its length and the room left; its line is then
// "". Over a kind's columns that take one, a heading of one word per
// column is laid out over them as they came out; heading may be null.
void lay_out_table(const TableKind &kind, const std::vector<TableRow> &rows,
                   std::vector<std::string> *lines, std::string *heading, std::vector<Note> *notes);
