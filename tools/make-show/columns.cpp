// Table columns: each as wide as its widest cell, never narrower than the
// shipped layout unless another column needs the room, within 40 characters.
#include "columns.h"

#include <algorithm>

namespace {

// No cut leaves fewer letters than this, and the mark that shows the cut.
constexpr int CUT_SHORTEST = 4;
// The mark counts as one of the letters a cut may leave: a column cut down to CUT_SHORTEST shows
// at most three letters and the mark.
const char CUT_MARK = '~';

// Pads with spaces, on the left when right is set. A cell already as wide comes back whole, which
// also keeps the unsigned w - cell.size() from wrapping round; cutting is left to lay_out_table.
std::string fit(const std::string &cell, int width, bool right) {
    const size_t w = static_cast<size_t>(width);
    if (cell.size() >= w) return cell;
    return right ? std::string(w - cell.size(), ' ') + cell
                 : cell + std::string(w - cell.size(), ' ');
}

// Each column's sep counts, the last one's too, so a line's trailing gap is held against
// SHOW_LINE_MAX as well.
int total(const std::vector<TableColumn> &cols, const std::vector<int> &widths) {
    int sum = 0;
    for (size_t i = 0; i < cols.size(); i++) sum += widths[i] + cols[i].sep;
    return sum;
}

// Runs of spaces part words once and never give an empty one. After the last word i becomes npos,
// and the next search from there ends the loop.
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
    // Starts at the kind's own width and grows to the longest row that fits, so the right-hand
    // cells end in one column.
    size_t width = static_cast<size_t>(kind.flush_width);
    std::vector<bool> fits(rows.size(), false);
    for (size_t r = 0; r < rows.size(); r++) {
        const std::string &left = rows[r].cells[0], &right = rows[r].cells[1];
        // At least one space stands between the cells: 12 and 7 characters need 20.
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
    // A second walk, since the width is known only once every row is measured. A refused row still
    // gets its "", so lines and rows keep the same indices.
    for (size_t r = 0; r < rows.size(); r++) {
        const std::string &left = rows[r].cells[0], &right = rows[r].cells[1];
        lines->push_back(
            fits[r] ? left + std::string(width - left.size() - right.size(), ' ') + right : "");
    }
}

// The widths the columns take when the line must give up `excess`
// characters: the cut columns in their order, first to their least, then
// down to their floor.
std::vector<int> cut_widths(const std::vector<TableColumn> &cols, std::vector<int> w,
                            const std::vector<int> &floor) {
    // With nothing over the limit no column is touched. If the floors leave too little to give,
    // the result is still too wide, so callers have to check its total.
    int excess = total(cols, w) - SHOW_LINE_MAX;
    for (int pass = 0; pass < 2; pass++)
        for (int order = 1; order <= 2 && excess > 0; order++)
            for (size_t i = 0; i < cols.size(); i++) {
                if (cols[i].cut != order) continue;
                // Widths count a cell's decor but cut_least does not, hence the sum. With
                // cut_least 12, decor 2 and floor 6, a column of 20 gives up to 6 in the first
                // pass and 8 more in the second.
                const int low =
                    pass == 0 ? std::max(floor[i], cols[i].cut_least + cols[i].decor) : floor[i];
                // Negative where the column is already narrower than low; it must not grow then,
                // so only a positive amount is taken.
                const int give = std::min(excess, w[i] - low);
                if (give > 0) w[i] -= give, excess -= give;
            }
    return w;
}

// "rank 4, author 12, song 15 and points 4, with 3 spaces"
std::string budget(const std::vector<TableColumn> &cols, const std::vector<int> &w) {
    std::string out;
    int spaces = 0;
    for (size_t i = 0; i < cols.size(); i++) {
        out += std::string(i == 0                 ? ""
                           : i + 1 == cols.size() ? " and "
                                                  : ", ") +
               cols[i].field + " " + std::to_string(w[i]);
        spaces += cols[i].sep;
    }
    return out + ", with " + std::to_string(spaces) + " spaces";
}

// Half of decor stands before the field and half after it: with decor 2, five characters hold a
// field of three. The cell must be at least decor long.
std::string field_of(const std::string &cell, const TableColumn &c) {
    return cell.substr(c.decor / 2, cell.size() - static_cast<size_t>(c.decor));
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
    // Both the column and the row's own flag must allow a cut; a row with too short a list of
    // flags counts as fixed there.
    auto cuttable = [&](const TableRow &row, size_t i) {
        return cols[i].cut > 0 && i < row.cuttable.size() && row.cuttable[i];
    };
    // What the columns need: their widest cells; and what they cannot give
    // up: the numbers, and names typed or chosen for the screen.
    std::vector<int> widest(n, 0), fixed(n, 0);
    for (const TableRow &row : rows)
        for (size_t i = 0; i < n; i++) {
            const int len = static_cast<int>(row.cells[i].size());
            widest[i] = std::max(widest[i], len);
            if (!cuttable(row, i)) fixed[i] = std::max(fixed[i], len);
        }
    // any is the least width if every name could be cut, floor the least given the fixed cells. A
    // cut column without decor, widest 18 and fixed 9, has any 4 and floor 9.
    std::vector<int> floor(n), any(n);
    for (size_t i = 0; i < n; i++) {
        any[i] = cols[i].cut ? std::min(widest[i], CUT_SHORTEST + cols[i].decor) : widest[i];
        floor[i] = std::max(fixed[i], any[i]);
    }
    // The budget every row is held to, as if every name could be cut: a
    // row that keeps within it fits, whatever the others hold.
    const std::vector<int> target = cut_widths(cols, widest, any);
    std::vector<int> need = cut_widths(cols, widest, floor);
    std::vector<bool> fits(rows.size(), true);
    if (total(cols, need) > SHOW_LINE_MAX) {
        // Measured again from the kept rows alone, so that a refused row's fixed cells no longer
        // hold a column wide.
        std::fill(fixed.begin(), fixed.end(), 0);
        for (size_t r = 0; r < rows.size(); r++) {
            const TableRow &row = rows[r];
            std::string over;
            int row_need = 0;
            for (size_t i = 0; i < n; i++) {
                const int len = static_cast<int>(row.cells[i].size());
                // A cuttable cell costs just the target, a fixed one its full length if that is
                // more: against a target of 12, a cell of 15 counts 12 or 15.
                row_need += std::max(target[i], cuttable(row, i) ? 0 : len) + cols[i].sep;
                if (cuttable(row, i) || len <= target[i]) continue;
                const TableColumn &c = cols[i];
                over += std::string(over.empty() ? "" : ", ") + "the " + c.field + " '" +
                        field_of(row.cells[i], c) + "' is " + std::to_string(len - c.decor) +
                        " where the budget has " + std::to_string(target[i] - c.decor);
            }
            // When even the target is wider than the line, no row can be kept: each is refused,
            // and one without an overlong cell gets the budget alone.
            if (over.empty() && total(cols, target) <= SHOW_LINE_MAX) {
                for (size_t i = 0; i < n; i++)
                    if (!cuttable(row, i))
                        fixed[i] = std::max(fixed[i], static_cast<int>(row.cells[i].size()));
                continue;
            }
            fits[r] = false;
            notes->push_back({row.line, true,
                              "the row is " + std::to_string(row_need - SHOW_LINE_MAX) +
                                  " characters over the line's budget of " +
                                  std::to_string(SHOW_LINE_MAX) + " (" + budget(cols, target) +
                                  ")" + (over.empty() ? "" : ": " + over + "; shorten it to fit"),
                              row.file});
        }
        // Fixed cells of kept rows are within target, so floor is too, and the new cut fits the
        // line whenever target does.
        for (size_t i = 0; i < n; i++) floor[i] = std::max(fixed[i], any[i]);
        need = cut_widths(cols, widest, floor);
    }
    // Today's widths where they fit; where not, the columns with room to
    // spare give it up, the one with most first.
    std::vector<int> width(n);
    // A column with least 20 and need 14 starts at 20 and has 6 to spare for the others.
    for (size_t i = 0; i < n; i++) width[i] = std::max(cols[i].least, need[i]);
    while (total(cols, width) > SHOW_LINE_MAX) {
        size_t give = n;
        // One character goes per round, and on a tie the later column gives. Spares of 3 and 5
        // first become 3 and 3. When none has spare left, give stays n and the loop ends.
        for (size_t i = 0; i < n; i++)
            if (width[i] > need[i] && (give == n || width[i] - need[i] >= width[give] - need[give]))
                give = i;
        if (give == n) break;
        width[give]--;
    }
    for (size_t r = 0; r < rows.size(); r++) {
        std::string line, cut;
        for (size_t i = 0; fits[r] && i < n; i++) {
            std::string cell = rows[r].cells[i];
            const TableColumn &c = cols[i];
            if (static_cast<int>(cell.size()) > width[i] && cuttable(rows[r], i)) {
                const std::string field = field_of(cell, c);
                // The width has to hold decor and mark too: width 12 with decor 2 keeps 9 letters.
                // Trailing spaces are then dropped so the mark follows a letter, and fit fills the
                // gap.
                std::string kept = field.substr(0, static_cast<size_t>(width[i] - c.decor - 1));
                while (!kept.empty() && kept.back() == ' ') kept.pop_back();
                const std::string shown = kept + CUT_MARK;
                cell = cell.substr(0, static_cast<size_t>(c.decor / 2)) + shown +
                       cell.substr(cell.size() - static_cast<size_t>(c.decor / 2));
                cut += std::string(cut.empty() ? "" : ", ") + "the " + c.field + " '" + field +
                       "' as '" + shown + "'";
            }
            line += fit(cell, width[i], c.right) + std::string(c.sep, ' ');
        }
        if (!cut.empty())
            notes->push_back({rows[r].line, false,
                              "shown cut to fit the line's " + std::to_string(SHOW_LINE_MAX) +
                                  " (" + budget(cols, width) + "): " + cut,
                              rows[r].file});
        lines->push_back(line);
    }
    // Done last, as it needs the final widths. A heading with another number of words, or with a
    // word wider than its column, is left as it came.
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
