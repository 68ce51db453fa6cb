// make-show: the table kinds, each written out once.
#include "table_kinds.h"

#include "results.h"

namespace {

// Turns one typed rankings row into an entry stored in typed and returns the cells to draw. The
// indexes into numbers, written and shown are positions in the kind's field list in table_kinds,
// so reordering those fields means changing them here too. written keeps the author's spelling,
// shown the form the font draws.
std::vector<std::string> ranked_row(const ReadRow &row, Results *typed) {
    ResultEntry e;
    e.line = row.line;
    e.rank = static_cast<int>(row.numbers[0]);
    e.author = row.written[1];
    e.screen_author = row.shown[1];
    e.song = row.written[2];
    e.screen_song = row.shown[2];
    e.points = row.numbers[3];
    typed->ranked.push_back(e);
    return ranked_cells(e);
}

// The entry's rank stays 0, which marks it as disqualified.
std::vector<std::string> disqualified_row(const ReadRow &row, Results *typed) {
    ResultEntry e;
    e.line = row.line;
    e.author = row.written[0];
    e.screen_author = row.shown[0];
    e.song = row.written[1];
    e.screen_song = row.shown[1];
    // Votes are held in thousandths, so a typed 7 is stored as 7000.
    e.votes = {row.numbers[2] * 1000, row.numbers[3] * 1000};
    e.votes_known = true;
    typed->disqualified.push_back(e);
    return disqualified_cells(e);
}

std::vector<std::string> adjustment_row(const ReadRow &row, Results *typed) {
    // The values follow the order of Adjustment's members. The member lists stay empty, so
    // adjustment_rows keeps a typed adjustment on one row however long its authors are.
    typed->adjustments.push_back(
        {row.line, row.numbers[0], row.written[1], row.written[2], row.shown[1], row.shown[2]});
    return adjustment_cells(typed->adjustments.back());
}

// Three fields become two cells: "a", "b", "c" give "a/b" and "(c)". Nothing is added to the
// results.
std::vector<std::string> thanks_row(const ReadRow &row, Results *) {
    return {row.shown[0] + "/" + row.shown[1], "(" + row.shown[2] + ")"};
}

std::vector<std::string> contact_row(const ReadRow &row, Results *) {
    return {row.shown[0], "(" + row.shown[1] + ")"};
}

// Names from the file may be cut to fit; short forms chosen for the
// screen may not.
std::vector<TableRow> ranked_rows(const Results &results) {
    std::vector<TableRow> rows;
    // The flags go with the cells, one for each: true lets that cell be cut, so rank and points
    // stay whole.
    for (const ResultEntry &e : results.ranked)
        rows.push_back({results.file,
                        e.line,
                        ranked_cells(e),
                        {false, !e.author_chosen, !e.song_chosen, false}});
    return rows;
}

std::vector<TableRow> disqualified_rows(const Results &results) {
    std::vector<TableRow> rows;
    for (const ResultEntry &e : results.disqualified)
        rows.push_back({results.file,
                        e.line,
                        disqualified_cells(e),
                        {!e.author_chosen, !e.song_chosen, false}});
    return rows;
}

std::vector<TableRow> adjustment_rows(const Results &results) {
    std::vector<TableRow> rows;
    for (const Adjustment &a : results.adjustments) {
        // Authors who share a bonus stand on one line while they fit in a
        // column; past that, one line each.
        if (a.screen_members.size() < 2 || a.screen_authors.size() <= JOINED_AUTHORS_MAX) {
            rows.push_back({results.file, a.line, adjustment_cells(a), {false, true, true}});
            continue;
        }
        // The copy carries the same points and reason, so three authors sharing a bonus give three
        // rows that differ in author and in line number. member_lines must be as long as
        // screen_members, since both are read with k.
        for (size_t k = 0; k < a.screen_members.size(); k++) {
            Adjustment one = a;
            one.screen_authors = a.screen_members[k];
            rows.push_back(
                {results.file, a.member_lines[k], adjustment_cells(one), {false, true, true}});
        }
    }
    return rows;
}

} // namespace

// Each kind pairs the fields a row is typed in with the columns it is drawn in; the counts may
// differ, as two votes share one column. A null results_rows means the kind cannot take its rows
// from the results. The order here is the order in the help. It is filled at start-up, so another
// file's static initialiser must not rely on it.
const std::vector<TableKind> table_kinds = {
    {"rankings",
     {{"rank", FIELD_RANK}, {"author", FIELD_TEXT}, {"song", FIELD_TEXT}, {"points", FIELD_POINTS}},
     // Songs are cut before authors, reasons before the authors they name.
     {{"rank", 3, 1, true, 2, 0, 0},
      {"author", 8, 1, false, 0, 2, 10},
      {"song", 20, 1, false, 0, 1, 16},
      {"points", 3, 0, true, 0, 0, 0}},
     0,
     true,
     ranked_row,
     ranked_rows,
     ""},
    {"disqualified",
     {{"author", FIELD_TEXT},
      {"song", FIELD_TEXT},
      {"first vote", FIELD_VOTE},
      {"second vote", FIELD_VOTE}},
     {{"author", 11, 1, false, 0, 2, 10},
      {"song", 19, 1, false, 2, 1, 16},
      {"votes", 5, 0, true, 2, 0, 0}},
     0,
     false,
     disqualified_row,
     disqualified_rows,
     "disqualified entries"},
    {"bonus-malus",
     {{"points", FIELD_SIGNED_POINTS}, {"authors", FIELD_TEXT}, {"reason", FIELD_TEXT}},
     {{"points", 4, 1, true, 0, 0, 0},
      {"authors", 15, 1, false, 0, 2, 12},
      {"reason", 16, 0, false, 0, 1, 12}},
     0,
     false,
     adjustment_row,
     adjustment_rows,
     "bonus or malus"},
    // Names and groups on the left, the reason flush right.
    {"thanks",
     {{"name", FIELD_TEXT}, {"group", FIELD_TEXT}, {"what for", FIELD_TEXT}},
     {{"name and group", 0, 1, false, 0, 0, 0}, {"what for", 0, 0, true, 2, 0, 0}},
     35,
     false,
     thanks_row,
     nullptr,
     nullptr},
    {"contacts",
     {{"name", FIELD_TEXT}, {"e-mail address", FIELD_TEXT}},
     {{"name", 5, 1, false, 0, 2, 5}, {"e-mail address", 22, 0, false, 2, 1, 22}},
     0,
     false,
     contact_row,
     nullptr,
     nullptr},
};

// The match is exact, case included. The pointer is into table_kinds and stays valid while the
// program runs; an unknown name gives null.
const TableKind *find_table_kind(const std::string &name) {
    for (const TableKind &k : table_kinds)
        if (name == k.name) return &k;
    return nullptr;
}

std::string results_kind_names() {
    std::vector<std::string> names;
    for (const TableKind &k : table_kinds)
        if (k.results_rows) names.push_back(k.name);
    std::string out;
    // With the kinds above this gives "rankings, disqualified and bonus-malus"; two names would
    // get only the " and ".
    for (size_t i = 0; i < names.size(); i++)
        out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return out;
}

std::string table_kinds_help() {
    std::string out = "A table page, 'page NAME table KIND', lays out rows of fields\n"
                      "between bars; '| results |' takes the rows from the results:\n";
    for (const TableKind &k : table_kinds) {
        std::string row = "|";
        for (const TableField &f : k.fields) row += std::string(" ") + f.name + " |";
        std::string name = k.name;
        // Pads the name so the bars line up. resize would also cut a name longer than 14; the
        // longest now, "disqualified", has 12.
        name.resize(14, ' ');
        out += "  " + name + row + (k.results_rows ? "  or | results |" : "") + "\n";
    }
    return out;
}
