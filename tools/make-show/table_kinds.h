// make-show: the kinds of table a page lays out, each in one record: how
// its rows are written and read, how its columns are laid out, whether a
// heading sits over them, and whether the results fill it. The reading,
// the layout, the results and --help all take a kind from here alone.
#pragma once
#include <string>
#include <vector>

#include "show.h"

// How a field of a written row is read.
enum FieldRead {
    FIELD_TEXT,          // a name or words, shown in the font's plain form
    FIELD_RANK,          // 1 to 999, a tie written "=3"
    FIELD_VOTE,          // 0 to 999
    FIELD_POINTS,        // "7.5": at most one decimal
    FIELD_SIGNED_POINTS, // "+0.5"
};

struct TableField {
    const char *name; // as the row's messages name it
    FieldRead read;
};

// One column of the laid-out line.
struct TableColumn {
    const char *field; // as a message names it
    int least;         // the shipped width of its cells
    int sep;           // spaces after it
    bool right;        // flush right in its width
    int decor;         // characters the cell adds around its field
    int cut;           // 0: never cut; else the order in which names are cut to fit
    int cut_least;     // the field is cut down to this first, before any goes further
};

// A written row, read: what the screen shows of each field, the fields as
// typed, and the numbers' values.
struct ReadRow {
    int line;
    std::vector<std::string> shown, written;
    std::vector<long> numbers;
};

// One row of a table, as the cells the line is made of (a rank already in
// its brackets, a song in its quotes), and where it was written.
struct TableRow {
    std::string file; // "" for the show itself
    int line;
    std::vector<std::string> cells;
    std::vector<bool> cuttable = {}; // names the build may cut to fit, by cell
};

struct TableKind {
    const char *name;
    std::vector<TableField> fields; // a written row's, in order
    // The cells of the line, in order. With flush_width, two cells stand at
    // the line's two ends, the line at least that wide.
    std::vector<TableColumn> columns;
    int flush_width;
    bool heading_over_columns; // a heading of one word per column is laid out over them
    // A written row's cells; for a kind the results fill, it is added to the
    // typed results as well.
    std::vector<std::string> (*cells_of)(const ReadRow &row, Results *typed);
    // For a kind the results fill (else null): their rows, and what a page
    // without any says ("" when that is a mistake).
    std::vector<TableRow> (*results_rows)(const Results &results);
    const char *none;
};

extern const std::vector<TableKind> table_kinds;

// The kind of that name (as written in lower case), or null.
const TableKind *find_table_kind(const std::string &name);

// The kinds the results fill, as a sentence names them: "a, b and c".
std::string results_kind_names();

// The table kinds as --help lists them.
std::string table_kinds_help();
