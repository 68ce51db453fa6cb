// make-show over small shows: what a good one turns into, and every kind of
// mistake with the line it is reported at.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/show_checks.h"
#include "scratch_dir.h"
#include "show.h"
#include "table_kinds.h"
#include "text_screen.h"

namespace {

// Lines 1 to 5; a case's own lines start at 6.
const std::string HEAD = "title Test Show\n"
                         "music song.xm\n"
                         "picture 1 a.bmp\n"
                         "picture 2 b.bmp\n"
                         "picture 3 c.bmp\n";

// Loops that are fine on their own, for cases about something else: the
// second shows page p (lines 6 to 8, so the page that follows starts at 9,
// its first line at 11).
const std::string LOOP = "loop\n"
                         "    wait 1 s\n";
// A page that no step shows draws a warning, as the case "page never shown" below proves. So a
// test that adds page p and expects an empty note list starts from this loop instead of LOOP.
const std::string LOOP_P = "loop\n"
                           "    show p\n"
                           "    wait 18 s\n";

std::string page(const std::string &name, const std::string &body, const std::string &kind = "") {
    return "page " + name + (kind.empty() ? "" : " table " + kind) + "\n+----+\n" + body +
           "+----+\n";
}

// What one reading gave: the show as far as it was read, and the errors and warnings together in
// one list, told apart by Note::error. A show with mistakes still fills what it can, so a test
// looks at the notes before it trusts the steps.
struct Result {
    Show show;
    std::vector<Note> notes;
};

// The reader fills both halves through pointers. Each call starts from a new Show and an empty
// list, so no note of an earlier text can leak into the next case.
Result read(const std::string &text) {
    Result r;
    read_show(text, "", &r.show, &r.notes);
    return r;
}

// The real make-show on args, with a generous time-out for a hang: its
// exit code (-1 when it did not exit) and what it said on stderr, kept in
// the folder dir.
struct Ran {
    // A hang does not give -1: timeout ends the program after 60 seconds and itself exits with
    // 124, so it fails a test that expects 0, 1 or 2.
    int code;
    std::string said;
};
Ran run_make_show(const std::vector<std::string> &args, const std::string &dir) {
    // The macros are string literals, joined to their neighbours at compile time. Single quotes
    // hand each path to the shell unchanged, spaces and line feeds included, which the test of an
    // unwritable table relies on; an argument must therefore hold no single quote of its own.
    std::string cmd = "timeout 60 '" RESULTRO_BIN_DIR "/make-show" RESULTRO_EXE_SUFFIX "'";
    for (const std::string &a : args) cmd += " '" + a + "'";
    // The folder must exist and be writable, as the shell opens this file before it starts the
    // program. Each run in the same folder writes over the last one's words, so they are read back
    // at once.
    const std::string err = dir + "/err.txt";
    const int status = std::system((cmd + " 2>'" + err + "'").c_str());
    // Read after std::system has returned, when the program has ended and its output is complete.
    std::ifstream in(err);
    // WEXITSTATUS means something only once WIFEXITED holds, hence the order. The stream iterators
    // copy each byte, white space and the last line feed too, so callers can compare the whole
    // output exactly.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())};
}
// A good show for runs that are about the output: with nothing wrong in the input, a failure comes
// from the --out path.
const char *const SHIPPED_SHOW = RESULTRO_SOURCE_DIR "/show/quorvanta25.show";

// Joins the notes in the reader's order, one to a line, each under the made-up name t.show.
// Expected strings therefore begin with "t.show:" and a line number, and an empty result means
// neither an error nor a warning.
std::string all_notes(const std::vector<Note> &notes) {
    std::string out;
    for (const Note &n : notes) out += format_note("t.show", n) + "\n";
    return out;
}

TEST(MakeShow, GoodShowBecomesStepsAndPages) {
    // The credits hold 4 steps. The loop holds 7: background, wait, heading, show, wait, fade and
    // wait, since the comment line makes no step. The indices below count on this order.
    const Result r =
        read(HEAD +
             "credits\n"
             "    wait 500 ms\n"
             "    text at 32 52, left, stretch, black to green: code\n"
             "    all leave flip\n"
             "    wait 1 s\n"
             "loop\n"
             "    # a comment between steps\n"
             "    background 2\n"
             "    wait 0.5 s\n"
             "    heading at 16 80, scale 0.8, left, rock, wave, slide, (1 0.5 0): hi: you\n"
             "    show p, flip, yellow to red\n"
             "    wait 18 s\n"
             "    fade heading\n"
             "    wait 2s\n" +
             page("p", "first\n\n  indented   \n"));
    // ASSERT, not EXPECT: after a failed reading the vectors may be shorter and the indices below
    // would run past their ends. The sizes are asserted before use for the same reason.
    ASSERT_EQ(all_notes(r.notes), "");
    const Show &s = r.show;
    EXPECT_EQ(s.title, "Test Show");
    EXPECT_EQ(s.music, "song.xm");
    EXPECT_EQ(s.pictures[2], "c.bmp");
    ASSERT_EQ(s.credits.size(), 4u);
    const ShowStep &code = s.credits[1];
    EXPECT_EQ(code.step.action, STEP_ADD);
    EXPECT_EQ(code.text, "code");
    EXPECT_EQ(code.step.look.mode, MODE_STRETCH);
    EXPECT_EQ(code.step.look.align, ALIGN_LEFT);
    EXPECT_EQ(code.step.look.x, 32);
    // In "black to green" the first colour is the top and the second the bottom, so green is 0
    // above and 0.8 below. The comparison is exact: the table's value and the one read must be the
    // same float.
    EXPECT_EQ(code.step.look.top.g, 0.0f);
    EXPECT_EQ(code.step.look.bottom.g, 0.8f);
    // For "all leave" the step's value holds the way of leaving, from the same set of modes a text
    // enters with.
    EXPECT_EQ(s.credits[2].step.value, MODE_FLIP);
    ASSERT_EQ(s.loop.size(), 7u);
    EXPECT_EQ(s.loop[0].step.value, 1) << "pictures are numbered from 1, the engine from 0";
    // Times are kept in whole milliseconds: 0.5 s becomes 500, and "2s" further down, with no
    // space before its unit, becomes 2000.
    EXPECT_EQ(s.loop[1].step.value, 500);
    const ShowStep &hi = s.loop[2];
    EXPECT_EQ(hi.step.action, STEP_ADD_HEADING);
    EXPECT_EQ(hi.text, "hi: you") << "the words start after the first colon";
    // Effects are bits joined with OR. The word slide stands in the same list but is an entry, so
    // it must set no bit here.
    EXPECT_EQ(hi.step.look.effects, TEXT_ROCK | TEXT_WAVE);
    EXPECT_EQ(hi.step.look.scale, 0.8f);
    EXPECT_EQ(hi.step.look.align, ALIGN_LEFT);
    EXPECT_EQ(hi.step.look.top.g, 0.5f);
    EXPECT_EQ(hi.step.look.bottom.r, 1.0f) << "one colour is both top and bottom";
    EXPECT_EQ(s.loop[3].step.action, STEP_PAGE);
    // A page step's value is the page's index in Show::pages, found by its name; p is the sole
    // page, so 0. The page is defined after the loop that shows it, so a name may be used ahead of
    // its definition.
    EXPECT_EQ(s.loop[3].step.value, 0);
    EXPECT_EQ(s.loop[6].step.value, 2000);
    ASSERT_EQ(s.pages.size(), 1u);
    // Blank lines are one space; trailing spaces go, leading ones stay;
    // a short page is filled with blank lines.
    EXPECT_EQ(s.pages[0].lines,
              (std::vector<std::string>{"first", " ", "  indented", " ", " ", " ", " "}));
}

// The engine's word tables are the format: each step kind's example line
// and each word of a text read back as the engine's number for it.
TEST(MakeShow, EveryWordOfTheEnginesTablesReads) {
    // The example line is placed where it can work: a heading stands before it for a step that
    // fades one, and a page called welcome exists for a step that shows it. Warnings are let
    // through, as most examples leave that page unshown.
    for (const StepWord &w : step_words) {
        SCOPED_TRACE(w.usage);
        const Result r = read(HEAD + "loop\n    heading at 160 120: h\n    " + w.usage +
                              "\n    wait 1 s\n    all leave none\n" + page("welcome", "x\n"));
        for (const Note &n : r.notes) EXPECT_FALSE(n.error) << format_note("t.show", n);
        // Heading, example, wait and leave: the count of 4 proves that the example line made
        // exactly one step, and puts it at index 1.
        ASSERT_EQ(r.show.loop.size(), 4u);
        EXPECT_EQ(r.show.loop[1].step.action, w.kind);
        EXPECT_NE(show_words_help().find(w.usage), std::string::npos);
    }
    // Reads one text with the given words and hands back its look. The final "all leave none"
    // clears the text in each pass; without it the texts would pile up over the passes and the
    // reader would report a full table.
    auto look_of = [](const std::string &words) {
        const Result r = read(HEAD + "loop\n    text at 160 120, scale 0.5, " + words +
                              ": x\n    wait 1 s\n    all leave none\n");
        // EXPECT and not ASSERT, because a failed ASSERT returns without a value and so cannot
        // stand in a lambda that returns one. The line below gives a blank look when nothing was
        // read, and the caller's comparison then goes on without an index past the end.
        EXPECT_EQ(all_notes(r.notes), "") << words;
        return r.show.loop.empty() ? TextLook{} : r.show.loop[0].step.look;
    };
    const std::string help = show_words_help();
    for (const ShowWord &w : entry_words) {
        EXPECT_EQ(look_of(w.word).mode, w.value) << w.word;
        EXPECT_NE(help.find(w.word), std::string::npos) << w.word;
    }
    // Equality, not a bit test: the word must set its own bits and no others.
    for (const ShowWord &w : effect_words) EXPECT_EQ(look_of(w.word).effects, w.value) << w.word;
    for (const ShowWord &w : align_words) EXPECT_EQ(look_of(w.word).align, w.value) << w.word;
    for (const ColourWord &w : colour_words) {
        // Used as the second colour, the word has to land in the bottom colour, so this also
        // checks that "to" splits the pair. Each channel must equal the table's float exactly.
        const TextLook look = look_of(std::string("black to ") + w.word);
        EXPECT_EQ(look.bottom.r, w.colour.r) << w.word;
        EXPECT_EQ(look.bottom.g, w.colour.g) << w.word;
        EXPECT_EQ(look.bottom.b, w.colour.b) << w.word;
    }
}

// Each kind of table, from its one record: a row of fitting fields reads
// and is laid out in as many cells as the kind has columns, --help names
// it with its fields, and only a kind the results fill takes their row.
TEST(MakeShow, EveryTableKindReadsLaysOutAndIsExplained) {
    const std::string help = show_words_help();
    for (const TableKind &kind : table_kinds) {
        SCOPED_TRACE(kind.name);
        static const char *const sample[] = {"ab", "1", "2", "3.5", "+0.5"};
        std::string row = "|", fields = "|";
        for (const TableField &f : kind.fields) {
            row += std::string(" ") + sample[f.read] + " |";
            fields += std::string(" ") + f.name + " |";
        }
        EXPECT_NE(help.find(std::string(kind.name) + " "), std::string::npos);
        EXPECT_NE(help.find(fields), std::string::npos);
        const Result r = read(HEAD + LOOP_P + page("p", row + "\n", kind.name));
        ASSERT_EQ(all_notes(r.notes), "");
        ASSERT_EQ(r.show.pages.size(), 1u);
        EXPECT_NE(r.show.pages[0].lines[0], " ") << "the row is laid out";
        ReadRow read_row{1, {}, {}, {}};
        for (const TableField &f : kind.fields) {
            read_row.shown.push_back(sample[f.read]);
            read_row.written.push_back(sample[f.read]);
            read_row.numbers.push_back(1);
        }
        Results typed;
        EXPECT_EQ(kind.cells_of(read_row, &typed).size(), kind.columns.size());
        const Result filled = read(HEAD + LOOP_P + page("p", "| results |\n", kind.name));
        const std::string said = all_notes(filled.notes);
        if (kind.results_rows) {
            EXPECT_EQ(said.find("rows are written here"), std::string::npos) << said;
            EXPECT_NE(results_kind_names().find(kind.name), std::string::npos);
        } else {
            EXPECT_NE(said.find("rows are written here: the results fill " + results_kind_names()),
                      std::string::npos)
                << said;
        }
    }
}

TEST(MakeShow, FilesFromWindowsEditorsReadTheSame) {
    // The three bytes are the UTF-8 byte order mark. Standing before "title", they would make the
    // first word unknown if the reader did not drop them.
    std::string text = "\xEF\xBB\xBF" + HEAD + LOOP_P + page("p", "a line\n");
    std::string crlf;
    // Each line feed becomes a carriage return and a line feed. A return left at a line's end
    // would show up in the title and the page line compared below.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const Result r = read(crlf);
    ASSERT_EQ(all_notes(r.notes), "");
    EXPECT_EQ(r.show.title, "Test Show");
    EXPECT_EQ(r.show.pages[0].lines[0], "a line");
}

TEST(MakeShow, TableRowsAreLaidOutInTheirColumns) {
    // One page for each kind of table, each shown by the loop so that none draws the warning about
    // unshown pages. The expected strings are compared to the last space, since the padding is
    // part of the layout.
    const Result r =
        read(HEAD + "loop\n" + "    show a\n    wait 18 s\n    show b\n    wait 18 s\n" +
             "    show c\n    wait 18 s\n    show d\n    wait 18 s\n    show e\n    wait 18 s\n" +
             page("a", "| 1 | nebulite | Harbour of Glass | 9.1 |\n| 2 | kro | Song | 7 |\n",
                  "rankings") +
             page("b", "| grindhollow | Rusty Carousel | 0 | 3 |\n", "disqualified") +
             page("c", "| +0.5 | nebulite | first entry |\n| -1 | kro | late |\n| 0.3 | x | y\n",
                  "bonus-malus") +
             page("d", "| narim | Lumen Crew | for the music |\n", "thanks") +
             page("e", "| zub | zub@example.org |\n", "contacts"));
    ASSERT_EQ(all_notes(r.notes), "");
    const auto &p = r.show.pages;
    // The columns take 4 for the rank, 9 for the author, 21 for the song and 3 for the points, 37
    // characters in all. Points get one decimal even when typed as a whole number: 7 becomes 7.0.
    EXPECT_EQ(p[0].lines[0], "[1] nebulite Harbour of Glass     9.1");
    EXPECT_EQ(p[0].lines[1], "[2] kro      Song                 7.0");
    // The row has four fields but three parts on screen: the title gains quotes, and the last two
    // numbers share one pair of brackets.
    EXPECT_EQ(p[1].lines[0], "grindhollow 'Rusty Carousel'    (0,3)");
    // Fields of 5, 16 and 16 characters, filled with spaces to 37. A positive value gains its plus
    // sign and a whole one its decimal: 0.3 becomes +0.3 and -1 becomes -1.0.
    EXPECT_EQ(p[2].lines[0], "+0.5 nebulite        first entry     ");
    EXPECT_EQ(p[2].lines[1], "-1.0 kro             late            ");
    EXPECT_EQ(p[2].lines[2], "+0.3 x               y               ");
    EXPECT_EQ(p[3].lines[0], "narim/Lumen Crew    (for the music)");
    EXPECT_EQ(p[4].lines[0], "zub   (zub@example.org)     ");
}

// Columns keep the shipped widths as their least, grow with their widest
// field, and give up room another needs; the heading follows them.
TEST(MakeShow, ColumnsGrowWithTheirFieldsWhileALineFits) {
    const Result r = read(HEAD + "loop\n    show a\n    wait 18 s\n    show b\n    wait 18 s\n" +
                          page("a",
                               "[x] Author   Songname             Pts\n"
                               "| 1 | dawnfox^Fnord | Glass | 10.0 |\n"
                               "| =3 | Ren\xC3\xA9"
                               "e | Harbour of Glass | 9.5 |\n"
                               "| 12 | kro | Song | 7 |\n",
                               "rankings") +
                          page("b", "| -10.5 | the whole crew | joint track |\n", "bonus-malus"));
    // The one note expected is a warning: the accented letter is replaced by its plain one and the
    // row is still laid out, so the checks below go on.
    EXPECT_EQ(all_notes(r.notes), "t.show:15: warning: the author 'Ren\xC3\xA9"
                                  "e' is shown as "
                                  "'Renee': the font draws plain ASCII\n");
    const auto &p = r.show.pages;
    // 5 + 14 + 17 (the song's column gives up its spare 4) + 4 = 40.
    EXPECT_EQ(p[0].lines[0], " [x] Author        Songname          Pts");
    // Ranks and points stand at the right of their columns, names at the left: " [1]" lines up
    // with "[12]", and 9.5 below gets one space more than 10.0. Glass is filled to the 17 of the
    // song's column.
    EXPECT_EQ(p[0].lines[1], " [1] dawnfox^Fnord Glass            10.0");
    // The row's rank was typed as =3 and is shown as a plain 3. The column is measured by the name
    // as drawn, Renee with 5 characters, not by the typed UTF-8 bytes.
    EXPECT_EQ(p[0].lines[2], " [3] Renee         Harbour of Glass  9.5");
    EXPECT_EQ(p[0].lines[3], "[12] kro           Song              7.0");
    // The value -10.5 needs 5 characters and a space, one more than the least width of 5. The
    // other two columns keep their 16, so the line is 38 long, still within 40.
    EXPECT_EQ(p[1].lines[0], "-10.5 the whole crew  joint track     ");
    // The results text keeps the name as typed.
    EXPECT_EQ(r.show.results.ranked[1].author, "Ren\xC3\xA9"
                                               "e");
}

// Leading zeros once padded a row past its 40-character field (and the
// generator's fill count wrapped): numbers are laid out as their values.
TEST(MakeShow, NumbersWithLeadingZerosAreLaidOutAsTheirValues) {
    // The zeros are put on ranks, points and counts alike. The long rank has the value 3 and so
    // lies within 1 to 999: the range is judged by value, not by the number of digits. Two rows of
    // rank 1 draw no note.
    const Result r =
        read(HEAD + "loop\n    show a\n    wait 18 s\n    show b\n    wait 18 s\n" +
             page("a",
                  "| 000001 | nebulite | Harbour of Glass | 9.1 |\n"
                  "| 00001 | nebulite | Harbour of Glass | 009.1 |\n"
                  "| 0000000000000000000003 | kro | Song | 7 |\n",
                  "rankings") +
             page("b", "| grindhollow | Rusty Carousel | 0000 | 003 |\n", "disqualified"));
    ASSERT_EQ(all_notes(r.notes), "");
    const auto &p = r.show.pages;
    EXPECT_EQ(p[0].lines[0], "[1] nebulite Harbour of Glass     9.1");
    // The first two rows differ only in their zeros (000001 and 00001, 9.1 and 009.1), so they
    // must come out as the same line.
    EXPECT_EQ(p[0].lines[1], p[0].lines[0]);
    EXPECT_EQ(p[0].lines[2], "[3] kro      Song                 7.0");
    EXPECT_EQ(p[1].lines[0], "grindhollow 'Rusty Carousel'    (0,3)");
    // Goes over the blank filling lines too, so no line of either page may be longer than the
    // screen's 40 characters.
    for (const ShowPage &page : p)
        for (const std::string &line : page.lines) EXPECT_LE(line.size(), 40u) << line;
}

// One mistake and the note it must draw. The flag comes last with a default, so the many error
// cases leave it out and the few warnings end in false.
struct Bad {
    const char *what;
    // A std::string because some cases hold a NUL byte. Those are built with their length, as in
    // std::string("a\0b\n", 4); made from the bare literal they would end at the NUL and test
    // nothing.
    std::string text;
    // Counted from 1. Something missing altogether has no line of its own and is reported at the
    // last one: "no loop" at 5, where HEAD ends, and "no title" at 6, as HEAD has lost a line and
    // LOOP adds two.
    int line;
    // A part of the note's text, not the whole. It must be particular enough to fit no other note
    // of the same case, as the search below keeps the last match.
    const char *says;
    bool error = true;
};

std::string repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += s;
    return out;
}

TEST(MakeShow, MistakesAreReportedAtTheirLine) {
    const std::string forty_five(45, 'x');
    std::string crowd = HEAD + "loop\n";                              // line 6
    for (int i = 0; i < 21; i++) crowd += "    text at 160 120: t\n"; // lines 7 to 27
    crowd += "    wait 1 s\n    all leave none\n";

    const Bad cases[] = {
        // Pages: the page line is 6, its ruler 7, its first line 8.
        {"long line", HEAD + LOOP_P + page("p", forty_five + "\n"), 11, "45 characters long"},
        {"eight lines", HEAD + LOOP_P + page("p", "1\n2\n3\n4\n5\n6\n7\n8\n"), 18,
         "more than 7 lines"},
        {"tab", HEAD + LOOP_P + page("p", "a\tb\n"), 11, "a tab"},
        {"letter outside the font", HEAD + LOOP_P + page("p", "caf\xC3\xA9\n"), 11,
         "'\xC3\xA9' (bytes C3 A9)"},
        {"unclosed page", HEAD + LOOP + "    show p\npage p\n+---+\nline\n", 9, "no closing ruler"},
        {"no opening ruler", HEAD + LOOP + "    show p\npage p\nline\n", 10, "between two rulers"},
        {"page defined twice", HEAD + LOOP_P + page("p", "") + page("p", ""), 12,
         "defined twice (first at line 9)"},
        {"undefined page", HEAD + LOOP + "    show welcom\n" + page("welcome", ""), 8,
         "'welcom' is not defined (did you mean 'welcome'?)"},
        {"unknown table", HEAD + LOOP_P + page("p", "", "ranking"), 9, "did you mean 'rankings'?"},
        // Rows.
        {"missing field", HEAD + LOOP_P + page("p", "| 1 | a | b |\n", "rankings"), 11,
         "missing field: a rankings row has 4 fields"},
        {"extra field", HEAD + LOOP_P + page("p", "| a | b@c | d |\n", "contacts"), 11,
         "extra field"},
        // Columns grow while the line fits; a row past the budget every row
        // is held to is named with it.
        {"field too wide",
         HEAD + LOOP_P +
             page("p",
                  "| 1 | a | a song title of 20 ch | 1.0 |\n| 2 | abcdefghijklmnopqrst | b | 1.0 "
                  "|\n",
                  "rankings"),
         12,
         "the row is 5 characters over the line's budget of 40 (rank 3, author 15, song 16 and "
         "points 3, with 3 spaces): the author 'abcdefghijklmnopqrst' is 20 where the budget has "
         "15; shorten it to fit"},
        {"rank out of range", HEAD + LOOP_P + page("p", "| 1000 | a | b | 1.0 |\n", "rankings"), 11,
         "the rank '1000' is out of range (1 to 999)"},
        {"points with two decimals",
         HEAD + LOOP_P + page("p", "| 1 | a | b | 1.25 |\n", "rankings"), 11,
         "at most one decimal"},
        {"thanks too wide",
         HEAD + LOOP_P + page("p", "| somebody | a long group name | for everything |\n", "thanks"),
         11,
         "the row does not fit a line: 'somebody/a long group name' and '(for everything)' take "
         "43 characters, at most 40"},
        // Steps.
        {"misspelt step", HEAD + "loop\n    wiat 1 s\n", 7,
         "unknown step 'wiat' (did you mean 'wait'?)"},
        {"misspelt entry", HEAD + "loop\n    text at 1 1, fdae: x\n    wait 1 s\n", 7,
         "unknown word 'fdae' (did you mean 'fade'?)"},
        {"misspelt colour", HEAD + "loop\n    text at 1 1, yelow: x\n    wait 1 s\n", 7,
         "did you mean 'yellow'?"},
        // A misspelt word is named wherever it stands.
        {"misspelt colour after 'to'",
         HEAD + "loop\n    text at 1 1, cyan to rde: x\n    wait 1 s\n", 7,
         "unknown colour 'rde' (did you mean 'red'?) after 'to'"},
        {"unit that is none", HEAD + "loop\n    wait 5 sec\n", 7,
         "unknown unit 'sec': a time is in ms or s"},
        {"misspelt heading", HEAD + "loop\n    wait 1 s\n    fade haeding\n", 8,
         "unknown word 'haeding' (did you mean 'heading'?)"},
        {"misspelt leave", HEAD + "loop\n    wait 1 s\n    all laeve fade\n", 8,
         "unknown word 'laeve' (did you mean 'leave'?)"},
        {"position that is no number", HEAD + "loop\n    text at 160 12O: x\n    wait 1 s\n", 7,
         "'12O' is not a whole number"},
        {"two entries", HEAD + "loop\n    text at 1 1, fade, flip: x\n    wait 1 s\n", 7,
         "two entries are given ('fade' and 'flip')"},
        {"no position", HEAD + "loop\n    text red: x\n    wait 1 s\n", 7, "missing position"},
        {"text letter outside the font",
         HEAD + "loop\n    text at 1 1: na\xC3\xAFve\n    wait 1 s\n", 7, "'\xC3\xAF'"},
        {"time without unit", HEAD + "loop\n    wait 500\n", 7, "needs a unit"},
        {"fraction of a ms", HEAD + "loop\n    wait 1.0005 s\n", 7, "whole milliseconds"},
        {"wait too long", HEAD + "loop\n    wait 2 h\n", 7, "unknown unit 'h'"},
        {"background out of range", HEAD + "loop\n    background 4\n    wait 1 s\n", 7,
         "background 4 is out of range (pictures 1 to 3)"},
        {"scale out of range", HEAD + "loop\n    text at 1 1, scale 20: x\n    wait 1 s\n", 7,
         "scale 20 is out of range"},
        {"colour value out of range", HEAD + "loop\n    text at 1 1, (0.8 2 0): x\n    wait 1 s\n",
         7, "out of range (0 to 1)"},
        {"step outside a section", HEAD + "wait 1 s\n" + LOOP, 6,
         "steps go under 'credits' or 'loop'"},
        {"unknown item", HEAD + "titel x\n" + LOOP, 6, "did you mean 'title'?"},
        // Odd lines: nothing may be read past what is there.
        {"only a comma", "title x\n,\n", 2, "only commas"},
        {"only commas among steps", HEAD + LOOP + " , ,\n", 8, "only commas"},
        {"only a bracket", HEAD + "(\n" + LOOP, 6, "unknown item '('"},
        {"a NUL byte on a page", HEAD + LOOP_P + page("p", std::string("a\0b\n", 4)), 11,
         "the control character 0x00"},
        {"a NUL byte in a title", std::string("title a\0b\n", 10) + HEAD.substr(16) + LOOP, 1,
         "control character"},
        // The title and 'by' go to the results text, a video's tags and the
        // window's name as written: UTF-8, measured in characters.
        {"a title in Latin-1", "title Caf\xE9\n" + HEAD.substr(16) + LOOP, 1,
         "the title holds the byte 0xE9, which is no UTF-8"},
        {"a 'by' in Latin-1", HEAD + "by Ren\xE9\n" + LOOP, 6, "'by' holds the byte 0xE9"},
        {"a comment in Latin-1", HEAD + "# caf\xE9\n" + LOOP, 6, "the comment holds the byte 0xE9"},
        {"a title of 101 letters",
         "title " + repeat("\xC3\xA9", 101) + "\n" + HEAD.substr(16) + LOOP, 1,
         "the title is longer than 100 characters"},
        {"an escape in 'by'", HEAD + "by a\x1B[2Jb\n" + LOOP, 6,
         "'by' holds a control character (U+001B)"},
        {"a NUL byte in a step", HEAD + "loop\n" + std::string("    wait 1\0 s\n", 14), 7,
         "not a time"},
        {"a picture number of many digits", HEAD + "picture 99999999999999999999 x.bmp\n" + LOOP, 6,
         "'picture' takes its number"},
        {"second title", HEAD + "title again\n" + LOOP, 6,
         "a second title (the first is at line 1)"},
        {"second by", "by a\n" + HEAD + "by b\n" + LOOP, 7,
         "a second 'by' (the first is at line 1)"},
        {"empty by", HEAD + "by\n" + LOOP, 6, "'by' is empty"},
        {"language that is none", HEAD + "language english\n" + LOOP, 6,
         "'english' is none this build knows"},
        {"language without its code", HEAD + "language\n" + LOOP, 6,
         "'language' takes the two-letter code"},
        {"second language", "language en\n" + HEAD + "language it\n" + LOOP, 7,
         "a second 'language' (the first is at line 1)"},
        {"no title", HEAD.substr(HEAD.find('\n') + 1) + LOOP, 6, "no title"},
        {"no loop", HEAD, 5, "has no 'loop'"},
        {"unsafe file name",
         "title t\nmusic ../song.xm\n" + HEAD.substr(HEAD.find("picture")) + LOOP, 2,
         "'music' takes one file name"},
        // Following the steps in time.
        {"loop without a wait", HEAD + "loop\n    text at 160 120: x\n    all leave none\n", 6,
         "never waits"},
        {"fade with no heading", HEAD + "loop\n    wait 1 s\n    fade heading\n", 8,
         "no heading has been kept"},
        {"fade of a heading already gone",
         HEAD + "loop\n    heading at 1 1: h\n    wait 1 s\n    all leave fade\n    wait 1 s\n"
                "    fade heading\n",
         11, "no heading is kept here: the heading of line 7 has already left"},
        {"fade of a heading already leaving",
         HEAD + "loop\n    heading at 1 1: h\n    all leave fade\n    fade heading\n    wait 1 s\n",
         9, "is already leaving (line 8)"},
        {"heading that may have moved",
         HEAD +
             "loop\n    show p\n    heading at 1 1: h\n    wait 20 s\n    fade heading\n"
             "    wait 1 s\n" +
             page("p", ""),
         10, "fade heading may miss 'h' (line 8)"},
        {"table overflow", crowd, 27, "more than 20 texts would be alive at once"},
        {"a text each pass that never leaves",
         HEAD + "loop\n    text at 160 120: stays\n    wait 1 s\n", 7,
         "more than 20 texts would be alive at once here (the table holds 20); still alive: "
         "texts of lines 7 (in the loop's pass 21)"},
        // Warnings.
        {"page never shown", HEAD + LOOP + page("p", "x\n"), 8, "page 'p' is never shown", false},
        {"text off the screen",
         HEAD + "loop\n    text at 160 120, scale 2: a rather long heading\n    wait 1 s\n"
                "    all leave none\n",
         7, "runs off the screen", false},
        {"row on a plain page", HEAD + LOOP_P + page("p", "| a | b |\n"), 11,
         "on a page without a table is shown as written", false},
    };
    for (const Bad &c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = read(c.text);
        const Note *hit = nullptr;
        for (const Note &n : r.notes)
            if (n.text.find(c.says) != std::string::npos && n.error == c.error) hit = &n;
        ASSERT_NE(hit, nullptr) << "notes:\n" << all_notes(r.notes);
        EXPECT_EQ(hit->line, c.line) << format_note("t.show", *hit);
        // A warning alone lets the build go on.
        if (!c.error) {
            for (const Note &n : r.notes) EXPECT_FALSE(n.error) << format_note("t.show", n);
        }
    }
}

// The captions' language: English unless the show says, its code as
// written in any case.
TEST(MakeShow, LanguageIsTheShowsOrEnglish) {
    const struct {
        const char *line, *language;
    } cases[] = {{"", "en"}, {"language de\n", "de"}, {"language IT\n", "it"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const Result r = read(c.line + HEAD + LOOP);
        ASSERT_EQ(all_notes(r.notes), "");
        EXPECT_NE(show_source(r.show, "t.show")
                      .find(std::string("const char show_language[] = \"") + c.language + "\";"),
                  std::string::npos);
    }
}

// A title is as long as it looks: a hundred letters with accents are a
// hundred characters, though twice as many bytes.
TEST(MakeShow, ATitleIsMeasuredInCharacters) {
    const Result r = read("title " + repeat("\xC3\xA9", 100) + "\nby " + repeat("\xC3\xA9", 100) +
                          "\n" + HEAD.substr(16) + LOOP);
    EXPECT_EQ(all_notes(r.notes), "");
    EXPECT_EQ(r.show.title, repeat("\xC3\xA9", 100));
}

TEST(MakeShow, GeneratedSourceKeepsBytesAndFloatsExactly) {
    // The values are chosen to be awkward: 1.2, 0.1 and 0.8 have no exact binary form, and the
    // text holds quotes, a backslash and a question mark, which need care inside a C++ literal.
    const Result r = read(HEAD +
                          "loop\n    text at 160 120, scale 1.2, (0.1 0.8 1): say \"a\\b?\"\n"
                          "    wait 1 s\n    all leave none\n    show p\n" +
                          page("p", "x\n"));
    ASSERT_EQ(all_notes(r.notes), "");
    // The source is searched as text and not compiled here, so the strings below pin its exact
    // spelling.
    const std::string src = show_source(r.show, "t.show");
    // Quotes, backslashes and question marks escaped; floats that read back
    // as the very same values.
    EXPECT_NE(src.find("\"say \\\"a\\\\b\\?\\\"\""), std::string::npos) << src;
    EXPECT_NE(src.find("1.2f"), std::string::npos);
    // A whole number keeps its decimal point: 1 must be written 1.0f, as 1f is not a valid C++
    // literal.
    EXPECT_NE(src.find("{0.1f, 0.8f, 1.0f}"), std::string::npos);
    EXPECT_NE(src.find("const int page_count = 1;"), std::string::npos);
    EXPECT_NE(src.find("\"song.xm\", // DATA_MODULE"), std::string::npos);
    // The last field gives up one zero to the array's own terminator.
    std::string last = "    \" \" \"";
    // The page has one line of text, so its last line is a blank one, held as a single space. That
    // space, 39 written zeros and the terminator the compiler adds make 41 bytes: 40 characters
    // and their end.
    for (int i = 0; i < 39; i++) last += "\\0";
    EXPECT_NE(src.find(last + "\"\n    ;"), std::string::npos) << src;
}

// Whatever a show's file name holds, it stays inside the generated file's
// opening comment: no line break, no line splice, no end of a comment.
TEST(MakeShow, NoNameBreaksOutOfTheGeneratedSource) {
    const Result r = read(HEAD + LOOP_P + page("p", "x\n"));
    ASSERT_EQ(all_notes(r.notes), "");
    // The yardstick: the same show under a harmless name. The sources for the names below may
    // differ from it in their first line and nowhere else.
    const std::string clean = show_source(r.show, "t.show");
    // Line feed, carriage return, a backslash before a line feed, the end of a block comment, a
    // backslash at the very end, a NUL byte (kept by giving the length) and U+2028, the Unicode
    // line separator, as UTF-8.
    const std::string names[] = {"evil\n#error injected\n.show",
                                 "evil\r#error injected\r.show",
                                 "evil\\\n#error injected",
                                 "evil */ #error injected /*.show",
                                 "evil\\",
                                 std::string("evil\0#error injected", 21),
                                 "evil\xE2\x80\xA8#error injected"};
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        const std::string src = show_source(r.show, name);
        // If a raw line feed came through from the name, the first line would end inside it and
        // the rest of the name would count as code, which the last comparison in this loop would
        // catch.
        const size_t first_end = src.find('\n');
        const std::string first = src.substr(0, first_end);
        EXPECT_EQ(first.rfind("// Generated by make-show from ", 0), 0u) << first;
        EXPECT_EQ(first.find_first_of("\r\f\v", 0), std::string::npos) << first;
        // A backslash at the end of a // comment joins the next line to it, so the first line of
        // real source would vanish into the comment.
        EXPECT_NE(first.back(), '\\');
        // The byte is taken as unsigned so that those above 127 do not turn negative where char is
        // signed. What is left is printable ASCII, 32 to 126.
        for (unsigned char c : first) EXPECT_TRUE(c >= 32 && c < 127) << int(c);
        // Everything after the comment is what a plain name gives.
        EXPECT_EQ(src.substr(first_end), clean.substr(clean.find('\n')));
    }
}

// An uncompressed bottom-up BMP of zero pixels with a 40-byte header.
std::string bmp(int32_t w, int32_t h, int bits) {
    // BMP rows are filled up to a multiple of 4 bytes: 128 pixels of 24 bits are 384 bytes and
    // need no filling. An 8-bit picture carries a palette of 256 entries of 4 bytes, 1024 in all,
    // between header and pixels.
    const uint32_t row = (uint32_t)((w * bits / 8 + 3) & ~3), palette = bits == 8 ? 1024 : 0;
    // The pixels start after the 14-byte file header, the 40-byte picture header and the palette.
    // At 128 x 128 and 24 bits that is 54 + 384 * 128 = 49206 bytes; cut to 1000, as a case below
    // does, 946 bytes of pixels remain.
    const uint32_t offset = 54 + palette, size = offset + row * (uint32_t)h;
    // Filled with zeros, so a header field not set below reads 0. This matters for the compression
    // field, where 0 means uncompressed.
    std::string b(size, '\0');
    // Writes the low n bytes of v, lowest first, as BMP wants them whatever the byte order of the
    // machine.
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + i] = (char)(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    // In order: the file's size, where the pixels start, the picture header's size and the width.
    put(2, size, 4), put(10, offset, 4), put(14, 40, 4), put(18, (uint32_t)w, 4);
    // The height is stored as a positive number, which in a BMP means the bottom row comes first.
    // Then one plane and the bits per pixel, both two bytes wide.
    put(22, (uint32_t)h, 4), put(26, 1, 2), put(28, (uint32_t)bits, 2);
    return b;
}

// The files a show names, judged where the build finds data/: the
// picture reader's own reason for refusing one, at the line naming it.
TEST(MakeShow, DataFilesAreCheckedWithTheReadersReason) {
    ScratchDir scratch("resultro-show-data-");
    ASSERT_TRUE(scratch.ok());
    const struct {
        // Also the name of the case's folder, so it must be unique among the cases and usable as a
        // file name.
        const char *what;
        std::string picture; // picture 2's bytes
        std::string music;   // the module's bytes
        std::string expected;
    } cases[] = {
        {"good files", bmp(128, 128, 24), "Extended Module: x", ""},
        {"an 8-bit picture", bmp(128, 128, 8), "Extended Module: x", ""},
        {"a 32-bit picture", bmp(128, 128, 32), "Extended Module: x",
         "t.show:4: error: data/b.bmp: 32 bits per pixel; the presentation reads uncompressed "
         "24-bit or 8-bit BMP (see the README)\n"},
        {"a PNG", "\x89PNG\r\n\x1a\n", "Extended Module: x",
         "t.show:4: error: data/b.bmp: a PNG picture, not a BMP file; the presentation reads "
         "uncompressed 24-bit or 8-bit BMP (see the README)\n"},
        {"a picture cut short", bmp(128, 128, 24).substr(0, 1000), "Extended Module: x",
         "t.show:4: error: data/b.bmp: cut short: 946 of its 49152 bytes of pixels are there; the "
         "presentation reads uncompressed 24-bit or 8-bit BMP (see the README)\n"},
        {"a small picture", bmp(64, 64, 24), "Extended Module: x",
         "t.show:4: error: data/b.bmp is 64 x 64; a picture must be 128 x 128\n"},
        {"a module that is not XM", bmp(128, 128, 24), "IMPM",
         "t.show:2: error: data/song.xm is not an XM module (the show plays XM only)\n"},
    };
    for (const auto &c : cases) {
        const std::string dir = scratch.path() + "/" + c.what;
        std::filesystem::create_directories(dir);
        // Spelling out the first pair's type gives the list its element type; the braced pairs
        // after it convert to that. Each stream is a temporary, closed at the end of its
        // statement, so the bytes are on the disk before the reader looks. Binary mode keeps the
        // line ends inside the PNG signature as they are.
        for (const auto &[name, bytes] :
             {std::pair<std::string, std::string>{"a.bmp", bmp(128, 128, 24)},
              {"b.bmp", c.picture},
              {"c.bmp", bmp(128, 128, 24)},
              {"song.xm", c.music}})
            std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
        Result r;
        // Calls the reader directly, because the helper above has no way to pass a folder. The
        // case's folder stands in for data/, yet the notes still say data/.
        read_show(HEAD + LOOP, dir, &r.show, &r.notes);
        EXPECT_EQ(all_notes(r.notes), c.expected) << c.what;
    }
    // A file not there stops the build: the program would end at start-up.
    Result r;
    // The folder none is not created, so all the files HEAD names are absent.
    read_show(HEAD + LOOP, scratch.path() + "/none", &r.show, &r.notes);
    // One note for the music and one for each of the 3 pictures: a missing file does not end the
    // checks of the rest. The size is asserted because the first note is looked at below.
    ASSERT_EQ(r.notes.size(), 4u) << all_notes(r.notes);
    for (const Note &n : r.notes) EXPECT_TRUE(n.error) << n.text;
    EXPECT_EQ(r.notes[0].text, "data/song.xm does not exist: put it there (or build without "
                               "checking the data, as the README says)");
}

// The text version: every page shown, in the script's order, each under the
// heading on screen with it, blank lines as on the page but never two in a
// row inside one, so two blank lines always part pages.
TEST(MakeShow, PagesAsTextFollowTheScript) {
    // Five showings make five pages of text: q in the credits without a heading, a and p under
    // "the rankings", q after that heading has faded, and p again. The heading "bye" is sent off
    // before the last page comes, so it is not printed. Pages stand in the file as p, q, a, which
    // proves that the order is the script's.
    const Result r = read(HEAD +
                          "credits\n"
                          "    show q\n"
                          "    wait 18 s\n"
                          "loop\n"
                          "    heading at 16 80, left, slide, blue: the rankings\n"
                          "    show a, flip, yellow\n"
                          "    wait 18 s\n"
                          "    show p\n"
                          "    wait 18 s\n"
                          "    fade heading\n"
                          "    show q\n"
                          "    wait 18 s\n"
                          "    heading at 16 80, left, slide, blue: bye\n"
                          "    all leave fade\n"
                          "    show p\n"
                          "    wait 18 s\n" +
                          page("p", "\nfirst   \n\n\n  indented\n") + page("q", "only\n") +
                          page("a", "[x] Who Song\n| 1 | kro | Song | 7 |\n", "rankings"));
    ASSERT_EQ(all_notes(r.notes), "");
    // The title and each heading are underlined to their own length. Page p starts with a blank
    // line and was filled up with more at its end: both are left out, and the two in its middle
    // shrink to one.
    EXPECT_EQ(show_pages_text(r.show), "Test Show\n"
                                       "=========\n"
                                       "\n\n"
                                       "only\n"
                                       "\n\n"
                                       "the rankings\n"
                                       "------------\n"
                                       "[x] Who Song\n"
                                       "[1] kro      Song                 7.0\n"
                                       "\n\n"
                                       "the rankings\n"
                                       "------------\n"
                                       "first\n"
                                       "\n"
                                       "  indented\n"
                                       "\n\n"
                                       "only\n"
                                       "\n\n"
                                       "first\n"
                                       "\n"
                                       "  indented\n");
}

// A file is read whole at any size up to the limit, however the reading
// buffer grows; past it, only a prefix read keeps the limit's bytes.
TEST(MakeShow, FilesAreReadWholeUpToTheLimit) {
    ScratchDir scratch("resultro-show-sizes-");
    ASSERT_TRUE(scratch.ok());
    constexpr size_t LIMIT = 10000;
    const struct {
        size_t size;
        bool prefix_only, ok;
        size_t kept;
    } cases[] = {
        {0, false, true, 0},
        {1, false, true, 1},
        {4095, false, true, 4095},
        {4096, false, true, 4096},
        {4097, false, true, 4097},
        {LIMIT, false, true, LIMIT},
        {LIMIT + 1, false, false, 0},
        {LIMIT + 1, true, true, LIMIT},
        {5 * LIMIT, true, true, LIMIT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.prefix_only ? " bytes, prefix" : " bytes"));
        std::string written(c.size, '\0');
        for (size_t i = 0; i < c.size; i++) written[i] = static_cast<char>(i * 7 + i / 256);
        const std::string path = scratch.path() + "/f";
        std::ofstream(path, std::ios::binary) << written;
        std::string bytes = "left from before";
        const FileRead got = read_regular_file(path, LIMIT, c.prefix_only, &bytes);
        EXPECT_EQ(got.ok, c.ok) << got.why;
        EXPECT_EQ(bytes, written.substr(0, c.ok ? c.kept : 0));
    }
}

// Anything but a regular file is refused in words, at once: a folder, a
// named pipe (which would wait for a writer for ever), a device that never
// ends, a loop of links; so is a show file too big to be one.
TEST(MakeShow, FilesThatAreNotRegularAreRefusedInWords) {
    ScratchDir scratch("resultro-show-special-");
    ASSERT_TRUE(scratch.ok());
    const std::string d = scratch.path();
    std::filesystem::create_directory(d + "/folder");
    // Opening a named pipe for reading waits until someone opens it for writing, and nobody does
    // here. So the kind of file has to be found out without such an open, or the test would hang.
    ASSERT_EQ(mkfifo((d + "/fifo").c_str(), 0600), 0);
    // A link is followed and judged by what it leads to, which is why the words for this one speak
    // of a device and not of a link.
    ASSERT_EQ(symlink("/dev/zero", (d + "/zeros").c_str()), 0);
    // The two links name each other. A link may be made before its target exists, and a relative
    // target is looked up in the link's own folder.
    ASSERT_EQ(symlink("loop-b", (d + "/loop-a").c_str()), 0);
    ASSERT_EQ(symlink("loop-a", (d + "/loop-b").c_str()), 0);
    // One byte over the limit, 1048577, so a check that is off by one would let it pass.
    std::ofstream(d + "/big", std::ios::binary) << std::string(SHOW_FILE_MAX + 1, '#');
    const struct {
        const char *name, *says;
    } cases[] = {
        {"folder", "a folder, not a regular file"},
        {"fifo", "a named pipe, not a regular file"},
        {"zeros", "a device, not a regular file"},
        {"loop-a", "a loop of symbolic links"},
        {"big", "too big: 1048577 bytes, at most 1 MiB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes;
        // First the reading function itself, then below the whole program on the same path: both
        // must give the same words.
        const FileRead got = read_regular_file(d + "/" + c.name, SHOW_FILE_MAX, false, &bytes);
        EXPECT_FALSE(got.ok);
        // A file that is there but unfit must not pass for a missing one, which is a separate
        // outcome with its own message.
        EXPECT_FALSE(got.missing);
        EXPECT_EQ(got.why, c.says);
        const Ran ran = run_make_show({d + "/" + c.name}, d);
        EXPECT_EQ(ran.code, 1) << ran.said;
        // Compared whole, so the refusal is one line with nothing before or after it.
        EXPECT_EQ(ran.said, "make-show: cannot read " + d + "/" + c.name + ": " + c.says + "\n");
        // Named by the show as a picture: an error at its line.
        if (std::string(c.name) == "big") continue;
        Result r;
        read_show("title t\nmusic fifo\npicture 1 " + std::string(c.name) +
                      "\npicture 2 folder\npicture 3 loop-a\n" + LOOP,
                  d, &r.show, &r.notes);
        EXPECT_EQ(all_notes(r.notes),
                  "t.show:2: error: cannot read data/fifo: a named pipe, not a regular file\n"
                  "t.show:3: error: cannot read data/" +
                      std::string(c.name) + ": " + c.says +
                      "\n"
                      "t.show:4: error: cannot read data/folder: a folder, not a regular file\n"
                      "t.show:5: error: cannot read data/loop-a: a loop of symbolic links\n");
    }
    // Nor is the table written over one: it would be renamed into its place.
    for (const char *name : {"fifo", "zeros", "folder"}) {
        SCOPED_TRACE(name);
        const Ran ran = run_make_show({SHIPPED_SHOW, "--out", d + "/" + name}, d);
        // A refused output path exits with 2, whereas an unreadable show, and a write that fails
        // in the next test, exit with 1.
        EXPECT_EQ(ran.code, 2) << ran.said;
    }
    struct stat st;
    // The pipe must still be a pipe: a table renamed over it would have left a regular file here.
    EXPECT_TRUE(stat((d + "/fifo").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    // lstat looks at the link itself. With stat the question would go to /dev/zero and would miss
    // a replaced link.
    EXPECT_TRUE(lstat((d + "/zeros").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    // A show of many odd lines, through the real program: each named at its line.
    std::ofstream(d + "/odd.show", std::ios::binary) << "title x\n,\n" << std::string("\0\n", 2);
    const Ran odd = run_make_show({d + "/odd.show"}, d);
    EXPECT_EQ(odd.code, 1) << odd.said;
    // Searched for and not compared whole, as this show also lacks its music, pictures and loop
    // and draws notes for them.
    EXPECT_NE(odd.said.find(d + "/odd.show:2: error: a line of only commas"), std::string::npos)
        << odd.said;
    EXPECT_NE(odd.said.find(d + "/odd.show:3: error: unknown item '\\x00'"), std::string::npos)
        << odd.said;
}

// A table that cannot be written is said in one line, the name escaped as
// a note's is, and the program fails.
TEST(MakeShow, AnUnwritableTableIsOneLineNamingIt) {
    ScratchDir scratch("resultro-show-unwritable-");
    ASSERT_TRUE(scratch.ok());
    const std::string d = scratch.path();
    // The folder in the path does not exist, and its name holds a line feed, which reaches the
    // program through the single quotes.
    const Ran ran = run_make_show({SHIPPED_SHOW, "--out", d + "/no\nsuch/t.cpp"}, d);
    EXPECT_EQ(ran.code, 1) << ran.said;
    const std::string &said = ran.said;
    // rfind with position 0 can match only at the start, so this asks whether the output begins
    // with these words. What follows the last dot belongs to a temporary file's name and is left
    // open; the next check takes up again at its .tmp ending.
    EXPECT_EQ(said.rfind("make-show: cannot write " + d + "/no\\x0Asuch/t.cpp.", 0), 0u) << said;
    EXPECT_NE(said.find(".tmp: No such file or directory\n"), std::string::npos) << said;
    // Exactly one line feed, the one at the end: had the name's own been printed raw, there would
    // be two.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// No output is written over an input or over another output, however it
// is spelt (a link, "./", a folder and ".."): the run stops at once with
// the bad command line's code, and every file is as it was.
TEST(MakeShow, AnOutputNamingAnInputOrAnotherOutputIsRefused) {
    ScratchDir scratch("resultro-show-over-");
    ASSERT_TRUE(scratch.ok());
    const std::string d = scratch.path();
    std::filesystem::create_directories(d + "/data");
    std::filesystem::create_directories(d + "/sub");
    const std::string show = HEAD + "results r.csv\n" + LOOP;
    const std::string votes = "author,song,points\nkro,Aurora,5\n";
    const std::pair<std::string, std::string> files[] = {{"s.show", show},
                                                         {"r.csv", votes},
                                                         {"data/a.bmp", bmp(128, 128, 24)},
                                                         {"data/b.bmp", bmp(128, 128, 24)},
                                                         {"data/c.bmp", bmp(128, 128, 24)},
                                                         {"data/song.xm", "Extended Module: x"}};
    for (const auto &[name, bytes] : files)
        std::ofstream(d + "/" + name, std::ios::binary) << bytes;
    ASSERT_EQ(symlink("r.csv", (d + "/votes-link").c_str()), 0);
    const std::string s = d + "/s.show", data = d + "/data";
    const struct {
        std::vector<std::string> args;
        std::string says; // after "make-show: "
    } cases[] = {
        {{s, "--results-txt", d + "/r.csv"},
         "--results-txt " + d + "/r.csv is the results file " + d + "/r.csv"},
        {{s, "--results-txt", d + "/votes-link"},
         "--results-txt " + d + "/votes-link is the results file " + d + "/r.csv"},
        {{s, "--out", s}, "--out " + s + " is the show file " + s},
        {{s, "--out", d + "/sub/../s.show"}, "--out " + d + "/sub/../s.show is the show file " + s},
        {{s, "--depfile", d + "/./r.csv"}, "--depfile " + d + "/./r.csv is the results file"},
        {{s, "--data", data, "--out", data + "/song.xm"},
         "--out " + data + "/song.xm is the music " + data + "/song.xm"},
        {{s, "--data", data, "--depfile", data + "/b.bmp"},
         "--depfile " + data + "/b.bmp is the picture " + data + "/b.bmp"},
        {{s, "--out", d + "/x", "--results-txt", d + "/x"},
         "--out and --results-txt name the same file, " + d + "/x: each output needs its own"},
        {{s, "--results-txt", d + "/new.txt", "--depfile", d + "/sub/../new.txt"},
         "--results-txt and --depfile name the same file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.says);
        const Ran ran = run_make_show(c.args, d);
        EXPECT_EQ(ran.code, 2) << ran.said;
        EXPECT_EQ(ran.said.rfind("make-show: " + c.says, 0), 0u) << ran.said;
        EXPECT_EQ(std::count(ran.said.begin(), ran.said.end(), '\n'), 1) << ran.said;
        for (const auto &[name, bytes] : files) {
            std::ifstream in(d + "/" + name, std::ios::binary);
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), bytes) << name;
        }
        for (const char *made : {"x", "new.txt"})
            EXPECT_FALSE(std::filesystem::exists(d + "/" + made)) << made;
    }
    // Outputs of their own are written as before.
    const Ran good =
        run_make_show({s, "--data", data, "--out", d + "/t.cpp", "--results-txt", d + "/r.txt"}, d);
    EXPECT_EQ(good.code, 0) << good.said;
    EXPECT_TRUE(std::filesystem::exists(d + "/r.txt"));
}

// What a message prints of a field: control characters and bytes that are
// no UTF-8 escaped, letters kept, and a field of megabytes cut in its
// middle, so that the message stays one line to read.
TEST(MakeShow, MessagesPrintFieldsSafelyAndShort) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain caf\xC3\xA9", "plain caf\xC3\xA9"},
        {"esc\x1B[2J", "esc\\x1B[2J"},
        {"line\nbreak\r", "line\\x0Abreak\\x0D"},
        {"next line \xC2\x85 (C1)", "next line \\xC2\\x85 (C1)"},
        {"latin-1 \xE9 and \xFF", "latin-1 \\xE9 and \\xFF"},
        {"cut \xE2\x80", "cut \\xE2\\x80"},
        {"\x7F", "\\x7F"},
    };
    for (const auto &c : cases) EXPECT_EQ(printable(c.in), c.out);

    ScratchDir scratch("resultro-show-long-");
    ASSERT_TRUE(scratch.ok());
    const std::string d = scratch.path();
    std::ofstream(d + "/s.show", std::ios::binary) << HEAD + "results r.csv\n" + LOOP;
    std::ofstream(d + "/r.csv", std::ios::binary) << "\xEF\xBB\xBF"
                                                     "author,song,points\n" +
                                                         std::string(3000000, 'x') + "\xFF,A,5\n";
    const Ran ran = run_make_show({d + "/s.show"}, d);
    EXPECT_EQ(ran.code, 1);
    const std::string first = ran.said.substr(0, ran.said.find('\n'));
    EXPECT_LT(first.size(), 1000u) << first.substr(0, 2000);
    EXPECT_EQ(first.rfind(d + "/r.csv:2: error: the author 'xxx", 0), 0u) << first;
    EXPECT_NE(first.find("[... 2999"), std::string::npos) << first;
    EXPECT_NE(first.find("x\\xFF' holds the byte 0xFF, which is no UTF-8"), std::string::npos)
        << first;
}

// Every input that once broke the reader (kept beside the show fuzzer as its
// seeds) and the shows we ship hold what the fuzzer checks.
TEST(MakeShow, InputsThatOnceBrokeTheReaderHoldTheFuzzersChecks) {
    std::vector<std::filesystem::path> files = {RESULTRO_SOURCE_DIR "/show/quorvanta25.show",
                                                RESULTRO_SOURCE_DIR
                                                "/tests/another_edition/another.show"};
    // Taken before the cases are added: an index below it means a shipped show, so the shipped
    // files must stay at the front of the list.
    const size_t shipped = files.size();
    for (const auto &e :
         std::filesystem::directory_iterator(RESULTRO_SOURCE_DIR "/tests/fuzz/show-cases"))
        files.push_back(e.path());
    // Asks for at least four cases beside the two shows, so that an emptied folder does not let
    // the test pass with hardly anything read.
    ASSERT_GT(files.size(), 5u);
    for (size_t i = 0; i < files.size(); i++) {
        const auto &f = files[i];
        // Binary, because the cases may hold carriage returns, NUL bytes or broken text, and the
        // reader must get them as they are.
        std::ifstream in(f, std::ios::binary);
        // The extra brackets round the first iterator are needed: without them this line would
        // declare a function called text.
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        // A shipped show finds its results beside it and is read without an
        // error, or the checks below would stop before its pages; a case is
        // read as the fuzzer read it.
        const std::string dir = i < shipped ? f.parent_path().string() : "/dev/null/none";
        // A shipped show may draw warnings but no error. A case is expected to have mistakes, so
        // its notes are not looked at.
        if (i < shipped) {
            Show show;
            std::vector<Note> notes;
            read_show(text, "", &show, &notes, dir);
            for (const Note &n : notes) EXPECT_FALSE(n.error) << f << ": " << format_note(f, n);
        }
        // The checks answer with an empty string when all hold, and otherwise with words to print.
        // The folder given for a case lies under /dev/null, which is no folder, so no file can be
        // found there on any machine.
        EXPECT_EQ(show_checks(text, dir), "") << f;
    }
}

} // namespace
