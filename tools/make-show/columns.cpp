// Table columns: each as wide as its widest cell, never narrower than the
// shipped layout unless another column needs the room, within 40 characters.
#include "columns.h"

#include <algorithm>

namespace {

std::string fit(const std::string &cell, int width, bool right) {
    const size_t w = static_cast<size_t>(width);
    if (cell.size() >= w) return cell;
    return right ? std::string(w - cell.size(), ' ') + cell
                 : cell + std::string(w - cell.size(), ' ');
}

int total(const std::vector<TableColumn> &cols, const std::vector<int> &widths) {
    int sum = 0;
    for (size_t i = 0; i < cols.size(); i++) sum += widths[i] + cols[i].sep;
    return sum;
}

std::vector<std::string> words_of(const std::string &s) {
    std::vector<std::string> out;
    size_t i = 0;
    while ((i = s.find_first_not_of(' ', i)) != std::string::npos) {
        const size_t end = s.find(' ', i);
        out.push_back(s.substr(i, end == std::string::npos ? end : end - i));
        i = end;
    }
    return out;
}

// Two cells at the line's two ends.
void lay_out_flush_apart(const TableKind &kind, const std::vector<TableRow> &rows,
                         std::vector<std::string> *lines, std::vector<Note> *notes) {
    size_t width = static_cast<size_t>(kind.flush_width);
    std::vector<bool> fits(rows.size(), false);
    for (size_t r = 0; r < rows.size(); r++) {
        const std::string &left = rows[r].cells[0], &right = rows[r].cells[1];
        const size_t need = left.size() + 1 + right.size();
        if (need > static_cast<size_t>(SHOW_LINE_MAX)) {
            notes->push_back({rows[r].line, true,
                              "the row does not fit a line: '" + left + "' and '" + right +
                                  "' take " + std::to_string(need) + " characters, at most " +
                                  std::to_string(SHOW_LINE_MAX),
                              rows[r].file});
            continue;
        }
        fits[r] = true;
        width = std::max(width, need);
    }
    for (size_t r = 0; r < rows.size(); r++) {
        const std::string &left = rows[r].cells[0], &right = rows[r].cells[1];
        lines->push_back(
            fits[r] ? left + std::string(width - left.size() - right.size(), ' ') + right : "");
    }
}

} // namespace

void lay_out_table(const TableKind &kind, const std::vector<TableRow> &rows,
                   std::vector<std::string> *lines, std::string *heading,
                   std::vector<Note> *notes) {
    lines->clear();
    if (kind.flush_width) {
        lay_out_flush_apart(kind, rows, lines, notes);
        return;
    }
    const std::vector<TableColumn> &cols = kind.columns;
    const size_t n = cols.size();
    // The narrowest each column can be: its widest cell so far. A row that
    // would push the sum past a line is refused, blaming the cell that grew.
    std::vector<int> need(n, 0);
    std::vector<bool> fits(rows.size(), false);
    for (size_t r = 0; r < rows.size(); r++) {
        const TableRow &row = rows[r];
        std::vector<int> grown = need;
        for (size_t i = 0; i < n; i++)
            grown[i] = std::max(grown[i], static_cast<int>(row.cells[i].size()));
        if (total(cols, grown) <= SHOW_LINE_MAX) {
            need = grown;
            fits[r] = true;
            continue;
        }
        size_t blame = 0;
        for (size_t i = 1; i < n; i++)
            if (grown[i] - need[i] > grown[blame] - need[blame]) blame = i;
        // The room beside this row's own other cells, at least as wide as
        // the rows before it made them.
        std::vector<int> others = grown;
        others[blame] = 0;
        const TableColumn &c = cols[blame];
        const int room = SHOW_LINE_MAX - total(cols, others) - c.decor;
        const int length = static_cast<int>(row.cells[blame].size()) - c.decor;
        const std::string field = row.cells[blame].substr(
            c.decor / 2, row.cells[blame].size() - static_cast<size_t>(c.decor));
        notes->push_back({row.line, true,
                          std::string("the ") + c.field + " '" + field + "' is " +
                              std::to_string(length) + " characters; the line has room for " +
                              std::to_string(std::max(0, room)) + " beside the other columns",
                          row.file});
    }
    // Today's widths where they fit; where not, the columns with room to
    // spare give it up, the one with most first.
    std::vector<int> width(n);
    for (size_t i = 0; i < n; i++) width[i] = std::max(cols[i].least, need[i]);
    while (total(cols, width) > SHOW_LINE_MAX) {
        size_t give = n;
        for (size_t i = 0; i < n; i++)
            if (width[i] > need[i] && (give == n || width[i] - need[i] >= width[give] - need[give]))
                give = i;
        if (give == n) break;
        width[give]--;
    }
    for (size_t r = 0; r < rows.size(); r++) {
        std::string line;
        for (size_t i = 0; fits[r] && i < n; i++)
            line += fit(rows[r].cells[i], width[i], cols[i].right) + std::string(cols[i].sep, ' ');
        lines->push_back(line);
    }
    if (heading && kind.heading_over_columns) {
        const std::vector<std::string> labels = words_of(*heading);
        if (labels.size() != n) return;
        std::string line;
        for (size_t i = 0; i < n; i++) {
            if (static_cast<int>(labels[i].size()) > width[i]) return;
            line += fit(labels[i], width[i], cols[i].right) + std::string(cols[i].sep, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        *heading = line;
    }
}
