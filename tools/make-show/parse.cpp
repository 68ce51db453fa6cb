// Reading a show file: the top-level items, the two step lists and the page
// blocks, each mistake noted with its line.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <set>
#include <sys/stat.h>

#include "base/bmp.h"
#include "sha256.h"
#include "columns.h"
#include "results.h"
#include "show.h"
#include "show_internal.h"
#include "text_screen.h"

namespace {

struct Reader {
    const std::vector<std::string> *lines;
    Show *show;
    std::vector<Note> *notes;
    int title_line = 0, by_line = 0, music_line = 0, credits_line = 0;
    int party_line = 0, place_line = 0, date_line = 0, language_line = 0;
    int picture_lines[SHOW_PICTURES] = {};
    // Page references of the show steps, resolved once every page is known.
    struct PageRef {
        std::vector<ShowStep> *steps;
        size_t index;
        std::string name;
        bool countdown;
    };
    std::vector<PageRef> page_refs;
    // Where a page takes the results' rows: its lines as written, the
    // placeholder among them.
    struct Slot {
        size_t page, at;
        int heading; // the column heading's place, -1 for none
        int line;
        const TableKind *kind;
        std::vector<std::string> written;
        std::string competition; // as the page line names it, "" for none
        int of = -1;             // its index among the show's, once known
    };
    std::vector<Slot> slots;

    void error(int line, const std::string &text) { notes->push_back({line, true, text}); }
    void warn(int line, const std::string &text) { notes->push_back({line, false, text}); }
};

// A show step's word for a rankings page whose rows arrive from the last
// place up.
const char COUNTDOWN_WORD[] = "countdown";

const char *const TOP_WORDS[] = {"title", "by",      "party",   "place",   "date", "language",
                                 "music", "picture", "results", "credits", "loop", "page"};

std::string lower(std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The nearest of the known words, or "" when none is near enough to be a
// likely misspelling.
std::string nearest(const std::string &word, const std::vector<std::string> &known) {
    std::string best;
    size_t best_distance = SIZE_MAX;
    for (const std::string &k : known) {
        const size_t d = edit_distance(lower(word), k);
        if (d < best_distance) {
            best_distance = d;
            best = k;
        }
    }
    const size_t limit = std::max<size_t>(1, std::min(word.size(), best.size()) / 3 + 1);
    return best_distance <= limit ? best : "";
}

std::string unknown_word(const std::string &what, const std::string &word,
                         const std::vector<std::string> &known) {
    std::string text = "unknown " + what + " '" + word + "'";
    const std::string near = nearest(word, known);
    if (!near.empty()) text += " (did you mean '" + near + "'?)";
    return text;
}

template <typename Word, size_t N> std::vector<std::string> names_of(const Word (&table)[N]) {
    std::vector<std::string> out;
    for (const Word &n : table) out.push_back(n.word);
    return out;
}

// The row of a word table that a show's word names, or null.
template <typename Word, size_t N>
const Word *find_word(const Word (&table)[N], const std::string &word) {
    const std::string w = lower(word);
    for (const Word &n : table)
        if (w == n.word) return &n;
    return nullptr;
}

const ColourWord *find_colour(const std::string &word) {
    return find_word(colour_words, word);
}

// Splits on spaces, tabs and commas; brackets stand alone.
std::vector<std::string> tokens_of(const std::string &s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == ',' || c == '(' || c == ')') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
            if (c == '(' || c == ')') out.push_back(std::string(1, c));
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

bool separator(char c) {
    return c == ' ' || c == '\t' || c == ',';
}

// A line's text after its first `skip` tokens, as tokens_of counts them.
std::string after_tokens(const std::string &s, size_t skip) {
    size_t i = 0;
    for (size_t k = 0; k < skip; k++) {
        while (i < s.size() && separator(s[i])) i++;
        if (i < s.size() && (s[i] == '(' || s[i] == ')')) {
            i++;
            continue;
        }
        while (i < s.size() && !separator(s[i]) && s[i] != '(' && s[i] != ')') i++;
    }
    return s.substr(i);
}

// A competition's name as the show's lines give it and the pages show it:
// as written (its commas and brackets too), without the quotes around it,
// its spaces one apart.
std::string competition_name(const std::string &text) {
    size_t from = 0, to = text.size();
    while (from < to && separator(text[from])) from++;
    while (to > from && separator(text[to - 1])) to--;
    std::string s = text.substr(from, to - from);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = trim(s.substr(1, s.size() - 2));
    std::string out;
    for (char c : s) {
        const bool space = c == ' ' || c == '\t';
        if (space && (out.empty() || out.back() == ' ')) continue;
        out += space ? ' ' : c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

bool parse_int(const std::string &s, long *value) {
    size_t i = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size()) return false;
    for (size_t j = i; j < s.size(); j++)
        if (!std::isdigit(static_cast<unsigned char>(s[j]))) return false;
    // Leading zeros say nothing; what is left must fit a long.
    const size_t first = std::min(s.find_first_not_of('0', i), s.size());
    if (s.size() - first > 9) return false;
    *value = std::strtol(s.c_str(), nullptr, 10);
    return true;
}

// A plain decimal ("1", "0.5", "1.25"); strtof rounds to the nearest float,
// as the compiler does for the literal.
bool parse_float(const std::string &s, float *value) {
    if (s.empty() || s.size() > 12) return false;
    bool digits = false, dot = false;
    for (size_t i = 0; i < s.size(); i++) {
        const char c = s[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits = true;
        } else if (c == '.' && !dot) {
            dot = true;
        } else {
            return false;
        }
    }
    if (!digits) return false;
    *value = std::strtof(s.c_str(), nullptr);
    return true;
}

// A decimal with at most one digit after the point, as tenths.
bool parse_tenths(const std::string &s, bool sign_allowed, long *tenths) {
    size_t i = 0;
    bool negative = false;
    if (sign_allowed && !s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        i = 1;
    }
    long whole = 0, tenth = 0;
    size_t digits = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); i++, digits++) {
        if (digits > 6) return false;
        whole = whole * 10 + (s[i] - '0');
    }
    if (digits == 0) return false;
    if (i < s.size()) {
        if (s[i] != '.' || i + 2 != s.size() || !std::isdigit(static_cast<unsigned char>(s[i + 1])))
            return false;
        tenth = s[i + 1] - '0';
    }
    *tenths = (whole * 10 + tenth) * (negative ? -1 : 1);
    return true;
}

// Why a character cannot be drawn, naming it; "" when it can.
std::string undrawable(const std::string &s) {
    for (size_t i = 0; i < s.size(); i++) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (show_char_drawable(c) || c == ' ') continue;
        char buf[160];
        if (c == '\t') return "a tab, which the font cannot draw (use spaces)";
        if (c < 32 || c == 127) {
            snprintf(buf, sizeof buf, "the control character 0x%02X, which the font cannot draw",
                     c);
            return buf;
        }
        // A UTF-8 sequence: show it whole, with its bytes.
        size_t n = 1;
        while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80 && n < 4)
            n++;
        std::string bytes;
        for (size_t k = 0; k < n; k++) {
            snprintf(buf, sizeof buf, "%s%02X", k ? " " : "", static_cast<unsigned char>(s[i + k]));
            bytes += buf;
        }
        return "'" + s.substr(i, n) + "' (bytes " + bytes +
               "), which the font cannot draw: it has the ASCII characters ! to ~ and the space";
    }
    return "";
}

bool is_ruler(const std::string &raw) {
    const std::string s = trim(raw);
    if (s.size() < 3 || s.front() != '+' || s.back() != '+') return false;
    return s.find_first_not_of('-', 1) == s.size() - 1;
}

bool valid_file_name(const std::string &name) {
    if (name.empty() || name == "." || name == ".." || name.size() > DATA_NAME_MAX) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            return false;
    return true;
}

// A path below the show's folder: no absolute path, no "..".
bool valid_results_path(const std::string &path) {
    if (path.empty() || path.size() > 200 || path[0] == '/') return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        const std::string part =
            path.substr(start, slash == std::string::npos ? slash : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        for (char c : part)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
                return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

// A results file of every entry of a big party is far below this.
constexpr size_t RESULTS_MAX_BYTES = 4 * 1024 * 1024;

bool valid_page_name(const std::string &name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

// A data file named by the show, looked for where the build finds data/:
// the module by its signature, a picture by the presentation's own reader.
void check_data_file(Reader &r, int line, const std::string &data_dir, const std::string &name,
                     bool picture) {
    if (data_dir.empty()) return;
    // The module is judged by its signature alone, so only that is read.
    std::string bytes;
    const FileRead got =
        picture ? read_regular_file(data_dir + "/" + name, SHOW_PICTURE_MAX, false, &bytes)
                : read_regular_file(data_dir + "/" + name, 17, true, &bytes);
    if (got.missing) {
        r.error(line, "data/" + name +
                          " does not exist: put it there (or build without checking the data, "
                          "as the README says)");
        return;
    }
    if (!got.ok) {
        r.error(line, "cannot read data/" + name + ": " + got.why);
        return;
    }
    if (!picture) {
        struct stat st;
        if (stat((data_dir + "/" + name).c_str(), &st) == 0 &&
            static_cast<unsigned long long>(st.st_size) > DATA_FILE_MAX)
            r.error(line, "cannot read data/" + name +
                              ": too big: " + std::to_string(static_cast<long long>(st.st_size)) +
                              " bytes, at most " + std::to_string(DATA_FILE_MAX >> 20) + " MiB");
        else if (bytes.compare(0, 17, "Extended Module: ") != 0)
            r.error(line, "data/" + name + " is not an XM module (the show plays XM only)");
        return;
    }
    BmpInfo info;
    uint32_t *pixels =
        decode_bmp(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), &info);
    std::free(pixels);
    if (!pixels) {
        // The reader's own words say what to change ("32 bits per pixel").
        r.error(line, "data/" + name + ": " + info.reason +
                          "; the presentation reads uncompressed 24-bit or 8-bit BMP "
                          "(see the README)");
    } else if (info.width != 128 || info.height != 128) {
        r.error(line, "data/" + name + " is " + std::to_string(info.width) + " x " +
                          std::to_string(info.height) + "; a picture must be 128 x 128");
    }
}

// ---- steps ----------------------------------------------------------------

struct Attributes {
    bool has_at = false, has_scale = false, has_align = false, has_mode = false;
    int x = 0, y = 0, align = ALIGN_CENTRE, mode = DEFAULT_ENTRY, effects = 0;
    float scale = 1.0f;
    int colours = 0;
    Colour top = DEFAULT_COLOUR, bottom = DEFAULT_COLOUR;
};

// One colour at tokens[*i]: a palette name or three numbers in brackets.
bool parse_colour(Reader &r, int line, const std::vector<std::string> &t, size_t *i, Colour *out) {
    if (t[*i] != "(") {
        const ColourWord *p = find_colour(t[*i]);
        if (!p) return false;
        *out = p->colour;
        ++*i;
        return true;
    }
    float v[3];
    size_t j = *i + 1;
    for (int k = 0; k < 3; k++, j++) {
        if (j >= t.size() || !parse_float(t[j], &v[k])) {
            r.error(
                line,
                (j < t.size() && t[j] != ")" ? "'" + t[j] + "' is not a number: " : std::string()) +
                    "a colour in brackets is three numbers from 0 to 1, e.g. (0.8 0.4 0)");
            *i = t.size();
            return true;
        }
        if (v[k] > 1.0f) {
            r.error(line, "colour value " + t[j] + " is out of range (0 to 1)");
        }
    }
    if (j >= t.size() || t[j] != ")") {
        r.error(line, "a colour in brackets is three numbers from 0 to 1, e.g. (0.8 0.4 0)");
        *i = t.size();
        return true;
    }
    *out = {v[0], v[1], v[2]};
    *i = j + 1;
    return true;
}

std::vector<std::string> attribute_words(bool text) {
    std::vector<std::string> known;
    if (text) {
        known = {"at", "scale"};
        for (const ShowWord &n : align_words) known.push_back(n.word);
        for (const ShowWord &n : effect_words) known.push_back(n.word);
    }
    for (const ShowWord &n : entry_words) known.push_back(n.word);
    for (const ColourWord &p : colour_words) known.push_back(p.word);
    known.push_back("to");
    if (!text) known.push_back(COUNTDOWN_WORD);
    return known;
}

// The words of a text, heading or show step after its first word.
void parse_attributes(Reader &r, int line, const std::vector<std::string> &t, size_t from,
                      bool text, Attributes *a) {
    const std::vector<std::string> known = attribute_words(text);
    std::string mode_word;
    for (size_t i = from; i < t.size();) {
        const std::string &w = t[i];
        const std::string lw = lower(w);
        if (text && lw == "at") {
            long x, y;
            if (i + 2 >= t.size() || !parse_int(t[i + 1], &x) || !parse_int(t[i + 2], &y)) {
                const std::string bad = i + 1 >= t.size()          ? ""
                                        : !parse_int(t[i + 1], &x) ? t[i + 1]
                                        : i + 2 < t.size()         ? t[i + 2]
                                                                   : "";
                r.error(line,
                        (bad.empty() ? std::string() : "'" + bad + "' is not a whole number: ") +
                            "'at' takes two whole numbers, x and y in pixels: at 160 120");
                return;
            }
            if (a->has_at) r.error(line, "'at' is given twice");
            if (x < -320 || x > 640)
                r.error(line, "x " + t[i + 1] + " is out of range (-320 to 640)");
            if (y < -240 || y > 480)
                r.error(line, "y " + t[i + 2] + " is out of range (-240 to 480)");
            a->has_at = true;
            a->x = static_cast<int>(x);
            a->y = static_cast<int>(y);
            i += 3;
        } else if (text && lw == "scale") {
            float s;
            if (i + 1 >= t.size() || !parse_float(t[i + 1], &s)) {
                r.error(line, (i + 1 < t.size() ? "'" + t[i + 1] + "' is not a number: "
                                                : std::string()) +
                                  "'scale' takes a number: scale 0.5 (1 is the natural size)");
                return;
            }
            if (a->has_scale) r.error(line, "'scale' is given twice");
            if (s < 0.1f || s > 10.0f)
                r.error(line, "scale " + t[i + 1] + " is out of range (0.1 to 10)");
            a->has_scale = true;
            a->scale = s;
            i += 2;
        } else if (const ShowWord *al = text ? find_word(align_words, w) : nullptr) {
            if (a->has_align) r.error(line, "two alignments are given ('" + w + "' and another)");
            a->has_align = true;
            a->align = al->value;
            i++;
        } else if (const ShowWord *m = find_word(entry_words, w)) {
            if (a->has_mode)
                r.error(line, "two entries are given ('" + mode_word + "' and '" + lw + "')");
            a->has_mode = true;
            a->mode = m->value;
            mode_word = lw;
            i++;
        } else if (const ShowWord *e = text ? find_word(effect_words, w) : nullptr) {
            if (a->effects & e->value) r.error(line, "effect '" + lw + "' is given twice");
            a->effects |= e->value;
            i++;
        } else if (w == "(" || find_colour(w)) {
            if (a->colours) {
                r.error(line,
                        "a second colour: write the top and bottom colours as 'red to yellow'");
                return;
            }
            Colour c;
            parse_colour(r, line, t, &i, &c);
            a->top = a->bottom = c;
            a->colours = 1;
            if (i < t.size() && lower(t[i]) == "to") {
                ++i;
                if (i >= t.size()) {
                    r.error(line, "'to' must be followed by a colour");
                    return;
                }
                if (!(t[i] == "(" || find_colour(t[i]))) {
                    std::vector<std::string> colours;
                    for (const ColourWord &p : colour_words) colours.push_back(p.word);
                    r.error(line, unknown_word("colour", t[i], colours) + " after 'to'");
                    return;
                }
                parse_colour(r, line, t, &i, &a->bottom);
                a->colours = 2;
            }
        } else if (lw == "to") {
            r.error(line, "'to' stands between two colours: red to yellow");
            return;
        } else {
            r.error(line, unknown_word("word", w, known));
            i++;
        }
    }
}

// "500 ms", "2 s", "0.5 s", "500ms": whole milliseconds.
bool parse_duration(Reader &r, int line, const std::vector<std::string> &t, long *ms) {
    std::string number, unit;
    if (t.size() == 2) {
        const size_t cut = t[1].find_first_not_of("0123456789.");
        number = t[1].substr(0, cut);
        unit = cut == std::string::npos ? "" : lower(t[1].substr(cut));
    } else if (t.size() == 3) {
        number = t[1];
        unit = lower(t[2]);
    } else {
        r.error(line, t.size() < 2 ? "missing time: wait 500 ms, or wait 2 s"
                                   : "extra words after the time: wait 500 ms, or wait 2 s");
        return false;
    }
    const size_t dot = number.find('.');
    if (number.empty() || number.find_first_not_of("0123456789.") != std::string::npos ||
        (dot != std::string::npos && number.find('.', dot + 1) != std::string::npos) ||
        number == "." || number.size() > 12) {
        r.error(line, "'" + number + "' is not a time: wait 500 ms, or wait 2 s");
        return false;
    }
    int scale_digits; // digits after the point that make up whole ms
    if (unit == "ms") {
        scale_digits = 0;
    } else if (unit == "s") {
        scale_digits = 3;
    } else {
        r.error(line, unit.empty() ? "the time needs a unit: ms or s"
                                   : unknown_word("unit", unit, {"ms", "s"}) +
                                         ": a time is in ms or s, e.g. wait 500 ms, wait 2 s");
        return false;
    }
    const std::string whole = dot == std::string::npos ? number : number.substr(0, dot);
    std::string frac = dot == std::string::npos ? "" : number.substr(dot + 1);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    if (static_cast<int>(frac.size()) > scale_digits) {
        r.error(line, "a time is whole milliseconds: " + number + " " + unit + " is not");
        return false;
    }
    frac += std::string(scale_digits - frac.size(), '0');
    const std::string digits = (whole.empty() ? "0" : whole) + frac;
    if (digits.size() > 10 || std::strtoll(digits.c_str(), nullptr, 10) > 3600000) {
        r.error(line, "wait " + number + " " + unit + " is out of range (0 ms to 1 hour)");
        return false;
    }
    *ms = std::strtol(digits.c_str(), nullptr, 10);
    return true;
}

void parse_step(Reader &r, int line, const std::string &s, std::vector<ShowStep> *steps) {
    ShowStep show_step{};
    show_step.line = line;
    ScriptStep &step = show_step.step;
    const size_t colon = s.find(':');
    const std::vector<std::string> t = tokens_of(s.substr(0, colon));
    const StepWord *kind = t.empty() ? nullptr : find_word(step_words, t[0]);
    if (!kind) {
        r.error(line, unknown_word("step", t.empty() ? s : t[0], names_of(step_words)));
        return;
    }
    const std::string word = kind->word;
    const bool text = kind->kind == STEP_ADD || kind->kind == STEP_ADD_HEADING;
    if (colon != std::string::npos && !text) {
        r.error(line, "only 'text' and 'heading' take words after a colon");
        return;
    }
    step.action = kind->kind;
    switch (static_cast<StepKind>(kind->kind)) {
    case STEP_WAIT: {
        long ms;
        if (!parse_duration(r, line, t, &ms)) return;
        step.value = static_cast<int>(ms);
        break;
    }
    case STEP_BACKGROUND: {
        long n;
        if (t.size() != 2 || !parse_int(t[1], &n)) {
            r.error(line, (t.size() == 2 ? "'" + t[1] + "' is not a number: " : std::string()) +
                              "'background' takes the number of a picture: background 1");
            return;
        }
        if (n < 1 || n > SHOW_PICTURES) {
            r.error(line, "background " + t[1] + " is out of range (pictures 1 to 3)");
            return;
        }
        step.value = static_cast<int>(n - 1);
        break;
    }
    case STEP_ALL_LEAVE: {
        if (t.size() < 2 || lower(t[1]) != "leave") {
            r.error(line,
                    (t.size() >= 2 ? unknown_word("word", t[1], {"leave"}) + ": " : std::string()) +
                        "write 'all leave' and how they leave: all leave fade");
            return;
        }
        if (t.size() != 3) {
            r.error(line, t.size() < 3 ? "missing how they leave: all leave fade (or none, at once)"
                                       : "extra words after 'all leave " + t[2] + "'");
            return;
        }
        const ShowWord *m = find_word(entry_words, t[2]);
        if (!m) {
            r.error(line, unknown_word("way to leave", t[2], names_of(entry_words)));
            return;
        }
        step.value = m->value;
        break;
    }
    case STEP_FADE_HEADING:
        if (t.size() != 2 || lower(t[1]) != "heading") {
            r.error(line, (t.size() >= 2 && lower(t[1]) != "heading"
                               ? unknown_word("word", t[1], {"heading"}) + ": "
                               : std::string()) +
                              "write 'fade heading'");
            return;
        }
        break;
    case STEP_ADD:
    case STEP_ADD_HEADING: {
        if (colon == std::string::npos) {
            r.error(line, "missing the words to show: " + word + " at 160 120: hello");
            return;
        }
        show_step.text = trim(s.substr(colon + 1));
        if (show_step.text.empty()) r.error(line, "the " + word + " has no words after its colon");
        const std::string bad = undrawable(show_step.text);
        if (!bad.empty()) r.error(line, "the " + word + " holds " + bad);
        Attributes a;
        parse_attributes(r, line, t, 1, true, &a);
        if (!a.has_at) r.error(line, "missing position: add 'at X Y', e.g. at 160 120");
        step.look.effects = a.effects;
        step.look.mode = a.mode;
        step.look.x = a.x;
        step.look.y = a.y;
        step.look.scale = a.scale;
        step.look.align = a.align;
        step.look.top = a.top;
        step.look.bottom = a.bottom;
        break;
    }
    case STEP_PAGE: {
        if (t.size() < 2) {
            r.error(line, "'show' takes the name of a page: show welcome");
            return;
        }
        // "countdown" may stand anywhere among the page's words.
        std::vector<std::string> words;
        for (const std::string &w : t) {
            if (lower(w) != COUNTDOWN_WORD) {
                words.push_back(w);
            } else if (show_step.countdown) {
                r.error(line, "'countdown' is given twice");
            } else {
                show_step.countdown = true;
            }
        }
        if (words.size() < 2) {
            r.error(line, "'show' takes the name of a page: show rankings, countdown");
            return;
        }
        Attributes a;
        parse_attributes(r, line, words, 2, false, &a);
        step.look.mode = a.mode;
        step.look.top = a.top;
        step.look.bottom = a.bottom;
        r.page_refs.push_back({steps, steps->size(), words[1], show_step.countdown});
        break;
    }
    }
    steps->push_back(show_step);
}

// ---- pages ----------------------------------------------------------------

// The row that stands for the results' rows on a page.
const char RESULTS_ROW[] = "| results |";

bool is_results_row(const std::string &text) {
    std::string t = trim(text);
    if (t.size() < 2 || t.back() != '|') return false;
    return lower(trim(t.substr(1, t.size() - 2))) == "results";
}

std::string field_list(const TableKind &table) {
    std::string out = "|";
    for (const TableField &c : table.fields) out += std::string(" ") + c.name + " |";
    return out;
}

// A row's fields as the cells of its line, checked; empty after an error.
// A results table's row also goes into the typed results.
std::vector<std::string> row_cells(Reader &r, int line, const TableKind &table,
                                   const std::string &row) {
    std::string body = trim(row).substr(1);
    if (!body.empty() && body.back() == '|') body.pop_back();
    std::vector<std::string> f;
    size_t start = 0;
    // f becomes what the screen shows; written keeps the names as typed.
    for (;;) {
        const size_t bar = body.find('|', start);
        f.push_back(trim(body.substr(start, bar == std::string::npos ? bar : bar - start)));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    const size_t want = table.fields.size();
    if (f.size() != want) {
        r.error(line, std::string(f.size() < want ? "missing field" : "extra field") + ": a " +
                          table.name + " row has " + std::to_string(want) + " fields, " +
                          field_list(table) + ", this one " + std::to_string(f.size()));
        return {};
    }
    const std::vector<std::string> written = f;
    bool ok = true;
    std::vector<long> numbers(want, 0);
    for (size_t i = 0; i < want; i++) {
        const TableField &c = table.fields[i];
        const std::string what = std::string("the ") + c.name + " '" + f[i] + "'";
        if (f[i].empty()) {
            r.error(line, std::string("the ") + c.name + " field is empty");
            ok = false;
            continue;
        }
        const std::string bad = undrawable(f[i]);
        const PlainForm plain = bad.empty() ? PlainForm{} : plain_form(f[i]);
        if (!bad.empty() && c.read == FIELD_TEXT && plain.ok) {
            // A name is the entrant's: shown in its plain form rather than refused.
            r.warn(line, std::string("the ") + c.name + " '" + f[i] + "' is shown as '" +
                             plain.ascii + "': the font draws plain ASCII" + plain.how);
            f[i] = plain.ascii;
        } else if (!bad.empty()) {
            r.error(line, std::string("the ") + c.name + " holds " + bad);
            ok = false;
            continue;
        }
        long v = 0;
        switch (c.read) {
        case FIELD_TEXT:
            if (f[i].size() > static_cast<size_t>(SHOW_LINE_MAX)) {
                r.error(line, what + " is " + std::to_string(f[i].size()) +
                                  " characters; a line holds " + std::to_string(SHOW_LINE_MAX));
                ok = false;
            }
            break;
        case FIELD_RANK:
        case FIELD_VOTE: {
            // A tie may be written "=3".
            const std::string digits =
                c.read == FIELD_RANK && f[i][0] == '=' ? f[i].substr(1) : f[i];
            if (!parse_int(digits, &v) || digits[0] == '+' || digits[0] == '-') {
                r.error(line, what + " is not a whole number");
                ok = false;
            } else if (v < (c.read == FIELD_RANK ? 1 : 0) || v > 999) {
                r.error(line, what + " is out of range (" +
                                  (c.read == FIELD_RANK ? "1 to 999)" : "0 to 999)"));
                ok = false;
            }
            break;
        }
        case FIELD_POINTS:
        case FIELD_SIGNED_POINTS:
            if (!parse_tenths(f[i], c.read == FIELD_SIGNED_POINTS, &v)) {
                r.error(line, what + " is not a number with at most one decimal, e.g. " +
                                  (c.read == FIELD_POINTS ? "7.5" : "+0.5"));
                ok = false;
            }
            break;
        }
        numbers[i] = v;
    }
    if (!ok) return {};
    // Numbers as their values ("007" is 7), never as written.
    return table.cells_of({line, f, written, numbers}, &r.show->typed);
}

// A page block from its "page" line; returns the index of its last line.
size_t parse_page(Reader &r, size_t at, const std::vector<std::string> &line_words) {
    const std::vector<std::string> &lines = *r.lines;
    const int line = static_cast<int>(at) + 1;
    ShowPage page;
    page.line = line;
    const TableKind *table = nullptr;
    bool header_ok = true;
    // "page NAME table KIND of COMPETITION": whose results the page shows.
    std::string competition;
    std::vector<std::string> words = line_words;
    for (size_t k = 4; k < words.size(); k++)
        if (lower(words[k]) == "of") {
            competition = competition_name(after_tokens(trim((*r.lines)[at]), k + 1));
            if (competition.empty())
                r.error(line, "'of' names the competition whose results the page shows: "
                              "page top table rankings of \"Tracked music\"");
            words.resize(k);
            break;
        }
    if (words.size() < 2) {
        r.error(line, "the page needs a name: page welcome");
        header_ok = false;
    } else {
        page.name = words[1];
        if (!valid_page_name(page.name)) {
            r.error(line,
                    "page name '" + page.name + "' may hold only letters, digits, '-' and '_'");
            header_ok = false;
        }
        if (words.size() == 3 || (words.size() == 4 && lower(words[2]) != "table")) {
            r.error(line, "write a table page as: page NAME table KIND" +
                              (words.size() == 4 ? " ('" + words[2] + "' is not 'table')"
                                                 : std::string()));
        } else if (words.size() == 4) {
            std::vector<std::string> kinds;
            for (const TableKind &t : table_kinds) kinds.push_back(t.name);
            table = find_table_kind(lower(words[3]));
            if (!table) r.error(line, unknown_word("table", words[3], kinds));
        } else if (words.size() > 4) {
            r.error(line, "extra words after the page's name");
        }
    }
    if (at + 1 >= lines.size() || !is_ruler(lines[at + 1])) {
        // At the page line itself when the file ends there.
        r.error(at + 1 < lines.size() ? line + 1 : line,
                "a page's lines stand between two rulers: the line after 'page' must "
                "be +----------------------------------------+");
        return at;
    }
    std::vector<TableRow> rows;
    std::vector<size_t> row_at;                  // their places among the page's lines
    std::vector<std::pair<size_t, int>> rank_at; // a typed entry's place and rank
    int slot = -1, heading = -1;
    bool too_many = false;
    size_t i = at + 2;
    for (; i < lines.size() && !is_ruler(lines[i]); i++) {
        const int ln = static_cast<int>(i) + 1;
        std::string text = lines[i];
        while (!text.empty() && text.back() == ' ') text.pop_back();
        const bool row = !text.empty() && trim(text)[0] == '|';
        if (row && !table)
            r.warn(ln, "a line starting with '|' on a page without a table is shown as written "
                       "(add 'table KIND' to the page line to lay out rows)");
        // Said once; the lines past the seventh are not read, so they cannot
        // stand where the page's line numbers end.
        if (static_cast<int>(page.lines.size()) >= PAGE_LINES) {
            if (!too_many)
                r.error(ln, "page '" + page.name +
                                "' has more than 7 lines (is its closing ruler "
                                "missing?)");
            too_many = true;
            continue;
        }
        if (row && table && is_results_row(text)) {
            if (!table->results_rows) {
                r.error(ln, std::string("a ") + table->name +
                                " table's rows are written here: the results fill " +
                                results_kind_names() + " tables");
            } else if (slot >= 0) {
                r.error(ln, "a second '" + std::string(RESULTS_ROW) + "' on the page");
            } else {
                slot = static_cast<int>(page.lines.size());
            }
        } else if (row && table) {
            const size_t ranked = r.show->typed.ranked.size();
            std::vector<std::string> cells = row_cells(r, ln, *table, text);
            if (!cells.empty()) {
                rows.push_back({"", ln, cells});
                row_at.push_back(page.lines.size());
                if (r.show->typed.ranked.size() > ranked)
                    rank_at.push_back({page.lines.size(), r.show->typed.ranked.back().rank});
            }
        } else {
            const std::string bad = undrawable(text);
            if (!bad.empty()) {
                r.error(ln, "the line holds " + bad);
            } else if (text.size() > static_cast<size_t>(SHOW_LINE_MAX)) {
                r.error(ln, "the line is " + std::to_string(text.size()) +
                                " characters long; a page line holds at most 40");
            }
            if (heading < 0 && !trim(text).empty() && rows.empty() && slot < 0)
                heading = static_cast<int>(page.lines.size());
        }
        if (text.empty()) text = " ";
        page.lines.push_back(text);
        page.line_numbers.push_back(ln);
    }
    if (i >= lines.size()) {
        r.error(line, "page '" + page.name + "' has no closing ruler before the end of the file");
        return lines.size();
    }
    if (slot >= 0 && !rows.empty())
        r.error(rows[0].line, "the page takes its rows from the results ('" +
                                  std::string(RESULTS_ROW) + "' at line " +
                                  std::to_string(page.line_numbers[slot]) +
                                  "): write no rows of its own");
    if (table && !rows.empty()) {
        std::vector<std::string> laid;
        std::string *head =
            heading >= 0 && heading < static_cast<int>(row_at[0]) ? &page.lines[heading] : nullptr;
        lay_out_table(*table, rows, &laid, head, r.notes);
        for (size_t k = 0; k < rows.size(); k++)
            page.lines[row_at[k]] = laid[k].empty() ? " " : laid[k];
    }
    if (!competition.empty() && slot < 0)
        r.error(line, "'of' names whose results a page shows, and page '" + page.name +
                          "' shows none: its table needs a '" + std::string(RESULTS_ROW) + "' row");
    if (header_ok && slot >= 0)
        r.slots.push_back({r.show->pages.size(), static_cast<size_t>(slot), heading,
                           page.line_numbers[slot], table, page.lines, competition});
    page.lines.resize(PAGE_LINES, " ");
    page.line_numbers.resize(PAGE_LINES, 0);
    page.ranks.assign(PAGE_LINES, 0);
    for (const auto &[at_line, rank] : rank_at) page.ranks[at_line] = rank;
    if (header_ok) {
        for (const ShowPage &p : r.show->pages)
            if (p.name == page.name)
                r.error(line, "page '" + page.name + "' is defined twice (first at line " +
                                  std::to_string(p.line) + ")");
        r.show->pages.push_back(page);
    }
    return i;
}

// Where each page of a results table starts among its rows: room rows a
// page; counted down, a page ends before a tie it would split, so that
// the tied entries arrive together.
std::vector<size_t> part_starts(const std::vector<int> &ranks, size_t rows, size_t room,
                                bool keep_ties) {
    std::vector<size_t> starts{0};
    for (size_t at = 0; at + room < rows;) {
        size_t next = at + room;
        if (keep_ties) {
            size_t group = next;
            while (group > at && ranks[group] != 0 && ranks[group - 1] == ranks[group]) group--;
            if (group > at) next = group;
        }
        starts.push_back(next);
        at = next;
    }
    return starts;
}

// The pages that show the results, each as many pages as its rows need;
// the lines around the rows stand on every one.
void fill_results_pages(Reader &r, const std::set<std::string> &counted_down) {
    Show &show = *r.show;
    for (size_t s = r.slots.size(); s-- > 0;) {
        const Reader::Slot &slot = r.slots[s];
        if (slot.of < 0) continue;
        const Results &results = show.competitions[static_cast<size_t>(slot.of)].results;
        const size_t room = PAGE_LINES - (slot.written.size() - 1);
        const TableKind &kind = *slot.kind;
        std::vector<TableRow> rows = kind.results_rows(results);
        std::vector<std::string> written = slot.written, laid;
        lay_out_table(kind, rows, &laid,
                      slot.heading >= 0 && static_cast<size_t>(slot.heading) < slot.at
                          ? &written[slot.heading]
                          : nullptr,
                      r.notes);
        if (rows.empty() && *kind.none)
            r.warn(slot.line,
                   "the results have no " + std::string(kind.none) + ": the page shows no rows");
        if (rows.empty() && !*kind.none) r.error(slot.line, "the results rank no entry");
        std::vector<int> ranks(laid.size(), 0);
        if (std::string(kind.name) == "rankings")
            for (size_t j = 0; j < laid.size() && j < results.ranked.size(); j++)
                ranks[j] = results.ranked[j].rank;
        const ShowPage first = show.pages[slot.page];
        const std::vector<size_t> starts =
            part_starts(ranks, laid.size(), room, counted_down.count(first.name) > 0);
        std::vector<ShowPage> out;
        for (size_t p = 0; p < starts.size(); p++) {
            const size_t end = p + 1 < starts.size() ? starts[p + 1] : laid.size();
            ShowPage page = first;
            page.part = static_cast<int>(p);
            page.parts = static_cast<int>(starts.size());
            page.competition = slot.of;
            page.lines.clear();
            page.line_numbers.clear();
            page.ranks.clear();
            for (size_t k = 0; k < written.size(); k++) {
                if (k != slot.at) {
                    page.lines.push_back(written[k]);
                    page.line_numbers.push_back(first.line_numbers[k]);
                    page.ranks.push_back(0);
                    continue;
                }
                for (size_t j = starts[p]; j < starts[p] + room; j++) {
                    const bool entry = j < end;
                    page.lines.push_back(entry && !laid[j].empty() ? laid[j] : " ");
                    page.line_numbers.push_back(slot.line);
                    page.ranks.push_back(entry ? ranks[j] : 0);
                }
            }
            out.push_back(page);
        }
        show.pages.erase(show.pages.begin() + static_cast<long>(slot.page));
        show.pages.insert(show.pages.begin() + static_cast<long>(slot.page), out.begin(),
                          out.end());
    }
}

// ---- top level ------------------------------------------------------------

void parse_top(Reader &r, int line, const std::string &s, const std::vector<std::string> &words,
               const std::string &data_dir) {
    const std::string word = lower(words[0]);
    // What follows the first word, wherever separators put it.
    const std::string rest = trim(s.substr(s.find(words[0]) + words[0].size()));
    auto once = [&](int *seen, const char *what) {
        if (*seen) {
            r.error(line, std::string("a second ") + what + " (the first is at line " +
                              std::to_string(*seen) + ")");
            return false;
        }
        *seen = line;
        return true;
    };
    if (word == "title" || word == "by" || word == "party" || word == "place" || word == "date") {
        const bool title = word == "title";
        const std::string what = title ? "the title" : "'" + word + "'";
        int *seen = title             ? &r.title_line
                    : word == "by"    ? &r.by_line
                    : word == "party" ? &r.party_line
                    : word == "place" ? &r.place_line
                                      : &r.date_line;
        if (!once(seen, title ? "title" : what.c_str())) return;
        if (rest.empty()) r.error(line, what + " is empty");
        // Written into the results text, the video's title tag and the
        // window's name: UTF-8, and as long as it looks.
        const std::string fault = text_fault(rest);
        if (!fault.empty())
            r.error(line, what + " holds " + fault);
        else if (text_chars(rest) > 100)
            r.error(line, what + " is longer than 100 characters");
        (title             ? r.show->title
         : word == "by"    ? r.show->by
         : word == "party" ? r.show->party
         : word == "place" ? r.show->place
                           : r.show->date) = rest;
    } else if (word == "language") {
        if (!once(&r.language_line, "'language'")) return;
        if (words.size() != 2 || !find_language(lower(words[1]).c_str())) {
            r.error(line, "'language' takes the two-letter code of the show's language (ISO "
                          "639-1): language en" +
                              (words.size() == 2 ? "; '" + words[1] + "' is none this build knows"
                                                 : std::string()));
            return;
        }
        r.show->language = lower(words[1]);
    } else if (word == "music") {
        if (!once(&r.music_line, "music")) return;
        if (words.size() != 2 || !valid_file_name(words[1])) {
            r.error(line, "'music' takes one file name in data/, of letters, digits, '.', '-' "
                          "and '_': music strudel.xm");
            return;
        }
        r.show->music = words[1];
        check_data_file(r, line, data_dir, words[1], false);
    } else if (word == "picture") {
        long n;
        if (words.size() != 3 || !parse_int(words[1], &n) || !valid_file_name(words[2])) {
            r.error(line, (words.size() >= 2 && !parse_int(words[1], &n)
                               ? "'" + words[1] + "' is not a number: "
                               : std::string()) +
                              "'picture' takes its number and a file name in data/: "
                              "picture 1 sfondo1.bmp");
            return;
        }
        if (n < 1 || n > SHOW_PICTURES) {
            r.error(line, "picture " + words[1] + " is out of range (1 to 3)");
            return;
        }
        if (!once(&r.picture_lines[n - 1], ("picture " + words[1]).c_str())) return;
        r.show->pictures[n - 1] = words[2];
        check_data_file(r, line, data_dir, words[2], true);
    } else if (word == "results") {
        // "results FILE", or "results NAME FILE" for one competition of several.
        Competition c;
        c.line = line;
        std::string name = after_tokens(s, 1);
        if (words.size() > 1) {
            c.file = words.back();
            while (!name.empty() && separator(name.back())) name.pop_back();
            name.resize(name.size() - std::min(name.size(), c.file.size()));
        }
        c.name = competition_name(name);
        if (c.file.empty() || !valid_results_path(c.file)) {
            r.error(line, "'results' takes the competition's name and one file name beside the "
                          "show (or in a folder below it), of letters, digits, '.', '-', '_' and "
                          "'/': results \"Tracked music\" tracked.csv (the name may go when "
                          "there is one file)");
            return;
        }
        if (c.name.find('"') != std::string::npos || c.name.size() > 60) {
            r.error(line, "a competition's name is at most 60 characters, in quotes or not: "
                          "results \"Tracked music\" tracked.csv");
            return;
        }
        for (const Competition &o : r.show->competitions) {
            if (o.name == c.name) {
                r.error(line, (c.name.empty() ? std::string("a second results file without a name")
                                              : "a second results file for '" + c.name + "'") +
                                  " (the first is at line " + std::to_string(o.line) + ")" +
                                  (c.name.empty() ? ": with several, give each its competition's "
                                                    "name: results \"Tracked music\" tracked.csv"
                                                  : ""));
                return;
            }
            if (o.file == c.file) {
                r.error(line, c.file + " is already read at line " + std::to_string(o.line) +
                                  ": each competition has a results file of its own");
                return;
            }
        }
        r.show->competitions.push_back(c);
    }
}

// The results files the show names, each page's competition, and the rows
// they fill the results pages with.
void read_results(Reader &r, const std::string &show_dir) {
    Show &show = *r.show;
    std::vector<Competition> &all = show.competitions;
    if (all.empty()) {
        for (const Reader::Slot &slot : r.slots)
            r.error(slot.line, "the show names no results file for '" + std::string(RESULTS_ROW) +
                                   "': add 'results FILE.csv'");
        return;
    }
    bool ok = true;
    if (all.size() > 1)
        for (const Competition &c : all)
            if (c.name.empty()) {
                r.error(c.line, "the show names " + std::to_string(all.size()) +
                                    " results files: give each its competition's name, "
                                    "results \"Tracked music\" " +
                                    c.file);
                ok = false;
            }
    std::vector<std::string> names;
    for (const Competition &c : all) names.push_back(c.name);
    std::vector<bool> shown_any(all.size(), false);
    for (Reader::Slot &slot : r.slots) {
        if (slot.competition.empty() && all.size() == 1) {
            slot.of = 0;
        } else if (slot.competition.empty()) {
            r.error(slot.line, "the show has " + std::to_string(all.size()) +
                                   " competitions: say whose results the page shows, page NAME "
                                   "table " +
                                   slot.kind->name + std::string(" of \"" + all[0].name + "\""));
        } else {
            const auto it = std::find(names.begin(), names.end(), slot.competition);
            if (it == names.end()) {
                std::string msg =
                    "no results line names the competition '" + slot.competition + "'";
                const std::string near = nearest(slot.competition, names);
                if (!near.empty()) msg += " (did you mean '" + near + "'?)";
                r.error(slot.line, msg);
            } else {
                slot.of = static_cast<int>(it - names.begin());
            }
        }
        if (slot.of >= 0) shown_any[static_cast<size_t>(slot.of)] = true;
    }
    const size_t before = r.notes->size();
    for (size_t k = 0; k < all.size(); k++) {
        Competition &c = all[k];
        const std::string path = show_dir.empty() ? c.file : show_dir + "/" + c.file;
        std::string text;
        const FileRead got = read_regular_file(path, RESULTS_MAX_BYTES, false, &text);
        if (!got.ok) {
            r.error(c.line, "cannot read the results " + path + ": " + got.why);
            ok = false;
            continue;
        }
        c.sha256 = sha256_hex(reinterpret_cast<const uint8_t *>(text.data()), text.size());
        read_results_csv(text, path, &c.results, r.notes);
    }
    for (size_t i = before; i < r.notes->size(); i++)
        if ((*r.notes)[i].error) ok = false;
    if (!ok) return;
    // Said once the files read well, so that their own mistakes come first.
    for (size_t k = 0; k < all.size(); k++) {
        const Competition &c = all[k];
        if (!shown_any[k])
            r.warn(c.line, (c.name.empty() ? std::string("no page shows the results")
                                           : "no page shows the results of '" + c.name + "'") +
                               ": put a '" + std::string(RESULTS_ROW) +
                               "' row on a rankings table page" +
                               (c.name.empty() ? "" : " of \"" + c.name + "\""));
    }
    // What a file holds that no page of its competition shows: a hand-typed
    // page beside it would go stale with the next export.
    for (size_t c = 0; c < all.size(); c++) {
        const Results &results = all[c].results;
        const struct {
            const char *kind, *what;
            size_t count, typed;
            int typed_line;
        } kept[] = {
            {"disqualified", "disqualified entries", results.disqualified.size(),
             show.typed.disqualified.size(),
             show.typed.disqualified.empty() ? 0 : show.typed.disqualified[0].line},
            {"bonus-malus", "bonus or malus lines", results.adjustments.size(),
             show.typed.adjustments.size(),
             show.typed.adjustments.empty() ? 0 : show.typed.adjustments[0].line},
        };
        for (const auto &k : kept) {
            bool shown = false;
            for (const Reader::Slot &slot : r.slots)
                shown |= slot.of == static_cast<int>(c) && std::string(slot.kind->name) == k.kind;
            if (shown || k.count == 0 || !shown_any[c]) continue;
            r.warn(all[c].line,
                   "the results hold " + std::to_string(k.count) + " " + k.what +
                       " that no page shows" +
                       (k.typed ? " (the rows typed at line " + std::to_string(k.typed_line) +
                                      " are not read from the file)"
                                : std::string()) +
                       ": put a '" + RESULTS_ROW + "' row on a " + k.kind + " table page" +
                       (all[c].name.empty() ? "" : " of \"" + all[c].name + "\""));
        }
    }
    std::set<std::string> counted_down;
    for (const Reader::PageRef &ref : r.page_refs)
        if (ref.countdown) counted_down.insert(ref.name);
    fill_results_pages(r, counted_down);
}

// A step showing a page the results made several of shows them all, each
// followed by the waits that follow the step.
void expand_parts(Reader &r, std::vector<ShowStep> *steps) {
    const std::vector<ShowPage> &pages = r.show->pages;
    std::vector<ShowStep> out;
    for (size_t i = 0; i < steps->size(); i++) {
        const ShowStep &step = (*steps)[i];
        out.push_back(step);
        if (step.step.action != STEP_PAGE) continue;
        const size_t first = static_cast<size_t>(step.step.value);
        size_t parts = 1;
        while (first + parts < pages.size() && pages[first + parts].part > 0) parts++;
        if (parts == 1) continue;
        std::vector<ShowStep> waits;
        long total = 0;
        for (size_t k = i + 1; k < steps->size() && (*steps)[k].step.action == STEP_WAIT; k++) {
            waits.push_back((*steps)[k]);
            total += (*steps)[k].step.value;
        }
        if (total < PAGE_LINE_LIFETIME_MS) {
            r.error(step.line, "page '" + pages[first].name + "' takes " + std::to_string(parts) +
                                   " pages: wait at least 18 s after showing it, so that each "
                                   "leaves before the next comes");
            continue;
        }
        for (size_t p = 1; p < parts; p++) {
            out.insert(out.end(), waits.begin(), waits.end());
            ShowStep next = step;
            next.step.value = static_cast<int32_t>(first + p);
            out.push_back(next);
        }
    }
    *steps = out;
}

// A page counted down is shown line by line: on each of its pages (the
// last first) the lines around the rows come in as a page's do, then the
// entries one at a time from the bottom up, tied ones together; each page
// leaves as a whole once its last entry has been up for a while, the
// winners' page when the waits after the step are over.
constexpr int32_t COUNTDOWN_FIRST_MS = 1500;  // from the last line around the rows
constexpr int32_t COUNTDOWN_STEP_MS = 3000;   // from one arrival to the next
constexpr int32_t COUNTDOWN_HOLD_MS = 5000;   // the top of a page of places below the first
constexpr int32_t COUNTDOWN_CHEER_MS = 10000; // the least wait after the step, for the winners

Colour mix(Colour from, Colour to, float t) {
    return {from.r * (1.0f - t) + to.r * t, from.g * (1.0f - t) + to.g * t,
            from.b * (1.0f - t) + to.b * t};
}

void expand_countdowns(Reader &r, std::vector<ShowStep> *steps) {
    const std::vector<ShowPage> &pages = r.show->pages;
    std::vector<ShowStep> out;
    for (size_t i = 0; i < steps->size(); i++) {
        const ShowStep &step = (*steps)[i];
        // A page that did not read (its mistake is already said) has nothing to count down.
        if (step.step.action != STEP_PAGE || !step.countdown || step.step.value < 0 ||
            static_cast<size_t>(step.step.value) >= pages.size()) {
            out.push_back(step);
            continue;
        }
        const size_t first = static_cast<size_t>(step.step.value);
        size_t parts = 1;
        while (first + parts < pages.size() && pages[first + parts].part > 0) parts++;
        bool entries = false;
        for (size_t p = first; p < first + parts; p++)
            for (int rank : pages[p].ranks) entries = entries || rank > 0;
        if (!entries) {
            r.error(step.line, "page '" + pages[first].name +
                                   "' has no ranked entries to count down: 'countdown' is for "
                                   "a rankings table page");
            continue;
        }
        int64_t after = 0;
        for (size_t k = i + 1; k < steps->size() && (*steps)[k].step.action == STEP_WAIT; k++)
            after += (*steps)[k].step.value;
        if (after < COUNTDOWN_CHEER_MS) {
            r.error(step.line, "wait at least 10 s after counting down page '" + pages[first].name +
                                   "', so the winners stay up to be cheered");
            continue;
        }
        auto wait = [&](int64_t ms) {
            ShowStep w{};
            w.line = step.line;
            w.step.action = STEP_WAIT;
            w.step.value = static_cast<int32_t>(ms);
            if (ms > 0) out.push_back(w);
        };
        for (size_t p = parts; p-- > 0;) {
            const ShowPage &page = pages[first + p];
            // Each line's arrival from the page's start, then the steps.
            std::vector<int64_t> at(PAGE_LINES, 0);
            std::vector<std::vector<int>> arrivals; // lines that come together
            int64_t t = 0;
            for (int l = 0; l < PAGE_LINES; l++)
                if (page.ranks[l] == 0) {
                    arrivals.push_back({l});
                    at[l] = t;
                    t += PAGE_LINE_WAIT_MS;
                }
            const size_t around = arrivals.size();
            for (int l = PAGE_LINES; l-- > 0;) {
                if (page.ranks[l] == 0) continue;
                if (arrivals.size() > around && page.ranks[arrivals.back()[0]] == page.ranks[l]) {
                    arrivals.back().push_back(l);
                } else {
                    t += arrivals.size() == around ? COUNTDOWN_FIRST_MS - PAGE_LINE_WAIT_MS
                                                   : COUNTDOWN_STEP_MS;
                    arrivals.push_back({l});
                }
                at[l] = t;
            }
            // The lines leave top to bottom, as a page's do.
            const int64_t leave =
                p > 0 ? t + COUNTDOWN_HOLD_MS : t + after - PAGE_LINES * PAGE_LINE_WAIT_MS;
            int64_t now = 0;
            for (const std::vector<int> &together : arrivals) {
                wait(at[together[0]] - now);
                now = at[together[0]];
                for (int l : together) {
                    ShowStep add{};
                    add.line = step.line;
                    add.text = page.lines[l];
                    add.page = static_cast<int>(first + p);
                    add.page_line = l;
                    add.step.action = STEP_ADD;
                    add.step.value = static_cast<int32_t>(leave + l * PAGE_LINE_WAIT_MS - at[l]);
                    TextLook &look = add.step.look;
                    look.mode = step.step.look.mode;
                    look.x = PAGE_X;
                    look.y = PAGE_TOP_Y + PAGE_LINE_STEP * l;
                    look.scale = PAGE_SCALE;
                    look.align = ALIGN_CENTRE;
                    // One gradient down the page, as show_page draws it.
                    const Colour from = step.step.look.top, to = step.step.look.bottom;
                    look.top = l == 0 ? from
                                      : mix(from, to,
                                            static_cast<float>(l) / static_cast<float>(PAGE_LINES));
                    look.bottom =
                        mix(from, to, static_cast<float>(l + 1) / static_cast<float>(PAGE_LINES));
                    out.push_back(add);
                }
            }
            // The next page comes once this one's last line has gone.
            if (p > 0) wait(leave + PAGE_LINES * PAGE_LINE_WAIT_MS - now);
        }
    }
    *steps = out;
}

} // namespace

void read_show(const std::string &text, const std::string &data_dir, Show *show,
               std::vector<Note> *notes, const std::string &show_dir) {
    *show = Show{};
    notes->clear();
    std::vector<std::string> lines;
    // Some editors start a UTF-8 file with a byte order mark.
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string l = text.substr(start, end - start);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
        start = end + 1;
    }
    if (!lines.empty() && lines.back().empty()) lines.pop_back();

    Reader r;
    r.lines = &lines;
    r.show = show;
    r.notes = notes;
    std::vector<ShowStep> *section = nullptr;
    for (size_t i = 0; i < lines.size(); i++) {
        const int line = static_cast<int>(i) + 1;
        const std::string s = trim(lines[i]);
        // A comment is read as UTF-8 too (every other line's words are
        // checked where they are read): a file in another encoding is told
        // at its first odd line, not found out from its title.
        if (!s.empty() && s[0] == '#') {
            const std::string fault = text_fault(s);
            if (fault.compare(0, 9, "the byte ") == 0) r.error(line, "the comment holds " + fault);
        }
        if (s.empty() || s[0] == '#') continue;
        const std::vector<std::string> words = tokens_of(s);
        if (words.empty()) {
            r.error(line, "a line of only commas: write an item or a step, or '#' for a comment");
            continue;
        }
        const std::string word = lower(words[0]);
        if (word == "page") {
            section = nullptr;
            i = parse_page(r, i, words);
        } else if (word == "credits" || word == "loop") {
            int &seen = word == "loop" ? show->loop_line : r.credits_line;
            if (seen) {
                r.error(line, "a second '" + word + "' (the first is at line " +
                                  std::to_string(seen) + ")");
            }
            if (words.size() > 1)
                r.error(line,
                        "'" + word + "' stands alone on its line ('" + words[1] + "' follows it)");
            seen = line;
            section = word == "loop" ? &show->loop : &show->credits;
        } else if (word == "title" || word == "by" || word == "language" || word == "music" ||
                   word == "picture" || word == "results" || word == "party" || word == "place" ||
                   word == "date") {
            section = nullptr;
            parse_top(r, line, s, words, data_dir);
        } else if (section) {
            parse_step(r, line, s, section);
        } else {
            if (find_word(step_words, word)) {
                r.error(line, "'" + words[0] + "' is a step: steps go under 'credits' or 'loop'");
            } else {
                std::vector<std::string> known(std::begin(TOP_WORDS), std::end(TOP_WORDS));
                r.error(line, unknown_word("item", words[0], known));
            }
        }
    }

    const int last = std::max(1, static_cast<int>(lines.size()));
    if (!r.title_line) r.error(last, "the show has no title: add 'title ...'");
    if (!r.music_line) r.error(last, "the show names no music: add 'music FILE.xm'");
    for (int p = 0; p < SHOW_PICTURES; p++)
        if (!r.picture_lines[p])
            r.error(last, "the show names no picture " + std::to_string(p + 1) + ": add 'picture " +
                              std::to_string(p + 1) + " FILE.bmp'");
    if (!show->loop_line) r.error(last, "the show has no 'loop'");

    read_results(r, show_dir);

    std::vector<bool> shown(show->pages.size(), false);
    std::vector<std::string> page_names;
    for (const ShowPage &p : show->pages) page_names.push_back(p.name);
    for (const Reader::PageRef &ref : r.page_refs) {
        ShowStep &step = (*ref.steps)[ref.index];
        ScriptStep &script_step = step.step;
        auto it = std::find(page_names.begin(), page_names.end(), ref.name);
        if (it == page_names.end()) {
            std::string msg = "page '" + ref.name + "' is not defined";
            const std::string near = nearest(ref.name, page_names);
            if (!near.empty()) msg += " (did you mean '" + near + "'?)";
            r.error(step.line, msg);
            continue;
        }
        script_step.value = static_cast<int>(it - page_names.begin());
        for (size_t p = script_step.value;
             p < shown.size() && (p == size_t(script_step.value) || show->pages[p].part); p++)
            shown[p] = true;
    }
    for (size_t p = 0; p < show->pages.size(); p++)
        if (!shown[p] && !show->pages[p].part)
            r.warn(show->pages[p].line, "page '" + show->pages[p].name + "' is never shown");
    expand_countdowns(r, &show->credits);
    expand_countdowns(r, &show->loop);
    expand_parts(r, &show->credits);
    expand_parts(r, &show->loop);

    const bool had_errors =
        std::any_of(notes->begin(), notes->end(), [](const Note &n) { return n.error; });
    if (!had_errors) check_show(*show, notes);
    // The show's notes first, then each other file's, in line order.
    std::stable_sort(notes->begin(), notes->end(), [](const Note &a, const Note &b) {
        return a.file != b.file ? a.file < b.file : a.line < b.line;
    });
}
