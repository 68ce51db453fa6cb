// Results: ranking, the rows the table pages show, the published text, and
// names turned into what the font can draw.
#include "results.h"

#include <algorithm>
#include <cstdio>

namespace {

// Latin-1's letters from U+00C0, as their plain forms.
const char *const LATIN1_LETTERS[64] = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I",  "I",
    "D", "N", "O", "O", "O", "O", "O",  "x", "O", "U", "U", "U", "U", "Y", "Th", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "/", "o", "u", "u", "u", "u", "y", "th", "y"};

// Latin Extended-A: runs of capital and small pairs, capital first.
const struct {
    unsigned first, last;
    const char *capital, *small;
} LATIN_A[] = {
    {0x100, 0x105, "A", "a"},   {0x106, 0x10D, "C", "c"}, {0x10E, 0x111, "D", "d"},
    {0x112, 0x11B, "E", "e"},   {0x11C, 0x123, "G", "g"}, {0x124, 0x127, "H", "h"},
    {0x128, 0x12F, "I", "i"},   {0x130, 0x130, "I", "I"}, {0x131, 0x131, "i", "i"},
    {0x132, 0x133, "IJ", "ij"}, {0x134, 0x135, "J", "j"}, {0x136, 0x137, "K", "k"},
    {0x138, 0x138, "k", "k"},   {0x139, 0x142, "L", "l"}, {0x143, 0x148, "N", "n"},
    {0x149, 0x149, "'n", "'n"}, {0x14A, 0x14B, "N", "n"}, {0x14C, 0x151, "O", "o"},
    {0x152, 0x153, "OE", "oe"}, {0x154, 0x159, "R", "r"}, {0x15A, 0x161, "S", "s"},
    {0x162, 0x167, "T", "t"},   {0x168, 0x173, "U", "u"}, {0x174, 0x175, "W", "w"},
    {0x176, 0x177, "Y", "y"},   {0x178, 0x178, "Y", "Y"}, {0x179, 0x17E, "Z", "z"},
    {0x17F, 0x17F, "s", "s"},
};

// Punctuation a word processor puts in.
const struct {
    unsigned code;
    const char *ascii;
} MARKS[] = {
    {0xA0, " "},     {0xA1, "!"},    {0xA9, "(c)"},  {0xAB, "<<"},  {0xAE, "(R)"},
    {0xB4, "'"},     {0xB7, "."},    {0xBB, ">>"},   {0xBF, "?"},   {0x2002, " "},
    {0x2003, " "},   {0x2009, " "},  {0x200A, " "},  {0x202F, " "}, {0x2010, "-"},
    {0x2011, "-"},   {0x2012, "-"},  {0x2013, "-"},  {0x2014, "-"}, {0x2015, "-"},
    {0x2018, "'"},   {0x2019, "'"},  {0x201A, "'"},  {0x201B, "'"}, {0x201C, "\""},
    {0x201D, "\""},  {0x201E, "\""}, {0x201F, "\""}, {0x2022, "*"}, {0x2026, "..."},
    {0x2032, "'"},   {0x2033, "\""}, {0x2039, "<"},  {0x203A, ">"}, {0x2122, "(TM)"},
    {0x20AC, "EUR"},
};

const char *ascii_of(unsigned code) {
    if (code >= 0xC0 && code <= 0xFF) return LATIN1_LETTERS[code - 0xC0];
    for (const auto &r : LATIN_A)
        if (code >= r.first && code <= r.last) return (code - r.first) % 2 ? r.small : r.capital;
    for (const auto &m : MARKS)
        if (code == m.code) return m.ascii;
    return nullptr;
}

// One UTF-8 sequence at s[i]: its code point and length, or length 0 when
// the bytes are no valid UTF-8.
unsigned decode(const std::string &s, size_t i, size_t *length) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    unsigned code = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < n; k++) {
        const unsigned char d = i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0;
        if ((d & 0xC0) != 0x80) n = 0;
        code = (code << 6) | (d & 0x3F);
    }
    const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (n == 0 || code < least[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) n = 0;
    *length = n;
    return code;
}

size_t text_width(const std::string &s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

std::string pad(const std::string &s, size_t width) {
    const size_t w = text_width(s);
    return w >= width ? s : s + std::string(width - w, ' ');
}

std::string vote_text(long thousandths) {
    char buf[32];
    snprintf(buf, sizeof buf, "%ld.%03ld", thousandths / 1000, thousandths % 1000);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

std::string votes_of(const ResultEntry &e, const char *between) {
    if (!e.votes_known) return tenths_text(e.points, false);
    std::string out;
    for (size_t i = 0; i < e.votes.size(); i++) out += (i ? between : "") + vote_text(e.votes[i]);
    return out;
}

} // namespace

bool ascii_form(const std::string &utf8, std::string *ascii, bool *changed, std::string *what) {
    ascii->clear();
    *changed = false;
    for (size_t i = 0; i < utf8.size();) {
        size_t n;
        const unsigned code = decode(utf8, i, &n);
        if (n == 0) {
            char buf[16];
            snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned char>(utf8[i]));
            *what = std::string("the byte ") + buf + ", which is no UTF-8 (save the file as UTF-8)";
            return false;
        }
        if (code >= 32 && code < 127) {
            *ascii += static_cast<char>(code);
        } else if (const char *plain = code >= 0xA0 ? ascii_of(code) : nullptr) {
            *ascii += plain;
            *changed = true;
        } else {
            char buf[16];
            snprintf(buf, sizeof buf, "U+%04X", code);
            *what = code < 32 || code == 127
                        ? std::string("a control character (") + buf + ")"
                        : "'" + utf8.substr(i, n) + "' (" + buf +
                              "), which the font cannot draw and has no plain form for";
            return false;
        }
        i += n;
    }
    return true;
}

std::string tenths_text(long tenths, bool sign) {
    char buf[32];
    const long a = tenths < 0 ? -tenths : tenths;
    snprintf(buf, sizeof buf, "%s%ld.%ld", tenths < 0 ? "-" : (sign ? "+" : ""), a / 10, a % 10);
    return buf;
}

void rank_results(Results *results) {
    std::vector<ResultEntry> &r = results->ranked;
    std::stable_sort(r.begin(), r.end(), [](const ResultEntry &a, const ResultEntry &b) {
        return a.points > b.points;
    });
    for (size_t i = 0; i < r.size(); i++)
        r[i].rank =
            i > 0 && r[i].points == r[i - 1].points ? r[i - 1].rank : static_cast<int>(i + 1);
}

std::vector<std::string> ranked_cells(const ResultEntry &e) {
    return {"[" + std::to_string(e.rank) + "]", e.screen_author, e.screen_song,
            tenths_text(e.points, false)};
}

std::vector<std::string> disqualified_cells(const ResultEntry &e) {
    return {e.screen_author, "'" + e.screen_song + "'", "(" + votes_of(e, ",") + ")"};
}

std::vector<std::string> adjustment_cells(const Adjustment &a) {
    return {tenths_text(a.tenths, true), a.screen_authors, a.screen_reason};
}

std::string results_text(const std::string &title, const Results &results) {
    std::string out = title + "\n" + std::string(text_width(title), '=') + "\n";
    size_t author = 6, song = 4;
    for (const auto *list : {&results.ranked, &results.disqualified})
        for (const ResultEntry &e : *list) {
            author = std::max(author, text_width(e.author));
            song = std::max(song, text_width(e.song));
        }
    if (!results.ranked.empty()) {
        out += "\n rank  points  " + pad("author", author) + "  song\n";
        for (const ResultEntry &e : results.ranked) {
            char lead[32];
            snprintf(lead, sizeof lead, "%4d.  %6s  ", e.rank,
                     tenths_text(e.points, false).c_str());
            out += lead + pad(e.author, author) + "  " + e.song + "\n";
        }
    }
    if (!results.disqualified.empty()) {
        out += "\nDisqualified:\n";
        for (const ResultEntry &e : results.disqualified) {
            out += "  " + pad(e.author, author) + "  " + pad(e.song, song) + "  " +
                   (e.votes_known ? "votes " : "points ") + votes_of(e, ", ");
            if (!e.disqualified.empty()) out += " (" + e.disqualified + ")";
            out += "\n";
        }
    }
    if (!results.adjustments.empty()) {
        size_t authors = 0;
        for (const Adjustment &a : results.adjustments)
            authors = std::max(authors, text_width(a.authors));
        out += "\nBonus and malus, already counted in the points:\n";
        for (const Adjustment &a : results.adjustments) {
            char lead[32];
            snprintf(lead, sizeof lead, "  %6s  ", tenths_text(a.tenths, true).c_str());
            std::string line = lead + pad(a.authors, authors) + "  " + a.reason;
            while (line.back() == ' ') line.pop_back();
            out += line + "\n";
        }
    }
    return out;
}
