// Reading the results CSV: records and quoted fields, the header's column
// names, each entry's numbers, and its final points.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <utility>

#include "results.h"
#include "show_internal.h"
#include "text_screen.h"

namespace {

// One row of the file before any column has a meaning. A quoted field may hold line breaks, so the
// line is kept from the row's start instead of being worked out from its index, and the notes
// point there. The number of fields is whatever the row had: it can be fewer or more than the
// header's.
struct Record {
    int line; // where it starts
    std::vector<std::string> fields;
};

// The values index column_of and ROLE_WORDS, with ROLES as the array size. A new role goes before
// ROLES and needs its word at the same position in ROLE_WORDS.
enum Role {
    NONE,
    AUTHOR,
    SONG,
    POINTS,
    VOTE,
    BONUS,
    REASON,
    DISQUALIFIED,
    AUTHOR_SCREEN,
    SONG_SCREEN,
    ROLES
};

// The names are compared with what header_key returns, so they must be written in lower case, with
// single spaces and no '_' or '-'. The first name of each entry is also the one offered as a "did
// you mean" hint.
const struct {
    Role role;
    const char *names; // '|' between the names a header may use
} ROLE_NAMES[] = {
    {AUTHOR, "author|authors|artist|handle|musician|composer"},
    {SONG, "song|songname|song name|song title|title|entry|track"},
    {POINTS, "points|score|pts|average|avg"},
    {BONUS, "bonus|malus|bonus/malus|bonus malus|adjustment"},
    {REASON, "reason|bonus reason|malus reason|bonus/malus reason|adjustment reason"},
    {DISQUALIFIED, "disqualified|disqualification|dq|disqualified reason|disqualification reason"},
    {AUTHOR_SCREEN, "author on screen|screen author|author shown|short author"},
    {SONG_SCREEN, "song on screen|screen song|song shown|short song"},
};
const char *const ROLE_WORDS[ROLES] = {
    "",      "author", "song",         "points",           "vote",
    "bonus", "reason", "disqualified", "author on screen", "song on screen"};

// Lower case, '_' and '-' as spaces, runs of spaces as one.
std::string header_key(const std::string &s) {
    std::string out;
    for (char c : trim(s)) {
        // std::tolower is only defined for the values of an unsigned char and EOF, hence the cast:
        // a byte of a UTF-8 letter can be negative as a char.
        c = c == '_' || c == '-' ? ' '
                                 : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A space is kept only after something that is not a space, so "Song__Title" and "song -
        // title" both come out as "song title", and a lone "-" comes out empty.
        if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

Role role_of(const std::string &key) {
    // Any key that begins with "vote" is a voter's column, so "vote", "votes" and "vote ann" all
    // count. No name in the table begins that way, so testing this first hides none of them.
    if (key.compare(0, 4, "vote") == 0) return VOTE;
    for (const auto &r : ROLE_NAMES) {
        // With bars around both the list and the key, only a whole name matches: "song" is found
        // in "|song|songname|", while "son" is not. An empty key looks for "||", which no list
        // holds, and gives NONE.
        const std::string names = std::string("|") + r.names + "|";
        if (names.find("|" + key + "|") != std::string::npos) return r.role;
    }
    return NONE;
}

// The separator the header row uses most outside quotes: comma, semicolon
// or tab.
char separator_of(const std::string &text, size_t from) {
    int counts[3] = {};
    const char seps[3] = {',', ';', '\t'};
    bool quoted = false;
    for (size_t i = from; i < text.size(); i++) {
        const char c = text[i];
        if (c == '"') quoted = !quoted;
        // Only an unquoted line end stops the count, so a header name with a line break inside its
        // quotes is still read to its end.
        if (!quoted && (c == '\n' || c == '\r')) break;
        for (int k = 0; k < 3; k++) counts[k] += !quoted && c == seps[k];
    }
    // Only a higher count replaces the best so far, so a tie goes to the earlier separator, and a
    // header with none of them is read with commas. For "author;song;points" the counts are 0, 2
    // and 0, which gives the semicolon.
    int best = 0;
    for (int k = 1; k < 3; k++)
        if (counts[k] > counts[best]) best = k;
    return seps[best];
}

// Splits the text into records. False, noting it, on a quote never closed.
bool split_records(const std::string &text, size_t from, char sep, const std::string &file,
                   std::vector<Record> *records, std::vector<Note> *notes) {
    int line = 1;
    Record rec{1, {}};
    std::string field;
    bool quoted = false, was_quoted = false;
    // Whether the field holds more than spaces so far: asked at every
    // quote, so kept rather than found again (a field of many quotes).
    bool blank = true;
    int quote_line = 0;
    // A quoted field keeps its outer spaces and an unquoted one is trimmed. The flags are reset
    // here for the next field, so each field has to end through this call.
    auto end_field = [&] {
        rec.fields.push_back(was_quoted ? field : trim(field));
        field.clear();
        was_quoted = false;
        blank = true;
    };
    // The next record takes its starting line from the current value of line, so the caller counts
    // the line break before calling this.
    auto end_record = [&] {
        end_field();
        records->push_back(rec);
        rec = Record{line, {}};
    };
    for (size_t i = from; i < text.size(); i++) {
        const char c = text[i];
        if (quoted) {
            // A doubled quote inside quotes stands for one quote character, and the extra step
            // over the second keeps it from closing the field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                blank = false;
                i++;
            } else if (c == '"') {
                quoted = false;
            } else {
                // A CR LF pair inside quotes counts as one line, at its LF; a CR counts by itself
                // only when no LF follows. Without this the notes for later rows would name the
                // wrong line.
                if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
                    line++;
                field += c;
                blank = blank && (c == ' ' || c == '\t');
            }
        } else if (c == '"' && blank) {
            // A quote opens a quoted field only while nothing but spaces or tabs came before it,
            // and those are dropped. Later in a field it is an ordinary character, so 7" mix keeps
            // its quote.
            quoted = was_quoted = true;
            quote_line = line;
            field.clear();
        } else if (c == sep) {
            end_field();
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') i++;
            line++;
            end_record();
        } else {
            field += c;
            blank = blank && (c == ' ' || c == '\t');
        }
    }
    if (quoted) {
        notes->push_back({quote_line, true, "a quote opened here is never closed", file});
        return false;
    }
    // A last row without a line end is still pending here. was_quoted covers a row that is just an
    // empty pair of quotes, while a file that ends in a line break adds no extra record.
    if (!field.empty() || !rec.fields.empty() || was_quoted) end_record();
    return true;
}

// A decimal with at most `decimals` digits after the point, in thousandths.
// With semicolons between fields, a comma may be the decimal point.
bool parse_number(const std::string &s, bool sign, bool comma, int decimals, long long *out) {
    size_t i = 0;
    bool negative = false;
    if (sign && i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long whole = 0;
    size_t digits = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); i++, digits++) {
        // At most six digits before the point keeps the result below 1,000,000,000 thousandths,
        // which fits even a 32-bit long when a vote is stored as one.
        if (digits >= 6) return false;
        whole = whole * 10 + (s[i] - '0');
    }
    long long frac = 0;
    int frac_digits = 0;
    if (i < s.size() && (s[i] == '.' || (comma && s[i] == ','))) {
        for (i++; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); i++) {
            if (++frac_digits > decimals) return false;
            frac = frac * 10 + (s[i] - '0');
        }
        if (frac_digits == 0) return false;
    }
    if (i != s.size() || (digits == 0 && frac_digits == 0)) return false;
    for (int k = frac_digits; k < 3; k++) frac *= 10;
    *out = (whole * 1000 + frac) * (negative ? -1 : 1);
    return true;
}

// Rounds sum / count (thousandths) plus bonus (tenths) to tenths, halves
// away from zero.
long final_tenths(long long sum, long long count, long long bonus_tenths) {
    const long long x = sum + bonus_tenths * 100 * count; // thousandths times count
    const long long unit = 200 * count;
    // Integer division cuts towards zero, so a negative x is negated, rounded as a positive one
    // and negated again. With a count of 1, 250 gives 3 and -250 gives -3.
    return static_cast<long>(x >= 0 ? (2 * x + 100 * count) / unit
                                    : -((-2 * x + 100 * count) / unit));
}

// Collects the notes for one file and remembers whether any was an error, so that a whole stage
// can be checked before reading stops. It holds references to the caller's file name and notes,
// which must outlive it.
struct Reader {
    const std::string &file;
    std::vector<Note> *notes;
    bool failed = false;
    void error(int line, const std::string &text) {
        notes->push_back({line, true, text, file});
        failed = true;
    }
    void warn(int line, const std::string &text) { notes->push_back({line, false, text, file}); }

    // What the screen shows of a name; warns when a letter was turned.
    std::string screen(int line, const char *what, const std::string &name) {
        const PlainForm p = plain_form(name);
        // A name that cannot be turned is an error and gives an empty string, so the caller can
        // carry on and report the rest of the row.
        if (!p.ok) {
            error(line, std::string("the ") + what + " '" + name + "' holds " + p.why);
            return "";
        }
        if (p.changed)
            warn(line, std::string("the ") + what + " '" + name + "' is shown as '" + p.ascii +
                           "': the font draws plain ASCII" + p.how);
        return p.ascii;
    }
};

// The encoding of a file that is plainly not UTF-8, by its mark or, without
// one, by where its first characters' zero bytes fall; null for any other.
const char *encoding_of(const std::string &text) {
    // The length is passed along because some marks hold zero bytes, which would end an ordinary C
    // string early. A text shorter than the mark compares as unequal.
    const auto starts = [&](const char *mark, size_t n) {
        return text.compare(0, n, mark, n) == 0;
    };
    // This must come before the UTF-16 test, since the little-endian UTF-32 mark begins with the
    // same two bytes, FF FE.
    if (starts("\xFF\xFE\0\0", 4)) return "UTF-32 (little-endian)";
    if (starts("\0\0\xFE\xFF", 4)) return "UTF-32 (big-endian)";
    if (starts("\xFF\xFE", 2)) return "UTF-16 (little-endian)";
    if (starts("\xFE\xFF", 2)) return "UTF-16 (big-endian)";
    if (text.size() < 4) return nullptr;
    // A header starts with ASCII letters, whose other bytes are zero in the wider encodings: "au"
    // in little-endian UTF-16 is 'a', 0, 'u', 0. All four bytes are tested, so a single stray zero
    // is not taken for an encoding.
    const bool z0 = !text[0], z1 = !text[1], z2 = !text[2], z3 = !text[3];
    if (!z0 && z1 && z2 && z3) return "UTF-32 (little-endian) without a byte order mark";
    if (z0 && z1 && z2 && !z3) return "UTF-32 (big-endian) without a byte order mark";
    if (!z0 && z1 && !z2 && z3) return "UTF-16 (little-endian) without a byte order mark";
    if (z0 && !z1 && z2 && !z3) return "UTF-16 (big-endian) without a byte order mark";
    return nullptr;
}

// The authors who share one bonus, as one field that cannot be misread: a
// bare '&' while no name holds one, else commas (or a mark no name holds).
std::string joined(const std::vector<std::string> &names) {
    const char *joiner = " / ";
    for (const char *j : {"&", ", ", " + ", "; "}) {
        bool free = true;
        // The mark is looked for without its spaces, so a name like "A,B" rules out ", " as well.
        // "Ann" and "Bo" become "Ann&Bo"; "Ann & Co" and "Bo" become "Ann & Co, Bo".
        for (const std::string &n : names) free &= n.find(trim(j)) == std::string::npos;
        if (free) {
            joiner = j;
            break;
        }
    }
    std::string out;
    for (size_t i = 0; i < names.size(); i++) out += (i ? joiner : "") + names[i];
    return out;
}

// Spreadsheets often fill this column for every row, so the usual ways of saying no must not
// disqualify an entry. header_key makes "No" and " NO " the same. Any other text disqualifies and
// is kept as the reason.
bool no_mark(const std::string &s) {
    const std::string k = header_key(s);
    return k.empty() || k == "no" || k == "0" || k == "false" || k == "-";
}

} // namespace

// Goes through stages that each rely on the one before: encoding, separator, records, header,
// rows, then ranking. A fault in an early stage ends the reading there. Once the rows are reached,
// a bad row is noted and skipped, so one run reports the problems of all rows, and the results can
// be partly filled beside an error.
void read_results_csv(const std::string &given, const std::string &file, Results *results,
                      std::vector<Note> *notes) {
    *results = Results{};
    results->file = file;
    Reader r{file, notes};
    // Has to be asked before the Windows-1252 fallback below: a UTF-16 file with its mark is no
    // valid UTF-8 either, and would be read as Windows-1252 text full of zero bytes.
    const char *other = encoding_of(given);
    if (other) {
        r.error(1, std::string("the file is ") + other + "; save the results as CSV in UTF-8");
        return;
    }
    const bool bom = given.compare(0, 3, "\xEF\xBB\xBF") == 0;
    // Without the mark, a file that is no UTF-8 is what a spreadsheet saves
    // as plain CSV on Windows; with it, the bytes are named where they stand.
    const bool windows = !bom && !valid_utf8(given);
    const std::string text = windows ? utf8_from_windows_1252(given) : given;
    if (windows)
        r.warn(1, "the file is no UTF-8, so it is read as Windows-1252 (a spreadsheet's plain "
                  "CSV on Windows); save it as CSV UTF-8 to be sure of its letters");
    const size_t from = bom ? 3 : 0;
    const char sep = separator_of(text, from);
    std::vector<Record> records;
    if (!split_records(text, from, sep, file, &records, notes)) return;
    // Rows with nothing in them, as spreadsheets leave at the end.
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [](const Record &rec) {
                                     // Rows are dropped only after splitting, so the remaining
                                     // records keep their true line numbers. A row of bare
                                     // separators goes as well.
                                     for (const std::string &f : rec.fields)
                                         if (!trim(f).empty()) return false;
                                     return true;
                                 }),
                  records.end());
    if (records.empty()) {
        r.error(1, "the results file is empty: it needs a header row naming the columns "
                   "(author, song, and points or one vote column per voter) and a row per entry");
        return;
    }

    // The header: which column holds what.
    const Record &head = records[0];
    std::vector<Role> roles(head.fields.size(), NONE);
    // The column each role was found in, or -1 for none. Vote columns are kept in their own list,
    // since there can be many.
    int column_of[ROLES];
    std::fill(column_of, column_of + ROLES, -1);
    std::vector<int> vote_columns;
    std::vector<std::string> known;
    for (const auto &rn : ROLE_NAMES)
        known.push_back(std::string(rn.names).substr(0, std::string(rn.names).find('|')));
    known.push_back("vote");
    // Which columns hold anything below the header: an unnamed one that
    // does would be dropped, and with it a voter.
    std::vector<bool> filled(head.fields.size(), false);
    for (size_t k = 1; k < records.size(); k++)
        for (size_t c = 0; c < records[k].fields.size() && c < filled.size(); c++)
            filled[c] = filled[c] || !trim(records[k].fields[c]).empty();
    std::map<std::string, size_t> first_named;
    for (size_t c = 0; c < head.fields.size(); c++) {
        // A byte order mark inside the header (two files joined, one
        // saved with a mark twice): said once, and the name read without it.
        std::string name = head.fields[c];
        for (size_t at; (at = name.find("\xEF\xBB\xBF")) != std::string::npos;) name.erase(at, 3);
        if (name != head.fields[c])
            r.error(head.line, "column " + std::to_string(c + 1) + " '" + name +
                                   "' starts with a byte order mark (U+FEFF, unseen in most "
                                   "editors), as when two files were joined: remove it");
        const std::string key = header_key(name);
        const Role role = role_of(key);
        const std::string where = "column " + std::to_string(c + 1) + " '" + head.fields[c] + "'";
        roles[c] = role;
        // emplace leaves an existing entry alone, so on a repeated name second is false and first
        // still leads to the column that had the name first.
        const auto named = first_named.emplace(key, c);
        if (key.empty()) {
            if (filled[c])
                r.error(head.line, "column " + std::to_string(c + 1) +
                                       " has no name in the header but holds data: name it "
                                       "(a voter's column 'vote NAME') or delete it");
            continue;
        }
        if (!named.second && role != NONE && role != VOTE) {
            // Two columns of one role: said below.
        } else if (!named.second) {
            const std::string both = "columns " + std::to_string(named.first->second + 1) +
                                     " and " + std::to_string(c + 1) + " are both named '" +
                                     head.fields[c] + "'";
            if (role == VOTE)
                r.error(head.line, both + ": each voter's column needs its own name (a copied "
                                          "column would count its votes twice)");
            else
                r.warn(head.line, both);
        }
        if (role == VOTE) {
            vote_columns.push_back(static_cast<int>(c));
        } else if (role != NONE && column_of[role] >= 0) {
            r.error(head.line, "two " + std::string(ROLE_WORDS[role]) + " columns (" +
                                   std::to_string(column_of[role] + 1) + " and " +
                                   std::to_string(c + 1) + ")");
        } else if (role != NONE) {
            column_of[role] = static_cast<int>(c);
        } else if (key == "rank" || key == "place" || key == "#") {
            r.warn(head.line, where + " is not read: the build ranks by the points itself");
        } else if (!key.empty()) {
            std::string hint;
            size_t best = SIZE_MAX;
            for (const std::string &k : known) {
                // The allowed distance grows with the known name: 1 for "song", 2 for "author", 4
                // for "disqualified". A fixed limit would offer far-fetched hints for short names.
                // Of equally near names the first in the table is kept.
                const size_t d = edit_distance(key, k);
                if (d < best && d <= std::max<size_t>(1, k.size() / 3)) best = d, hint = k;
            }
            r.warn(head.line, where + " is not read" +
                                  (hint.empty() ? "" : " (did you mean '" + hint + "'?)"));
        }
    }
    const std::string names = "the header names author, song, and points or vote columns "
                              "(optional: bonus, reason, disqualified)";
    for (Role need : {AUTHOR, SONG})
        if (column_of[need] < 0)
            r.error(head.line, std::string("no ") + ROLE_WORDS[need] + " column: " + names);
    if (column_of[POINTS] < 0 && vote_columns.empty())
        r.error(head.line, "no points column and no vote column: " + names);
    if (column_of[POINTS] >= 0 && !vote_columns.empty())
        r.error(head.line, "both points and votes are given: the points are the votes' average, "
                           "so give one or the other");
    if (column_of[REASON] >= 0 && column_of[BONUS] < 0)
        r.warn(head.line, "a reason column but no bonus column: the reasons are not read");
    if (records.size() == 1) r.error(head.line, "no entries below the header row");
    // Header errors are gathered up to here, so they are all told in one run. Reading rows with a
    // wrong header would only add misleading errors.
    if (r.failed) return;

    // Only a semicolon file may write 7,5 for 7.5; with commas between fields the same text would
    // already be two fields.
    const bool comma = sep == ';';
    // Maps a bonus in tenths and its reason to an index in results->adjustments. An index stays
    // valid when the vector grows, where a pointer could not.
    std::map<std::pair<long long, std::string>, size_t> adjustment_of;
    // Each author and song, with the lines they stand at.
    std::map<std::string, std::vector<int>> seen;
    for (size_t k = 1; k < records.size(); k++) {
        const Record &rec = records[k];
        const int line = rec.line;
        // A role without a column and a row too short to reach it both read as empty, so rows may
        // leave out trailing fields.
        auto field = [&](Role role) {
            const int c = column_of[role];
            return c >= 0 && static_cast<size_t>(c) < rec.fields.size() ? rec.fields[c]
                                                                        : std::string();
        };
        // Extra fields are accepted while they are blank. Extra content mostly means that a
        // separator split a name, which would shift the later columns, so the row is not read
        // further.
        if (rec.fields.size() > head.fields.size()) {
            bool extra = false;
            for (size_t c = head.fields.size(); c < rec.fields.size(); c++)
                extra |= !trim(rec.fields[c]).empty();
            if (extra) {
                r.error(line,
                        "the row has " + std::to_string(rec.fields.size()) +
                            " fields, the header " + std::to_string(head.fields.size()) +
                            (sep == ',' ? " (a comma in a name needs the name in quotes)" : ""));
                continue;
            }
        }
        ResultEntry e;
        e.line = line;
        e.author = field(AUTHOR);
        e.song = field(SONG);
        bool ok = true;
        for (auto [what, value] :
             {std::pair<const char *, const std::string *>{"author", &e.author}, {"song", &e.song}})
            if (trim(*value).empty()) {
                r.error(line, std::string("the ") + what + " is empty");
                ok = false;
            }
        if (!ok) continue;
        // A short form the organiser chose stands as it is; the full name
        // may be cut to fit.
        const std::string chosen_author = trim(field(AUTHOR_SCREEN)),
                          chosen_song = trim(field(SONG_SCREEN));
        e.author_chosen = !chosen_author.empty();
        e.song_chosen = !chosen_song.empty();
        e.screen_author = e.author_chosen ? r.screen(line, "author on screen", chosen_author)
                                          : r.screen(line, "author", e.author);
        e.screen_song = e.song_chosen ? r.screen(line, "song on screen", chosen_song)
                                      : r.screen(line, "song", e.song);
        // The line break keeps author and song apart, so "ab" with "c" is not taken for "a" with
        // "bc". header_key makes the comparison ignore case, '_' and '-'.
        const std::string key = header_key(e.author) + "\n" + header_key(e.song);
        // Looked up, not compared with every row before: linear in the rows.
        std::vector<int> &lines_of = seen[key];
        for (int at : lines_of)
            r.warn(line, "the same author and song as at line " + std::to_string(at) + " ('" +
                             e.author + "', '" + e.song +
                             "'): both are ranked; delete one row if the export repeated it");
        // Added after the loop, so that a row is not reported as a repeat of itself.
        lines_of.push_back(line);
        const std::string dq = field(DISQUALIFIED);
        if (!no_mark(dq)) e.disqualified = trim(dq);
        // Not drawn, but written into the results text as it stands.
        const std::string dq_fault = text_fault(e.disqualified);
        if (!dq_fault.empty()) {
            r.error(line, "the disqualification reason '" + e.disqualified + "' holds " + dq_fault);
            continue;
        }
        const bool disqualified = column_of[DISQUALIFIED] >= 0 && !no_mark(dq);

        long long sum = 0, count = 0;
        if (column_of[POINTS] >= 0) {
            const std::string p = field(POINTS);
            long long v;
            if (p.empty() && !disqualified) {
                r.error(line, "the points are empty");
                ok = false;
            } else if (!p.empty() && !parse_number(p, false, comma, 3, &v)) {
                r.error(line, "the points '" + p + "' are not a number (like 7.5)");
                ok = false;
            } else if (!p.empty()) {
                // Points count as a single vote, so final_tenths serves both kinds of file: 7.25
                // is 7250 with a count of 1, and rounds to 7.3.
                sum = v, count = 1;
            }
        } else {
            e.votes_known = true;
            for (int c : vote_columns) {
                const std::string v =
                    static_cast<size_t>(c) < rec.fields.size() ? rec.fields[c] : "";
                long long value;
                // An empty vote is left out of the count as well as the sum: 7, empty and 8
                // average 7.5, not 5.
                if (v.empty()) continue; // no vote from that voter
                if (!parse_number(v, false, comma, 3, &value)) {
                    r.error(line, "the vote '" + v + "' (column " + std::to_string(c + 1) + ", '" +
                                      head.fields[c] + "') is not a number (like 7 or 7.5)");
                    ok = false;
                    continue;
                }
                e.votes.push_back(static_cast<long>(value));
                sum += value, count++;
            }
            if (ok && count == 0 && !disqualified) {
                r.error(line, "the entry has no votes");
                ok = false;
            }
        }
        long long bonus = 0;
        const std::string b = field(BONUS), reason = trim(field(REASON));
        if (!b.empty()) {
            long long v;
            if (!parse_number(b, true, comma, 1, &v)) {
                r.error(line, "the bonus '" + b +
                                  "' is not a number with at most one decimal "
                                  "(like +0.5 or -1)");
                ok = false;
            } else {
                // At most one decimal was allowed, so v is a multiple of 100 and the division is
                // exact: +0.5 is 500 thousandths, or 5 tenths.
                bonus = v / 100;
            }
        }
        if (!ok) continue;
        if (bonus != 0) {
            if (reason.empty()) r.warn(line, "the bonus has no reason; the page shows none");
            // One line for the same bonus with the same reason, its authors
            // joined, as for a track made together.
            // Found by a map, not by comparing with every line so far: a
            // file of distinct reasons is read in linear time.
            const auto placed =
                adjustment_of.emplace(std::make_pair(bonus, reason), results->adjustments.size());
            const std::string screen_reason = r.screen(line, "reason", reason);
            if (placed.second)
                results->adjustments.push_back({line, static_cast<long>(bonus), e.author, reason,
                                                e.screen_author, screen_reason});
            // Taken after the push_back above, which may move the elements. A new line and an
            // existing one both add their member here, so the first author is not left out of the
            // joined names.
            Adjustment &same = results->adjustments[placed.first->second];
            same.members.push_back(e.author);
            same.screen_members.push_back(e.screen_author);
            same.member_lines.push_back(line);
        } else if (!reason.empty()) {
            r.warn(line, "a reason without a bonus is not shown");
        }
        // Without points or votes, which only a disqualified entry may lack by now, the bonus
        // stands alone; this also keeps a zero count out of the division in final_tenths.
        e.points = count ? final_tenths(sum, count, bonus) : static_cast<long>(bonus);
        (disqualified ? results->disqualified : results->ranked).push_back(e);
    }
    // Joined only once all rows are read, because the mark between the names depends on every name
    // in the line. The full and the screen names are joined separately and may get different
    // marks.
    for (Adjustment &a : results->adjustments) {
        a.authors = joined(a.members);
        a.screen_authors = joined(a.screen_members);
    }
    // Must come last, as it sorts by the final points. Its sort is stable, so tied entries stay in
    // the order of the file.
    rank_results(results);
}
