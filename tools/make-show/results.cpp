// Results: ranking, the rows the table pages show, the published text, and
// names turned into what the font can draw.
#include "results.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "text_screen.h"

namespace {

// Latin-1's letters from U+00C0, as their plain forms.
const char *const LATIN1_LETTERS[64] = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I",  "I",
    "D", "N", "O", "O", "O", "O", "O",  "x", "O", "U", "U", "U", "U", "Y", "Th", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "/", "o", "u", "u", "u", "u", "y", "th", "y"};

// Latin Extended-A: runs of capital and small pairs, capital first.
const struct {
    // Both ends of a run are inclusive. A run must start on a capital, because the lookup tells
    // capital from small by the distance from first. A letter that stands alone gets a run of one
    // code with the same form in both places.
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

// Punctuation a word processor puts in, and symbols as short plain forms
// (the layout counts these, so they stay short).
const struct {
    unsigned code;
    const char *ascii;
} MARKS[] = {
    {0xA0, " "},    {0xA1, "!"},    {0xA2, "c"},    {0xA3, "L"},    {0xA5, "Y"},   {0xA6, "|"},
    {0xA7, "S"},    {0xA8, "\""},   {0xA9, "(c)"},  {0xAA, "a"},    {0xAB, "<<"},  {0xAC, "-"},
    {0xAD, ""},     {0xAE, "(R)"},  {0xAF, "-"},    {0xB0, "o"},    {0xB1, "+-"},  {0xB2, "2"},
    {0xB3, "3"},    {0xB4, "'"},    {0xB5, "u"},    {0xB6, "P"},    {0xB7, "."},   {0xB8, ","},
    {0xB9, "1"},    {0xBA, "o"},    {0xBB, ">>"},   {0xBC, "1/4"},  {0xBD, "1/2"}, {0xBE, "3/4"},
    {0xBF, "?"},    {0x218, "S"},   {0x219, "s"},   {0x21A, "T"},   {0x21B, "t"},  {0x2000, " "},
    {0x2001, " "},  {0x2002, " "},  {0x2003, " "},  {0x2004, " "},  {0x2005, " "}, {0x2006, " "},
    {0x2007, " "},  {0x2008, " "},  {0x2009, " "},  {0x200A, " "},  {0x200B, ""},  {0x200C, ""},
    {0x200D, ""},   {0x202F, " "},  {0x2010, "-"},  {0x2011, "-"},  {0x2012, "-"}, {0x2013, "-"},
    {0x2014, "-"},  {0x2015, "-"},  {0x2018, "'"},  {0x2019, "'"},  {0x201A, "'"}, {0x201B, "'"},
    {0x201C, "\""}, {0x201D, "\""}, {0x201E, "\""}, {0x201F, "\""}, {0x2022, "*"}, {0x2026, "..."},
    {0x2032, "'"},  {0x2033, "\""}, {0x2039, "<"},  {0x203A, ">"},  {0x20AC, "E"}, {0x2122, "TM"},
    {0xFEFF, ""},
};

// Cyrillic as the machine-readable passport writes it (ICAO Doc 9303):
// U+0400 to U+042F, capitals; the small letters follow 32 and 80 later.
const char *const CYRILLIC[48] = {
    "E", "E", "D", "G", "IE", "DZ", "I",  "I",  "J",  "LJ",   "NJ", "C", "K", "I", "U",  "DZ",
    "A", "B", "V", "G", "D",  "E",  "ZH", "Z",  "I",  "I",    "K",  "L", "M", "N", "O",  "P",
    "R", "S", "T", "U", "F",  "KH", "TS", "CH", "SH", "SHCH", "IE", "Y", "",  "E", "IU", "IA"};

// Greek by ELOT 743, letter for letter: U+0391 to U+03A9 (U+03A2 is
// unused), the small letters 32 later (U+03C2 is the final sigma).
const char *const GREEK[25] = {"A", "V", "G", "D", "E", "Z", "I", "TH", "I", "K",  "L",  "M", "N",
                               "X", "O", "P", "R", "S", "S", "T", "Y",  "F", "CH", "PS", "O"};

// Greek letters with accents and diaereses, as their bases (U+0386 to U+03CE).
unsigned greek_base(unsigned code) {
    switch (code) {
    case 0x386:
        return 0x391;
    case 0x388:
        return 0x395;
    case 0x389:
        return 0x397;
    case 0x38A:
    case 0x3AA:
        return 0x399;
    case 0x38C:
        return 0x39F;
    case 0x38E:
    case 0x3AB:
        return 0x3A5;
    case 0x38F:
        return 0x3A9;
    case 0x390:
    case 0x3AF:
    case 0x3CA:
        return 0x3B9;
    case 0x3AC:
        return 0x3B1;
    case 0x3AD:
        return 0x3B5;
    case 0x3AE:
        return 0x3B7;
    case 0x3B0:
    case 0x3CB:
    case 0x3CD:
        return 0x3C5;
    case 0x3CC:
        return 0x3BF;
    case 0x3CE:
        return 0x3C9;
    default:
        return code;
    }
}

// Tries the dense table first, then the runs, then the single marks, and gives nullptr when none
// of them has the code; ascii_form turns that into its error. U+00E9 is entry 0x29, or 41, of the
// first table: "e".
const char *ascii_of(unsigned code) {
    if (code >= 0xC0 && code <= 0xFF) return LATIN1_LETTERS[code - 0xC0];
    // An even offset is a capital and an odd one a small letter: U+0161 is 7 past 0x15A, so it
    // becomes "s".
    for (const auto &r : LATIN_A)
        if (code >= r.first && code <= r.last) return (code - r.first) % 2 ? r.small : r.capital;
    for (const auto &m : MARKS)
        if (code == m.code) return m.ascii;
    return nullptr;
}

enum Script { LATIN, CYRILLIC_LETTERS, GREEK_LETTERS };

// A letter of another script in Latin letters: its capital form, whether it
// was small, and which script it came from. Null when it is none of them.
const char *transliterated(unsigned code, bool *small, Script *script) {
    *small = false;
    if (code >= 0x400 && code <= 0x45F) {
        *script = CYRILLIC_LETTERS;
        if (code >= 0x450) return *small = true, CYRILLIC[code - 0x450];
        if (code >= 0x430) return *small = true, CYRILLIC[code - 0x430 + 16];
        return CYRILLIC[code - 0x400];
    }
    if (code == 0x490 || code == 0x491) {
        *script = CYRILLIC_LETTERS;
        *small = code == 0x491;
        return "G";
    }
    const unsigned base = greek_base(code);
    if (base >= 0x391 && base <= 0x3C9 && base != 0x3A2 && !(base > 0x3A9 && base < 0x3B1)) {
        *script = GREEK_LETTERS;
        *small = base >= 0x3B1;
        return GREEK[base - (*small ? 0x3B1 : 0x391)];
    }
    return nullptr;
}

// 1 for a capital, -1 for a small letter, 0 for anything else.
int letter_case(unsigned code) {
    bool small;
    Script script;
    if (code < 128)
        return std::isupper(static_cast<int>(code))   ? 1
               : std::islower(static_cast<int>(code)) ? -1
                                                      : 0;
    if (!transliterated(code, &small, &script)) return 0;
    return small ? -1 : 1;
}

// East Asian wide and full-width letters (and pictographs), which a
// monospaced text gives two columns.
bool wide(unsigned code) {
    static const unsigned ranges[][2] = {
        {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},  {0x3400, 0x4DBF},
        {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},  {0xF900, 0xFAFF},
        {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},  {0x1F300, 0x1F64F},
        {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};
    for (const auto &r : ranges)
        if (code >= r[0] && code <= r[1]) return true;
    return false;
}

// Columns a name takes in a monospaced text: combining accents take none,
// wide letters two.
size_t text_width(const std::string &s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size();) {
        size_t len;
        const unsigned code = utf8_decode(s, i, &len);
        if (len == 0 || code < 0x300 || code > 0x36F) n += len && wide(code) ? 2 : 1;
        i += len ? len : 1;
    }
    return n;
}

// Expects zero or more, which holds for votes from the CSV since they are parsed without a sign.
// 7500 becomes "7.500" and then "7.5"; 10000 becomes "10.000", then "10.", then "10". The zeros of
// the whole part survive because stripping stops at the point.
std::string vote_text(long thousandths) {
    char buf[32];
    snprintf(buf, sizeof buf, "%ld.%03ld", thousandths / 1000, thousandths % 1000);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

// Falls back to the points when single votes are not known. Known but empty votes give an empty
// string, which can happen for a disqualified entry.
std::string votes_of(const ResultEntry &e, const char *between) {
    if (!e.votes_known) return tenths_text(e.points, false);
    std::string out;
    for (size_t i = 0; i < e.votes.size(); i++) out += (i ? between : "") + vote_text(e.votes[i]);
    return out;
}

} // namespace

PlainForm plain_form(const std::string &utf8) {
    PlainForm out;
    // Screened as every field bound for a text output is.
    out.why = text_fault(utf8);
    if (!out.why.empty()) return out;
    std::vector<std::string> missing;
    bool scripts[3] = {};
    unsigned before = 0; // the code point before, for Greek's diphthongs
    for (size_t i = 0; i < utf8.size();) {
        size_t n;
        const unsigned code = utf8_decode(utf8, i, &n);
        char buf[16];
        bool small;
        Script script;
        const char *plain = code >= 0xA0 ? ascii_of(code) : nullptr;
        const char *letter = plain ? nullptr : transliterated(code, &small, &script);
        // text_fault has let through UTF-8 without control characters only.
        if (code >= 32 && code < 127) {
            out.ascii += static_cast<char>(code);
        } else if (plain) {
            out.ascii += plain;
        } else if (code >= 0x300 && code <= 0x36F) {
            // A combining accent or stress mark: the letter before stands alone.
            out.changed = true;
            i += n;
            continue;
        } else if (letter) {
            std::string s = letter;
            // Greek upsilon after alpha, epsilon or eta is v, after omicron u.
            const unsigned b = greek_base(before) | 0x20, u = greek_base(code) | 0x20;
            if (script == GREEK_LETTERS && u == 0x3C5 && (b == 0x3B1 || b == 0x3B5 || b == 0x3B7))
                s = "V";
            if (script == GREEK_LETTERS && u == 0x3C5 && b == 0x3BF) s = "U";
            // A capital of two letters is "Zh" in a word, "ZH" in one of capitals.
            size_t next_n;
            const unsigned next = i + n < utf8.size() ? utf8_decode(utf8, i + n, &next_n) : 0;
            const int around = letter_case(next) ? letter_case(next) : letter_case(before);
            for (size_t k = 0; k < s.size(); k++)
                if (small || (k > 0 && around != 1)) s[k] = static_cast<char>(s[k] - 'A' + 'a');
            out.ascii += s;
            scripts[script] = true;
        } else {
            out.ascii += "?";
            snprintf(buf, sizeof buf, "U+%04X", code);
            missing.push_back("'" + utf8.substr(i, n) + "' (" + buf + ")");
        }
        out.changed |= code >= 127;
        before = code;
        i += n;
    }
    if (scripts[CYRILLIC_LETTERS])
        out.how += "; Cyrillic is written in Latin letters as passports write it (ICAO Doc 9303)";
    if (scripts[GREEK_LETTERS]) out.how += "; Greek is written in Latin letters by ELOT 743";
    for (size_t k = 0; k < missing.size(); k++)
        out.how += (k ? ", " : "; the font has no plain form for ") + missing[k] +
                   (k + 1 == missing.size() ? ", shown as '?'" : "");
    out.ok = true;
    return out;
}

bool valid_utf8(const std::string &s) {
    for (size_t i = 0; i < s.size();) {
        size_t n;
        utf8_decode(s, i, &n);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string utf8_from_windows_1252(const std::string &s) {
    // 0x80 to 0x9F; the rest of the upper half is Latin-1.
    static const unsigned high[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::string out;
    for (unsigned char c : s) {
        const unsigned code = c >= 0x80 && c < 0xA0 ? high[c - 0x80] : c;
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

bool ascii_form(const std::string &utf8, std::string *ascii, bool *changed, std::string *what) {
    const PlainForm p = plain_form(utf8);
    *ascii = p.ascii;
    *changed = p.changed;
    *what = p.why;
    return p.ok;
}

std::string tenths_text(long tenths, bool sign) {
    char buf[32];
    // The sign is printed apart from the digits because -5 / 10 is 0 and would lose it: -5 has to
    // read "-0.5". With sign set, zero reads "+0.0".
    const long a = tenths < 0 ? -tenths : tenths;
    snprintf(buf, sizeof buf, "%s%ld.%ld", tenths < 0 ? "-" : (sign ? "+" : ""), a / 10, a % 10);
    return buf;
}

void rank_results(Results *results) {
    // The sort is stable, so tied entries stay in the order they were listed. Points are whole
    // tenths, already rounded, so entries tie exactly when their shown points are equal.
    std::vector<ResultEntry> &r = results->ranked;
    std::stable_sort(r.begin(), r.end(), [](const ResultEntry &a, const ResultEntry &b) {
        return a.points > b.points;
    });
    for (size_t i = 0; i < r.size(); i++)
        r[i].rank =
            i > 0 && r[i].points == r[i - 1].points ? r[i - 1].rank : static_cast<int>(i + 1);
}

// Table cells take the screen_ names, which the font can draw, while results_text prints the names
// as written.
std::vector<std::string> ranked_cells(const ResultEntry &e) {
    return {"[" + std::to_string(e.rank) + "]", e.screen_author, e.screen_song,
            tenths_text(e.points, false)};
}

std::vector<std::string> disqualified_cells(const ResultEntry &e) {
    // The votes while they fit beside a name and a title (four of one
    // digit); past that, the points they came to. The text keeps them all.
    std::string votes = votes_of(e, ",");
    if (votes.size() > DISQUALIFIED_VOTES_MAX) votes = tenths_text(e.points, false);
    if (votes.empty()) votes = "-";
    return {e.screen_author, "'" + e.screen_song + "'", "(" + votes + ")"};
}

std::vector<std::string> adjustment_cells(const Adjustment &a) {
    return {tenths_text(a.tenths, true), a.screen_authors, a.screen_reason};
}

namespace {

// One competition's part of the night's text: entries and voters, each
// ranked entry as "rank. song by author  points" (a tie marked "=3."), the
// disqualified with why, the bonus and malus.
std::string competition_text(const Results &results) {
    std::string out;
    const size_t entries = results.ranked.size() + results.disqualified.size();
    out += std::to_string(entries) + (entries == 1 ? " entry" : " entries");
    if (!results.disqualified.empty())
        out += " (" + std::to_string(results.disqualified.size()) + " disqualified)";
    if (results.voters > 0)
        out += ", " + std::to_string(results.voters) + (results.voters == 1 ? " voter" : " voters");
    out += "\n";
    if (!results.ranked.empty()) {
        out += "\n";
        size_t width = 0;
        std::vector<std::string> leads;
        for (size_t i = 0; i < results.ranked.size(); i++) {
            const ResultEntry &e = results.ranked[i];
            const bool tie =
                (i > 0 && results.ranked[i - 1].rank == e.rank) ||
                (i + 1 < results.ranked.size() && results.ranked[i + 1].rank == e.rank);
            leads.push_back((tie ? "=" : "") + std::to_string(e.rank) + ".");
            width = std::max(width, leads.back().size());
        }
        for (size_t i = 0; i < results.ranked.size(); i++) {
            const ResultEntry &e = results.ranked[i];
            out += std::string(width - leads[i].size() + 2, ' ') + leads[i] + " " + e.song +
                   " by " + e.author + "  " + tenths_text(e.points, false) + "\n";
        }
    }
    if (!results.disqualified.empty()) {
        out += "\nDisqualified:\n";
        for (const ResultEntry &e : results.disqualified) {
            out += "  " + e.song + " by " + e.author;
            if (!e.disqualified.empty()) out += ": " + e.disqualified;
            out += " (" + std::string(e.votes_known ? "votes " : "points ") + votes_of(e, ", ") +
                   ")\n";
        }
    }
    if (!results.adjustments.empty()) {
        out += "\nBonus and malus, already counted in the points:\n";
        for (const Adjustment &a : results.adjustments) {
            std::string line = "  " + tenths_text(a.tenths, true) + " " + a.authors;
            if (!a.reason.empty()) line += ": " + a.reason;
            out += line + "\n";
        }
    }
    return out;
}

std::string underlined(const std::string &text, char with) {
    return text + "\n" + std::string(text_width(text), with) + "\n";
}

} // namespace

std::string results_text(const Show &show) {
    // The party's name, else the show's title; then where and when.
    std::string out = underlined(show.party.empty() ? show.title : show.party, '=');
    std::string where = show.place;
    if (!show.date.empty()) where += (where.empty() ? "" : ", ") + show.date;
    if (!where.empty()) out += where + "\n";
    if (show.competitions.empty()) {
        out += "\n" + competition_text(show.typed);
    } else {
        for (const Competition &c : show.competitions) {
            out += c.name.empty() ? "\n" : "\n\n" + underlined(c.name, '-');
            out += competition_text(c.results);
        }
    }
    return out + "\n\nBuild: " + show_build_line(show) + "\n";
}

std::string show_build_line(const Show &show) {
    std::string out = show.title;
    if (show.competitions.empty()) return out + " (results typed in the show)";
    for (const Competition &c : show.competitions) out += "; " + c.file + " sha256 " + c.sha256;
    return out;
}

std::string page_label(const Show &show, const ShowPage &page) {
    std::string label = page.name;
    if (page.parts > 1)
        label += " " + std::to_string(page.part + 1) + "/" + std::to_string(page.parts);
    if (page.competition >= 0 && static_cast<size_t>(page.competition) < show.competitions.size()) {
        const std::string &name = show.competitions[static_cast<size_t>(page.competition)].name;
        // The tools draw and print it in the font's letters.
        std::string plain, why;
        bool changed;
        if (!name.empty())
            label = (ascii_form(name, &plain, &changed, &why) ? plain : name) + ": " + label;
    }
    return label;
}
