// Results as data: a CSV read as spreadsheets and voting systems write it,
// ranked by the build, laid out on as many pages as it needs, and published
// as a text that says what the pages show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "results.h"
#include "scratch_dir.h"
#include "show.h"

namespace {

// Rankings six to a page under their heading, the disqualified and the
// adjustments each on a page of their own.
const std::string SHOW = "title T\nmusic m.xm\npicture 1 a.bmp\npicture 2 b.bmp\n"
                         "picture 3 c.bmp\nresults votes.csv\n"
                         "loop\n    show top\n    wait 19 s\n    show out\n    wait 19 s\n"
                         "    show bm\n    wait 19 s\n"
                         "page top table rankings\n+----+\n[x] Author   Songname             Pts\n"
                         "| results |\n+----+\n"
                         "page out table disqualified\n+----+\nDisqualified:\n| results |\n+----+\n"
                         "page bm table bonus-malus\n+----+\nAdjusted:\n| results |\n+----+\n";

// Binary mode keeps CR LF and other bytes as they stand in the file, which the comparisons below
// depend on. A file that cannot be opened gives an empty string and no failure, so a caller that
// needs the text must check for that itself.
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary, so it is flushed and closed when the statement ends and the file can
// be read straight after. Opening it empties an older file of the same name, which lets one
// scratch directory serve case after case. Binary mode keeps "\r\n" and NUL bytes as a case gives
// them.
void spill(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// What one reading left behind. The notes hold warnings and mistakes mixed, told apart by their
// error flag, so a test looks at the notes before it relies on the pages.
struct Read {
    Show show;
    std::vector<Note> notes;
};

// Nothing read_show returns is looked at here: whether a reading went well is judged from the
// notes alone. The dir is where the CSV named on a results line is looked for, so a test must put
// its files there before calling this.
Read read_in(const std::string &dir, const std::string &show_text) {
    Read r;
    read_show(show_text, "", &r.show, &r.notes, dir);
    return r;
}

// The mistakes a reading found, a line each as make-show prints them.
std::string errors_of(const Read &r) {
    // Warnings are left out, so an empty string means the reading found no mistake, though it may
    // still have warned.
    std::string out;
    for (const Note &n : r.notes)
        if (n.error) out += format_note("t.show", n) + "\n";
    return out;
}

// The notes, then every non-blank line of the pages, each after its page's
// name and part.
std::string rendering(const Read &r) {
    // Notes come first and in the order they were reported, so an exact comparison also pins that
    // order. Parts count from 0: the second page of rankings gives lines such as "top.1 [10] e11
    // ...". A blank page line is a single space, and only that exact form is skipped.
    std::string out;
    for (const Note &n : r.notes) out += format_note("t.show", n) + "\n";
    for (const ShowPage &p : r.show.pages)
        for (const std::string &l : p.lines)
            if (l != " ") out += p.name + "." + std::to_string(p.part) + " " + l + "\n";
    return out;
}

struct Case {
    const char *what;
    // A std::string and no char pointer, because the UTF-16 and UTF-32 cases hold NUL bytes; those
    // cases are built with an explicit length so that the text does not end at the first one.
    std::string csv;
    std::string expected; // the rendering, or its first line for a mistake
};

// Runs SHOW against one CSV after another. A case that should build is compared whole, notes and
// pages, so an unexpected warning or a shift by one column fails it. A case that should be stopped
// only has to report its mistake, whatever else is said beside it. The t.show line numbers in the
// expected texts count lines of SHOW, so adding or removing a line there moves them: 22 and 27 are
// the '| results |' rows of pages out and bm.
TEST(MakeShowResults, CsvFilesBecomeRankedPagesOrMistakesAtTheirLine) {
    ScratchDir scratch("resultro-results-");
    ASSERT_TRUE(scratch.ok());
    // In the first case a's votes 9 and 8 average 8.5, the empty third vote not counting. c gets
    // 25/3 = 8.33 and e gets 16.5/2 = 8.25, both shown as 8.3, and they share rank 4: ties are
    // decided on the rounded points. In the second, 7.45 becomes 7.5, while 7.449 with a malus of
    // 1 is 6.449 and becomes 6.4, so the malus is applied before rounding; rounding first gives
    // 6.4 too, but 7.45 shows that halves go up.
    const Case cases[] = {
        {"votes averaged, ties share a rank and the next skips",
         "author,song,vote 1,vote 2,vote 3\na,Song A,9,8,\nb,Song B,8,9,\nc,Song C,8,8,9\n"
         "d,Song D,9,9,9\ne,Song E,8,8.5,\n",
         "t.show:22: warning: the results have no disqualified entries: the page shows no rows\n"
         "t.show:27: warning: the results have no bonus or malus: the page shows no rows\n"
         "top.0 [x] Author   Songname             Pts\n"
         "top.0 [1] d        Song D               9.0\n"
         "top.0 [2] a        Song A               8.5\n"
         "top.0 [2] b        Song B               8.5\n"
         "top.0 [4] c        Song C               8.3\n"
         "top.0 [4] e        Song E               8.3\n"
         "out.0 Disqualified:\nbm.0 Adjusted:\n"},
        {"given points, bonus and malus counted, one line for a shared reason",
         "Author,Song,Points,Bonus,Reason\nx,Sx,8.6,+0.5,first entry\ny,Sy,7.45,,\n"
         "z,Sz,7.449,-1,late\nw,Sw,5,+0.3,joint\nv,Sv,5.1,+0.3,joint\n",
         "t.show:22: warning: the results have no disqualified entries: the page shows no rows\n"
         "top.0 [x] Author   Songname             Pts\n"
         "top.0 [1] x        Sx                   9.1\n"
         "top.0 [2] y        Sy                   7.5\n"
         "top.0 [3] z        Sz                   6.4\n"
         "top.0 [4] v        Sv                   5.4\n"
         "top.0 [5] w        Sw                   5.3\n"
         "out.0 Disqualified:\n"
         "bm.0 Adjusted:\n"
         "bm.0 +0.5 x               first entry     \n"
         "bm.0 -1.0 z               late            \n"
         "bm.0 +0.3 w&v             joint           \n"},
        {"disqualified rows keep their votes; an empty vote is no vote",
         "author,song,vote a,vote b,disqualified\np,P,3,4,\nq,Q,0,3,forgot the votesheet\n"
         "r,R,5,,no\n",
         "t.show:27: warning: the results have no bonus or malus: the page shows no rows\n"
         "top.0 [x] Author   Songname             Pts\n"
         "top.0 [1] r        R                    5.0\n"
         "top.0 [2] p        P                    3.5\n"
         "out.0 Disqualified:\n"
         "out.0 q           'Q'                 (0,3)\n"
         "bm.0 Adjusted:\n"},
        {"fourteen entries, two disqualified: two rankings pages, ranks of two digits",
         "author,song,points,disqualified\ne1,S1,9.9,\ne2,S2,9.5,\ne3,S3,9.4,copied\ne4,S4,9,\n"
         "e5,S5,8,\ne6,S6,7,\ne7,S7,6.9,late\ne8,S8,6,\ne9,S9,5,\ne10,S10,4,\ne11,S11,3,\n"
         "e12,S12,2,\ne13,S13,1,\ne14,S14,10,\n",
         "t.show:27: warning: the results have no bonus or malus: the page shows no rows\n"
         "top.0  [x] Author   Songname              Pts\n"
         "top.0  [1] e14      S14                  10.0\n"
         "top.0  [2] e1       S1                    9.9\n"
         "top.0  [3] e2       S2                    9.5\n"
         "top.0  [4] e4       S4                    9.0\n"
         "top.0  [5] e5       S5                    8.0\n"
         "top.0  [6] e6       S6                    7.0\n"
         "top.1  [x] Author   Songname              Pts\n"
         "top.1  [7] e8       S8                    6.0\n"
         "top.1  [8] e9       S9                    5.0\n"
         "top.1  [9] e10      S10                   4.0\n"
         "top.1 [10] e11      S11                   3.0\n"
         "top.1 [11] e12      S12                   2.0\n"
         "top.1 [12] e13      S13                   1.0\n"
         "out.0 Disqualified:\n"
         "out.0 e3          'S3'                (9.4)\n"
         "out.0 e7          'S7'                (6.9)\n"
         "bm.0 Adjusted:\n"},
        {"byte order mark, CR LF, semicolons, decimal commas, quotes in quotes",
         "\xEF\xBB\xBF"
         "Author;Song;Points\r\n\"kro\";\"Breakfast; Lunch\";7,5\r\nVesna;\"Say \"\"Hi\"\"\";8\r\n",
         "t.show:22: warning: the results have no disqualified entries: the page shows no rows\n"
         "t.show:27: warning: the results have no bonus or malus: the page shows no rows\n"
         "top.0 [x] Author   Songname             Pts\n"
         "top.0 [1] Vesna    Say \"Hi\"             8.0\n"
         "top.0 [2] kro      Breakfast; Lunch     7.5\n"
         "out.0 Disqualified:\nbm.0 Adjusted:\n"},
        {"quoted commas; a longer name widens its column",
         "author,song,points\n\"Smith, Jo\",\"Song, Part 2\",6\n",
         "t.show:22: warning: the results have no disqualified entries: the page shows no rows\n"
         "t.show:27: warning: the results have no bonus or malus: the page shows no rows\n"
         "top.0 [x] Author    Songname             Pts\n"
         "top.0 [1] Smith, Jo Song, Part 2         6.0\n"
         "out.0 Disqualified:\nbm.0 Adjusted:\n"},
        {"letters the font lacks, in their plain forms, with a warning naming the row",
         "author,song,points\nRen\xC3\xA9"
         "e,Caf\xC3\xA9 \xE2\x80\x9CNoir\xE2\x80\x9D,7\n",
         "t.show:22: warning: the results have no disqualified entries: the page shows no rows\n"
         "t.show:27: warning: the results have no bonus or malus: the page shows no rows\n"
         "votes.csv:2: warning: the author 'Ren\xC3\xA9"
         "e' is shown as 'Renee': the font draws "
         "plain ASCII\n"
         "votes.csv:2: warning: the song 'Caf\xC3\xA9 \xE2\x80\x9CNoir\xE2\x80\x9D' is shown as "
         "'Cafe \"Noir\"': the font draws plain ASCII\n"
         "top.0 [x] Author   Songname             Pts\n"
         "top.0 [1] Renee    Cafe \"Noir\"          7.0\n"
         "out.0 Disqualified:\nbm.0 Adjusted:\n"},
        {"a column no one reads, named twice; an unnamed column with nothing in it",
         "author,song,points,comment,comment,\nkro,A,5,x,y,\n",
         "t.show:22: warning: the results have no disqualified entries: the page shows no rows\n"
         "t.show:27: warning: the results have no bonus or malus: the page shows no rows\n"
         "votes.csv:1: warning: column 4 'comment' is not read\n"
         "votes.csv:1: warning: columns 4 and 5 are both named 'comment'\n"
         "votes.csv:1: warning: column 5 'comment' is not read\n"
         "top.0 [x] Author   Songname             Pts\n"
         "top.0 [1] kro      A                    5.0\n"
         "out.0 Disqualified:\nbm.0 Adjusted:\n"},
        {"names too long for the line: the song cut first, then the author, each marked",
         "author,song,points\nCaptain Sequencer Deluxe,A Very Long Journey Through the Mod,9\n"
         "kro,Short,8\n",
         "t.show:22: warning: the results have no disqualified entries: the page shows no rows\n"
         "t.show:27: warning: the results have no bonus or malus: the page shows no rows\n"
         "votes.csv:2: warning: shown cut to fit the line's 40 (rank 3, author 15, song 16 and "
         "points 3, with 3 spaces): the author 'Captain Sequencer Deluxe' as 'Captain Sequen~', "
         "the song 'A Very Long Journey Through the Mod' as 'A Very Long Jou~'\n"
         "top.0 [x] Author          Songname         Pts\n"
         "top.0 [1] Captain Sequen~ A Very Long Jou~ 9.0\n"
         "top.0 [2] kro             Short            8.0\n"
         "out.0 Disqualified:\nbm.0 Adjusted:\n"},
        {"short forms chosen for the screen stand as given; the others may be cut",
         "author,song,points,author on screen,song on screen\n"
         "Captain Sequencer Deluxe,A Very Long Journey Through the Mod,9,Cpt. Seq,\n"
         "kro,Short,8,,Brief\n",
         "t.show:22: warning: the results have no disqualified entries: the page shows no rows\n"
         "t.show:27: warning: the results have no bonus or malus: the page shows no rows\n"
         "votes.csv:2: warning: shown cut to fit the line's 40 (rank 3, author 8, song 23 and "
         "points 3, with 3 spaces): the song 'A Very Long Journey Through the Mod' as 'A Very "
         "Long Journey Th~'\n"
         "top.0 [x] Author   Songname                Pts\n"
         "top.0 [1] Cpt. Seq A Very Long Journey Th~ 9.0\n"
         "top.0 [2] kro      Brief                   8.0\n"
         "out.0 Disqualified:\nbm.0 Adjusted:\n"},
        {"a disqualified entry of many votes shows the points they came to",
         "author,song,vote 1,vote 2,vote 3,vote 4,vote 5,disqualified\n"
         "a,A,1,2,3,4,,late\nb,B,10,9,8,7,6,copied\nc,C,,,,,,no votesheet\nd,D,5,5,5,5,5,\n",
         "t.show:27: warning: the results have no bonus or malus: the page shows no rows\n"
         "top.0 [x] Author   Songname             Pts\n"
         "top.0 [1] d        D                    5.0\n"
         "out.0 Disqualified:\n"
         "out.0 a           'A'                (1,2,3,4)\n"
         "out.0 b           'B'                    (8.0)\n"
         "out.0 c           'C'                      (-)\n"
         "bm.0 Adjusted:\n"},
        {"a name holding '&' that shares a bonus: one line each once they are long",
         "author,song,points,bonus,reason\nA & B,S1,5,+0.5,joint\nC,S2,5,+0.5,joint\n"
         "Sorensen & Ovrebo,S3,4,-1,late\nVesna,S4,4,-1,late\n",
         "t.show:22: warning: the results have no disqualified entries: the page shows no rows\n"
         "top.0 [x] Author            Songname       Pts\n"
         "top.0 [1] A & B             S1             5.5\n"
         "top.0 [1] C                 S2             5.5\n"
         "top.0 [3] Sorensen & Ovrebo S3             3.0\n"
         "top.0 [3] Vesna             S4             3.0\n"
         "out.0 Disqualified:\nbm.0 Adjusted:\n"
         "bm.0 +0.5 A & B, C          joint           \n"
         "bm.0 -1.0 Sorensen & Ovrebo late            \n"
         "bm.0 -1.0 Vesna             late            \n"},
        {"the same entry twice is named at both rows",
         "author,song,points\nkro,Breakfast,7\nVesna,Tide,8\nKRO ,breakfast,7\n",
         "t.show:22: warning: the results have no disqualified entries: the page shows no rows\n"
         "t.show:27: warning: the results have no bonus or malus: the page shows no rows\n"
         "votes.csv:4: warning: the same author and song as at line 2 ('KRO', 'breakfast'): both "
         "are ranked; delete one row if the export repeated it\n"
         "top.0 [x] Author   Songname             Pts\n"
         "top.0 [1] Vesna    Tide                 8.0\n"
         "top.0 [2] kro      Breakfast            7.0\n"
         "top.0 [2] KRO      breakfast            7.0\n"
         "out.0 Disqualified:\nbm.0 Adjusted:\n"},
        {"Cyrillic and Greek in Latin letters; a letter with no plain form as '?'",
         "author,song,points\n\xD0\x9C\xD0\xB8\xCC\x81\xD1\x88\xD0\xB0,\xCE\x98\xCE\xAC\xCE\xBB"
         "\xCE\xB1\xCF\x83\xCF\x83\xCE\xB1,5\n\xE6\x9D\xB1 Crew,A\xE2\x82\xAC,4\n",
         "t.show:22: warning: the results have no disqualified entries: the page shows no rows\n"
         "t.show:27: warning: the results have no bonus or malus: the page shows no rows\n"
         "votes.csv:2: warning: the author '\xD0\x9C\xD0\xB8\xCC\x81\xD1\x88\xD0\xB0' is shown "
         "as 'Misha': the font draws plain ASCII; Cyrillic is written in Latin letters as "
         "passports write it (ICAO Doc 9303)\n"
         "votes.csv:2: warning: the song '\xCE\x98\xCE\xAC\xCE\xBB\xCE\xB1\xCF\x83\xCF\x83\xCE"
         "\xB1' is shown as 'Thalassa': the font draws plain ASCII; Greek is written in Latin "
         "letters by ELOT 743\n"
         "votes.csv:3: warning: the author '\xE6\x9D\xB1 Crew' is shown as '? Crew': the font "
         "draws plain ASCII; the font has no plain form for '\xE6\x9D\xB1' (U+6771), shown as "
         "'?'\n"
         "votes.csv:3: warning: the song 'A\xE2\x82\xAC' is shown as 'AE': the font draws plain "
         "ASCII\n"
         "top.0 [x] Author   Songname             Pts\n"
         "top.0 [1] Misha    Thalassa             5.0\n"
         "top.0 [2] ? Crew   AE                   4.0\n"
         "out.0 Disqualified:\nbm.0 Adjusted:\n"},
        {"a spreadsheet's plain CSV on Windows: Windows-1252, read as such with a warning",
         "Author;Song;Points\r\nRen\xE9"
         "e;Caf\xE9 \x93Noir\x94 \x80;7,5\r\n",
         "t.show:22: warning: the results have no disqualified entries: the page shows no rows\n"
         "t.show:27: warning: the results have no bonus or malus: the page shows no rows\n"
         "votes.csv:1: warning: the file is no UTF-8, so it is read as Windows-1252 (a "
         "spreadsheet's plain CSV on Windows); save it as CSV UTF-8 to be sure of its letters\n"
         "votes.csv:2: warning: the author 'Ren\xC3\xA9"
         "e' is shown as 'Renee': the font draws plain ASCII\n"
         "votes.csv:2: warning: the song 'Caf\xC3\xA9 \xE2\x80\x9CNoir\xE2\x80\x9D \xE2\x82\xAC' "
         "is shown as 'Cafe \"Noir\" E': the font draws plain ASCII\n"
         "top.0 [x] Author   Songname             Pts\n"
         "top.0 [1] Renee    Cafe \"Noir\" E        7.5\n"
         "out.0 Disqualified:\nbm.0 Adjusted:\n"},
        // Mistakes, at their line of the CSV.
        {"an empty file", "", "votes.csv:1: error: the results file is empty"},
        {"blank lines only", "\xEF\xBB\xBF\r\n,,\r\n",
         "votes.csv:1: error: the results file is empty"},
        {"a missing column", "author,points\na,5\n", "votes.csv:1: error: no song column"},
        {"points and votes both", "author,song,points,vote\na,A,5,5\n",
         "votes.csv:1: error: both points and votes are given"},
        {"a header only", "author,song,points\n", "votes.csv:1: error: no entries below"},
        {"a vote that is no number", "author,song,vote 1,vote 2\na,A,7,8\nb,B,7,x\n",
         "votes.csv:3: error: the vote 'x' (column 4, 'vote 2') is not a number (like 7 or 7.5)"},
        {"a bonus of two decimals", "author,song,points,bonus\na,A,7,0.25\n",
         "votes.csv:2: error: the bonus '0.25' is not a number with at most one decimal"},
        {"a quote never closed", "author,song,points\na,\"A,5\nb,B,6\n",
         "votes.csv:2: error: a quote opened here is never closed"},
        {"a comma in a name without quotes", "author,song,points\nSmith, Jo,A,5\n",
         "votes.csv:2: error: the row has 4 fields, the header 3 (a comma in a name needs the "
         "name in quotes)"},
        {"a short form chosen too long for the line, with the budget",
         "author,song,points,song on screen\na,A,1,\nb,B,5,a song title that is far too long to "
         "fit\n",
         "votes.csv:3: error: the row is 10 characters over the line's budget of 40 (rank 3, "
         "author 1, song 30 and points 3, with 3 spaces)"},
        {"bytes that are no UTF-8 in a file marked as UTF-8",
         "\xEF\xBB\xBF"
         "author,song,points\nRen\xE9"
         "e,A,5\n",
         "votes.csv:2: error: the author 'Ren\xE9"
         "e' holds the byte 0xE9, which is no UTF-8"},
        {"UTF-16",
         std::string("\xFF\xFE"
                     "a\0u\0",
                     6),
         "votes.csv:1: error: the file is UTF-16"},
        // A voter whose column lost its name would be dropped, and the
        // ranking with it; a copied column would count twice.
        {"a voter's column without a name",
         "author,song,vote anna,,vote carl\nkro,A,4,9,5\nnebulite,B,5,1,5\n",
         "votes.csv:1: error: column 4 has no name in the header but holds data"},
        {"two voters' columns of one name", "author,song,vote 1,vote 1\nkro,A,4,4\n",
         "votes.csv:1: error: columns 3 and 4 are both named 'vote 1'"},
        {"a byte order mark inside the header", "author,\xEF\xBB\xBFsong,points\na,A,5\n",
         "votes.csv:1: error: column 2 'song' starts with a byte order mark (U+FEFF"},
        {"UTF-16 without a mark", std::string("a\0u\0t\0h\0", 8),
         "votes.csv:1: error: the file is UTF-16 (little-endian) without a byte order mark; save"},
        {"UTF-16 big-endian without a mark", std::string("\0a\0u\0t\0h", 8),
         "votes.csv:1: error: the file is UTF-16 (big-endian) without a byte order mark"},
        {"UTF-32", std::string("\xFF\xFE\0\0a\0\0\0", 8),
         "votes.csv:1: error: the file is UTF-32 (little-endian); save"},
        {"UTF-32 without a mark", std::string("a\0\0\0u\0\0\0", 8),
         "votes.csv:1: error: the file is UTF-32 (little-endian) without a byte order mark"},
        // The disqualification's reason is written into the results text.
        {"an escape in a disqualification's reason",
         "author,song,points,disqualified\na,A,5,\x1B[2Jlate\n",
         "votes.csv:2: error: the disqualification reason '\x1B[2Jlate' holds a control "
         "character (U+001B)"},
        {"a byte 0xFF in a disqualification's reason, in a file marked as UTF-8",
         "\xEF\xBB\xBF"
         "author,song,points,disqualified\na,A,5,late\xFF\n",
         "votes.csv:2: error: the disqualification reason 'late\xFF' holds the byte 0xFF"},
        {"a line break in a disqualification's reason",
         "author,song,points,disqualified\na,A,5,\"late\nentry\"\n",
         "votes.csv:2: error: the disqualification reason 'late\nentry' holds a control "
         "character (U+000A)"},
    };
    for (const Case &c : cases) {
        // Names the case in a failure message; without it the failures of this loop would all
        // point at the same source line.
        SCOPED_TRACE(c.what);
        // Overwrites the CSV of the case before, so the cases do not see each other's rows and
        // SHOW can keep naming the same file.
        spill(scratch.path() + "/votes.csv", c.csv);
        Read r = read_in(scratch.path(), SHOW);
        // Notes name the CSV as the build finds it, beside the show.
        for (Note &n : r.notes)
            if (n.file == scratch.path() + "/votes.csv") n.file = "votes.csv";
        // Taken after the file names were shortened above, since the scratch directory's path is
        // not known to the expected texts.
        const std::string got = rendering(r);
        const std::string &want = c.expected;
        // The ten characters "votes.csv:" at the start together with ": error: " mark an expected
        // mistake. Both are needed: the texts of cases that build also hold lines about votes.csv,
        // but those are warnings and follow a t.show line. A new case that expects a mistake must
        // therefore start with the CSV's name, or it is compared whole.
        if (want.compare(0, 10, "votes.csv:") == 0 && want.find(": error: ") != std::string::npos)
            EXPECT_NE(got.find(want), std::string::npos) << got;
        else
            EXPECT_EQ(got, want);
    }
}

// Mistakes in how the show uses its results, at their line of the show.
TEST(MakeShowResults, ShowsThatMisuseTheirResultsAreStoppedAtTheirLine) {
    // These cases keep the CSV sound and change the show instead, so a mistake found here comes
    // from the show's own lines or from how its pages fit the results.
    ScratchDir scratch("resultro-results-");
    ASSERT_TRUE(scratch.ok());
    // Eight entries of equal points are more than the six rows a rankings page holds, so page top
    // takes two pages. The case with the short wait needs that: with six entries or fewer there
    // would be no second page to make time for.
    std::string many = "author,song,points\n";
    for (int i = 1; i <= 8; i++) many += "e" + std::to_string(i) + ",S,5\n";
    spill(scratch.path() + "/votes.csv", many);
    const std::string no_file = std::string(SHOW).replace(SHOW.find("results votes.csv\n"), 18, "");
    const struct {
        const char *what;
        std::string show;
        const char *expected;
    } cases[] = {
        {"rows from results the show does not name", no_file,
         "t.show:16: error: the show names no results file for '| results |': add 'results "
         "FILE.csv'"},
        {"a results file that is not there",
         std::string(SHOW).replace(SHOW.find("votes.csv"), 9, "gone.csv"),
         "t.show:6: error: cannot read the results "},
        {"pages of results without the time to leave",
         std::string(SHOW).replace(SHOW.find("    wait 19 s\n"), 14, "    wait 2 s\n"),
         "t.show:8: error: page 'top' takes 2 pages: wait at least 18 s after showing it"},
        {"typed rows beside the results' rows",
         std::string(SHOW).replace(SHOW.find("| results |\n"), 0, "| 1 | a | b | 1.0 |\n"),
         "t.show:17: error: the page takes its rows from the results ('| results |' at line 18)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string got = errors_of(read_in(scratch.path(), c.show));
        // Only a part of the message is asked for, because some messages go on after it, for
        // instance with a path that differs from run to run.
        EXPECT_NE(got.find(c.expected), std::string::npos) << got;
    }
}

// Entries of the file that no page shows are warned of at the results line.
TEST(MakeShowResults, WhatTheFileHoldsAndNoPageShowsIsAWarning) {
    // One reading holds both kinds of entry that can be lost from view, a bonus on a and a
    // disqualification on b, and each case takes away one page that would have shown them.
    ScratchDir scratch("resultro-results-");
    ASSERT_TRUE(scratch.ok());
    // Exactly one adjusted and one disqualified entry, which is where the count of 1 in the
    // expected warnings comes from.
    spill(scratch.path() + "/votes.csv",
          "author,song,points,bonus,reason,disqualified\na,A,5,+0.5,first,\nb,B,4,,,late\n");
    // Must repeat the page as SHOW writes it, character for character, since it is searched for
    // there. If SHOW changes and this does not, the search finds nothing and the replace below
    // throws std::out_of_range.
    const std::string out_page =
        "page out table disqualified\n+----+\nDisqualified:\n| results |\n+----+\n";
    const std::string typed_page =
        "page out table disqualified\n+----+\nDisqualified:\n| b | B | 1 | 2 |\n+----+\n";
    const struct {
        const char *what;
        std::string from, to;
        const char *expected;
    } cases[] = {
        {"no disqualified page", out_page, "page out\n+----+\nnone\n+----+\n",
         "t.show:6: warning: the results hold 1 disqualified entries that no page shows: put a "
         "'| results |' row on a disqualified table page"},
        {"a typed disqualified page", out_page, typed_page,
         "t.show:6: warning: the results hold 1 disqualified entries that no page shows (the rows "
         "typed at line 22 are not read from the file): put a '| results |' row on a "
         "disqualified table page"},
        {"no bonus-malus page", "page bm table bonus-malus\n+----+\nAdjusted:\n| results |",
         "page bm\n+----+\nnone",
         "t.show:6: warning: the results hold 1 bonus or malus lines that no page shows"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string show = SHOW;
        show.replace(show.find(c.from), c.from.size(), c.to);
        const Read r = read_in(scratch.path(), show);
        const std::string got = rendering(r);
        EXPECT_NE(got.find(c.expected), std::string::npos) << got;
        // Results that no page shows must not stop the build, so the rendering may hold warnings
        // but the word "error" nowhere.
        EXPECT_EQ(got.find("error"), std::string::npos) << got;
    }
}

// The shipped show, its table rows replaced by its results file.
std::string as_results_show(std::string show) {
    // Adding one to the place of the line break after "picture 3" puts the new line at the start
    // of the next one, before the loop. The show is taken by value, so the caller keeps its typed
    // text to compare with.
    show.insert(show.find('\n', show.find("picture 3")) + 1, "results quorvanta25.csv\n");
    for (const char *kind : {"rankings", "disqualified", "bonus-malus"}) {
        // Counts on the shipped show naming its three table pages after their kinds, as in "page
        // rankings table rankings". Page names that differ from the kind would not be found.
        const size_t page = show.find(std::string("page ") + kind + " table " + kind);
        // Looks for a '|' at the start of a line, then steps over the line break, so first is the
        // first typed row and not the border or heading above it.
        const size_t first = show.find("\n|", page) + 1;
        // Moves down a line at a time for as long as lines start with '|', so the run of typed
        // rows ends at the first other line, such as the border. The whole run, however many rows,
        // then becomes a single '| results |' row.
        size_t end = first;
        while (show.compare(end, 1, "|") == 0) end = show.find('\n', end) + 1;
        show.replace(first, end - first, "| results |\n");
    }
    return show;
}

// The generated tables without the comments that name show lines.
std::string tables_of(const Show &show) {
    // Both shows are turned into source under the same name, x.show, so that a difference in file
    // name cannot make the tables differ.
    std::istringstream in(show_source(show, "x.show"));
    std::string out, line;
    while (std::getline(in, line)) {
        // The build's line names where the results came from, which differs.
        if (line.rfind("const char show_build[]", 0) == 0) continue;
        // Cuts at the first " // " in the line. The typed show and the one with a results row have
        // their rows at different lines, so comments that name those lines would differ although
        // the tables are the same.
        const size_t comment = line.find(" // ");
        out += (comment == std::string::npos ? line : line.substr(0, comment)) + "\n";
    }
    return out;
}

TEST(MakeShowResults, TheShippedEditionAsACsvGivesTheSameTables) {
    // Builds the same edition twice, from typed rows and from a CSV, and compares the generated
    // source. The typed rows thus act as a reference for the ranking, rounding and layout that the
    // CSV goes through.
    const std::string src = RESULTRO_SOURCE_DIR;
    const std::string typed_text = slurp(src + "/show/quorvanta25.show");
    // slurp gives an empty text for a file it cannot open; stopping here names that cause, where
    // the steps below would fail on searches that find nothing.
    ASSERT_FALSE(typed_text.empty());
    const Read typed = read_in(src + "/show", typed_text);
    const Read csv = read_in(src + "/tests/results", as_results_show(typed_text));
    // Mistakes are ruled out before the tables are compared, since two readings that both failed
    // could agree with each other and prove nothing.
    ASSERT_EQ(rendering(typed).find("error"), std::string::npos) << rendering(typed);
    ASSERT_EQ(rendering(csv).find("error"), std::string::npos) << rendering(csv);
    // Shows that the second reading really took its rows from a results file. If the rewriting had
    // left the typed rows in place, the comparison below would hold without testing the CSV at
    // all.
    ASSERT_FALSE(csv.show.competitions.empty());
    EXPECT_EQ(tables_of(csv.show), tables_of(typed.show));
}

// A night of two competitions: each page names whose results it shows,
// lines 6 and 7 name the files; the countdown's page is "a", the plain
// page "b".
const std::string NIGHT =
    "title T\nmusic m.xm\npicture 1 a.bmp\npicture 2 b.bmp\n"
    "picture 3 c.bmp\nresults \"Tracked music\" a.csv\n"
    "results Chip music b.csv\n"
    "loop\n    show a, countdown\n    wait 12 s\n    show b\n    wait 19 s\n"
    "page a table rankings of \"Tracked music\"\n+----+\n"
    "[x] Author   Songname             Pts\n| results |\n+----+\n"
    "page b table rankings of Chip music\n+----+\nChip:\n| results |\n+----+\n";

// The entries of a ranking, best first: ranks 1, 2, =3, =3, 5, 6, =7, =7, 9.
const char *const NIGHT_A = "author,song,vote 1,vote 2\nq,Q,9,10\nd,D,8,9\no,O,8,8\nr,R,7,9\n"
                            "f,F,7,7\nm,M,6,7\nv,V,6,6\nw,W,5,7\nk,K,5,5\n";
// The lower entry stands first in the file, so the ranks [1] and [2] on its page can only come
// from sorting. Its semicolons against the commas of NIGHT_A show that the separator is found for
// each file on its own.
const char *const NIGHT_B = "author;song;points\nx;X;4\ny;Y;6\n";

// Reads NIGHT as it should be, then with one thing wrong at a time, then with a bad row and with a
// file no page shows. The steps share one scratch directory, so their order matters where b.csv is
// rewritten.
TEST(MakeShowResults, ANightOfCompetitionsGivesEachItsPagesAndItsFileItsMistakes) {
    ScratchDir scratch("resultro-results-");
    ASSERT_TRUE(scratch.ok());
    spill(scratch.path() + "/a.csv", NIGHT_A);
    spill(scratch.path() + "/b.csv", NIGHT_B);
    const Read night = read_in(scratch.path(), NIGHT);
    ASSERT_EQ(rendering(night).find("error"), std::string::npos) << rendering(night);
    ASSERT_EQ(night.show.competitions.size(), 2u);
    // One line for each page: its label, the number of its competition in brackets, and the ranks
    // it holds. That is enough to check the split into pages and their owners without repeating
    // the rows.
    std::string labels;
    for (const ShowPage &p : night.show.pages) {
        labels += page_label(night.show, p) + " (" + std::to_string(p.competition) + "):";
        // Picks out ranked rows and leaves out the "[x]" heading. It relies on ranks of one digit:
        // beside a rank of two digits the shorter ones are padded, so a row would start with a
        // space and be missed. Nine entries stay within that.
        for (const std::string &l : p.lines)
            if (l[0] == '[' && l[1] != 'x')
                labels += " " + l.substr(0, l.find(' '));
            else if (l == "Chip:")
                labels += " Chip:";
        labels += "\n";
    }
    // Counted down, a page ends before a tie it would split.
    EXPECT_EQ(labels, "Tracked music: a 1/2 (0): [1] [2] [3] [3] [5] [6]\n"
                      "Tracked music: a 2/2 (0): [7] [7] [9]\n"
                      "Chip music: b (1): Chip: [1] [2]\n");
    // A name is shown as written, its commas and brackets too.
    std::string named = NIGHT;
    // Changes the name on the results line and after 'of' on the page line together, since a page
    // whose name matches no results line is a mistake. The loop ends because the new name does not
    // contain the quoted text searched for.
    for (size_t at; (at = named.find("\"Tracked music\"")) != std::string::npos;)
        named.replace(at, 15, "\"Music, tracked (4ch)\"");
    const Read commas = read_in(scratch.path(), named);
    ASSERT_EQ(rendering(commas).find("error"), std::string::npos) << rendering(commas);
    EXPECT_EQ(page_label(commas.show, commas.show.pages[0]), "Music, tracked (4ch): a 1/2");

    const std::string good_a = "results \"Tracked music\" a.csv\n";
    const struct {
        const char *what;
        std::string show;
        const char *expected;
    } cases[] = {
        {"a nameless file among several",
         std::string(NIGHT).replace(NIGHT.find(good_a), good_a.size(), "results a.csv\n"),
         "t.show:6: error: the show names 2 results files: give each its competition's name"},
        {"one name twice",
         std::string(NIGHT).replace(NIGHT.find("Chip music b.csv"), 16, "\"Tracked music\" b.csv"),
         "t.show:7: error: a second results file for 'Tracked music' (the first is at line 6)"},
        {"one file twice", std::string(NIGHT).replace(NIGHT.find("music b.csv"), 11, "music a.csv"),
         "t.show:7: error: a.csv is already read at line 6"},
        {"a page that does not say whose",
         std::string(NIGHT).replace(NIGHT.find(" of Chip music"), 14, ""),
         "t.show:21: error: the show has 2 competitions: say whose results the page shows"},
        {"a competition misspelt",
         std::string(NIGHT).replace(NIGHT.find("of Chip music"), 13, "of Chip musik"),
         "t.show:21: error: no results line names the competition 'Chip musik' (did you mean "
         "'Chip music'?)"},
        {"whose results, on a page without them",
         NIGHT + "page c table rankings of Chip music\n+----+\n| 1 | a | b | 1.0 |\n+----+\n",
         "t.show:23: error: 'of' names whose results a page shows, and page 'c' shows none"},
        {"a countdown of the other competition's page",
         std::string(NIGHT).replace(NIGHT.find("show b\n"), 7, "show b, countdown\n") +
             "page c\n+----+\nhi\n+----+\n",
         ""},
        {"a countdown without time to cheer",
         std::string(NIGHT).replace(NIGHT.find("wait 12 s"), 9, "wait 9 s"),
         "t.show:9: error: wait at least 10 s after counting down page 'a'"},
        {"a countdown said twice",
         std::string(NIGHT).replace(NIGHT.find("show a, countdown"), 17,
                                    "show a, countdown, countdown"),
         "t.show:9: error: 'countdown' is given twice"},
        {"a countdown of a page of words",
         std::string(NIGHT).replace(NIGHT.find("    show b\n"), 11,
                                    "    show c, countdown\n    wait 12 s\n") +
             "page c\n+----+\nhi\n+----+\n",
         "t.show:11: error: page 'c' has no ranked entries to count down"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string got = errors_of(read_in(scratch.path(), c.show));
        // A case with an empty expected text is one that must bring no mistake at all. It needs
        // its own branch, because searching for an empty string succeeds in whatever text is
        // given, so the check above would pass even with mistakes.
        if (*c.expected)
            EXPECT_NE(got.find(c.expected), std::string::npos) << got;
        else
            EXPECT_EQ(got, "") << "a countdown of a page of the results is no mistake";
    }

    // A row's mistake names its own file and line; a file no page shows is
    // a warning at its results line.
    spill(scratch.path() + "/b.csv", "author;song;points\nx;X;4\ny;Y;lots\n");
    const Read bad = read_in(scratch.path(), NIGHT);
    std::string said;
    // Takes the warnings as well as the mistakes, so the check on a.csv below also fails if the
    // good file is merely warned about.
    for (const Note &n : bad.notes) said += format_note("t.show", n) + "\n";
    EXPECT_NE(said.find(scratch.path() + "/b.csv:3: error: "), std::string::npos) << said;
    EXPECT_EQ(said.find("a.csv:"), std::string::npos) << said;
    spill(scratch.path() + "/b.csv", NIGHT_B);
    // The same rows under another file name are accepted as a third competition: what the show may
    // not do is name one file twice.
    spill(scratch.path() + "/c.csv", NIGHT_B);
    const Read unseen = read_in(
        scratch.path(), std::string(NIGHT).insert(NIGHT.find("loop\n"), "results Demo c.csv\n"));
    said.clear();
    for (const Note &n : unseen.notes) said += format_note("t.show", n) + "\n";
    EXPECT_NE(said.find("t.show:8: warning: no page shows the results of 'Demo'"),
              std::string::npos)
        << said;
}

// The steps a countdown becomes, followed in time as written: each arrival's
// time and rank, and when each page's lines leave.
struct Arrival {
    // Milliseconds from the start of the loop, the unit in which the steps give their waits.
    int64_t at;
    int rank; // 0 for a line around the rows
    // The page's place in show.pages and the line's place within it. The two parts of a split page
    // have different numbers here, though they share a name.
    int page, line;
    // When the line goes away again, also counted from the start of the loop: its arrival plus the
    // value its step carries.
    int64_t leaves;
};
// Plays the loop against a clock without drawing anything. Waits and whole-page steps move the
// clock on; adding a line does not, so lines added between two waits get the same time. That is
// how tied entries can be recognised by their arrival alone.
std::vector<Arrival> arrivals_of(const Show &show) {
    std::vector<Arrival> out;
    int64_t now = 0;
    for (const ShowStep &s : show.loop) {
        if (s.step.action == STEP_WAIT) now += s.step.value;
        // A page shown in the ordinary way takes a fixed time for each of its lines. Leaving this
        // out would make arrivals after such a page seem too early.
        if (s.step.action == STEP_PAGE) now += PAGE_LINES * PAGE_LINE_WAIT_MS;
        // Only added lines that belong to a page are recorded; a negative page number marks the
        // others. The page and line numbers index ranks directly, so ranks must have an entry for
        // the lines around the rows too, 0 for those.
        if (s.step.action == STEP_ADD && s.page >= 0)
            out.push_back({now, show.pages[s.page].ranks[s.page_line], s.page, s.page_line,
                           now + s.step.value});
    }
    return out;
}

TEST(MakeShowResults, ACountdownBringsTheEntriesFromTheLastPlaceUpTiesTogether) {
    ScratchDir scratch("resultro-results-");
    ASSERT_TRUE(scratch.ok());
    spill(scratch.path() + "/a.csv", NIGHT_A);
    spill(scratch.path() + "/b.csv", NIGHT_B);
    const Read night = read_in(scratch.path(), NIGHT);
    ASSERT_EQ(rendering(night).find("error"), std::string::npos) << rendering(night);
    const std::vector<Arrival> got = arrivals_of(night.show);
    // Only page a is counted down, and it has two parts; page b is shown in the ordinary way and
    // adds no arrivals. Headings, borders and blank lines count here as well, so no line of the
    // two parts is missing or added twice.
    ASSERT_EQ(got.size(), 2u * PAGE_LINES) << "both pages, every line once";
    std::string order;
    // Lies before the earliest possible time, so the first ranked entry cannot be taken for a tie.
    int64_t last_at = -1;
    for (const Arrival &a : got) {
        if (a.rank == 0) continue;
        // '=' before a rank means it came at the same moment as the ranked entry before it, and a
        // space means a later one. Two entries of rank 7 added without a wait between them give "
        // 7=7"; if they were added apart, they would give " 7 7" and the test would fail.
        order += (a.at == last_at ? "=" : " ") + std::to_string(a.rank);
        last_at = a.at;
    }
    // The last page first; one arrival at a time, tied entries at once.
    EXPECT_EQ(order, " 9 7=7 6 5 3=3 2 1");
    // Compares neighbours in order of arrival. Pairs with equal rank are left out because they
    // come together, and pairs on different pages because the change of page is checked further
    // down.
    for (size_t i = 1; i < got.size(); i++) {
        const Arrival &a = got[i - 1], &b = got[i];
        if (a.rank > 0 && b.rank > 0 && a.page == b.page && a.rank != b.rank) {
            EXPECT_GE(b.at - a.at, 1000) << "each entry has its own moment";
        }
    }
    // A page leaves as a whole, top line first, and the next comes only then;
    // the winner is the last to arrive and stays up alone, until the waits
    // after the step end.
    for (const Arrival &a : got) {
        // Finds the top line of the same page, whose leaving time is the one the rest of the page
        // is measured from.
        const Arrival &top = *std::find_if(got.begin(), got.end(), [&](const Arrival &x) {
            return x.page == a.page && x.line == 0;
        });
        EXPECT_EQ(a.leaves, top.leaves + a.line * PAGE_LINE_WAIT_MS);
        // A line that came last on its page still has to be seen: its stay may be short, but not
        // zero or less.
        EXPECT_GT(a.leaves, a.at);
        if (a.page != got.front().page) {
            // The first arrival stands for the top line of the first page. Its leaving time plus
            // PAGE_LINES - 1 line waits is when that page's bottom line leaves, and no line of the
            // second page may come before then.
            EXPECT_GE(a.at,
                      got.front().leaves + PAGE_LINES * PAGE_LINE_WAIT_MS - PAGE_LINE_WAIT_MS);
        }
    }
    const Arrival &winner = got.back();
    EXPECT_EQ(winner.rank, 1);
    // 12000 is the 'wait 12 s' that follows the countdown in NIGHT, in milliseconds. Changing the
    // wait there means changing it here.
    const int64_t step_ends = winner.at + 12000;
    for (const Arrival &a : got)
        if (a.page == winner.page) {
            // The two checks hold the winner's page between bounds: it stays for at least 8 s
            // after rank 1 has come, and its last line is gone by the end of the 12 s, before the
            // next step needs the screen.
            EXPECT_GE(a.leaves - winner.at, 8000) << "long enough to cheer";
            EXPECT_LE(a.leaves, step_ends);
        }
}

// Gives a name as the pages write it, so names from the text can be searched for there. Where
// ascii_form returns false the name is used as written. Names cut to fit or given a short form are
// not covered, so the editions compared this way have to show their names in full.
std::string screen_form(const std::string &name) {
    std::string ascii, what;
    bool changed;
    return ascii_form(name, &ascii, &changed, &what) ? ascii : name;
}

// The part of the night's text that is one competition's: from its name's
// underlined heading to the next competition's, or the whole text for a
// show with one unnamed results file or typed rows.
std::string competition_part(const std::string &text, const Show &show, size_t k) {
    if (show.competitions.size() <= 1 &&
        (show.competitions.empty() || show.competitions[0].name.empty()))
        return text;
    // Asks for the name alone on its line with dashes below it, so the name inside another line is
    // not taken for its heading. The dashes are counted in bytes, which fits names written in
    // plain ASCII.
    auto heading = [&](size_t i) {
        const std::string &name = show.competitions[i].name;
        return text.find("\n" + name + "\n" + std::string(name.size(), '-') + "\n");
    };
    const size_t from = heading(k);
    // The last competition's part runs to the end of the text, with whatever follows its entries.
    const size_t to = k + 1 < show.competitions.size() ? heading(k + 1) : text.size();
    // A check that goes on rather than an ASSERT, which Google Test allows only in functions
    // returning void. The next line then returns an empty part, since substr would throw on a
    // place that was not found.
    EXPECT_NE(from, std::string::npos) << show.competitions[k].name;
    return from == std::string::npos ? std::string() : text.substr(from, to - from);
}

// Every entry of each competition's part of the results text stands on one
// of that competition's pages with the same rank, points, author and song,
// and those pages hold no other.
void expect_text_agrees_with_pages(const Show &show) {
    // Goes through the text line by line and looks each entry up on the pages, then compares the
    // number of ranked rows. The first finds entries that differ; the count finds rows the pages
    // have and the text lacks, as well as ranked lines whose form was not recognised.
    const std::string text = results_text(show);
    // A show with typed rows has no competitions but still has a text and pages, so it gets one
    // round. In that round the pages are taken without asking for their competition.
    const size_t competitions = std::max<size_t>(1, show.competitions.size());
    for (size_t k = 0; k < competitions; k++) {
        SCOPED_TRACE("competition " + std::to_string(k));
        std::vector<std::string> lines;
        for (const ShowPage &p : show.pages)
            if (show.competitions.empty() || p.competition == static_cast<int>(k))
                lines.insert(lines.end(), p.lines.begin(), p.lines.end());
        // True if one page line holds the parts in the order given, each after the end of the one
        // before. {"[2]", "a", "Song A", "8.5"} is found in "[2] a        Song A
        // 8.5", but not when the points stand on another row. An empty part matches wherever the
        // search stands, so an adjustment without a reason needs no special case.
        auto on_a_page = [&](const std::vector<std::string> &parts) {
            for (const std::string &l : lines) {
                size_t at = 0;
                bool all = true;
                for (const std::string &part : parts) {
                    at = l.find(part, at);
                    if (at == std::string::npos) {
                        all = false;
                        break;
                    }
                    at += part.size();
                }
                if (all) return true;
            }
            return false;
        };
        // Rank, song, author and points, with an optional '=' for a shared rank: "  =3. Nine
        // Lanterns by Renée  8.0" gives 3, "Nine Lanterns", "Renée" and 8.0. The first name takes
        // as much as it can, so a song that itself holds " by " is split at the last one.
        const std::regex ranked(R"(^ +=?(\d+)\. (.+) by (.+)  (\d+\.\d)$)");
        // The author takes as little as it can, so a reason after ": " is left out of the name.
        // The last group holds the votes or the points, whichever the line gives.
        const std::regex disqualified(R"(^  (.+) by (.+?)(: .*)? \((votes|points) ([0-9., ]+)\)$)");
        // Sign and amount, then the names up to the first ": ", then the reason if there is one.
        // Without a reason the fourth group is empty.
        const std::regex adjusted(R"(^  ([+-]\d+\.\d) (.+?)(: (.*))?$)");
        std::istringstream in(competition_part(text, show, k));
        std::string line, section;
        int ranked_lines = 0;
        while (std::getline(in, line)) {
            std::smatch m;
            // The heading last seen decides how the lines below it are read. While it is empty the
            // text is still in the ranking, which comes first, so a line further down that happens
            // to look like a ranked one is not counted.
            if (line.rfind("Disqualified", 0) == 0 || line.rfind("Bonus", 0) == 0) section = line;
            if (section.empty() && std::regex_match(line, m, ranked)) {
                ranked_lines++;
                // The text puts the song before the author and the page the author before the
                // song, so groups 3 and 2 are swapped here to keep the order that on_a_page asks
                // for.
                EXPECT_TRUE(on_a_page(
                    {"[" + m[1].str() + "]", screen_form(m[3]), screen_form(m[2]), m[4].str()}))
                    << line;
            } else if (section.rfind("Disqualified", 0) == 0 &&
                       std::regex_match(line, m, disqualified)) {
                // The text writes votes as "0, 3" and the page as "(0,3)", so the spaces after the
                // commas are taken out before the search.
                std::string votes = m[5];
                for (size_t i; (i = votes.find(", ")) != std::string::npos;)
                    votes.replace(i, 2, ",");
                EXPECT_TRUE(on_a_page(
                    {screen_form(m[2]), "'" + screen_form(m[1]) + "'", "(" + votes + ")"}))
                    << line;
            } else if (section.rfind("Bonus", 0) == 0 && std::regex_match(line, m, adjusted)) {
                EXPECT_TRUE(on_a_page({m[1].str(), screen_form(m[2]), screen_form(m[4])})) << line;
            }
        }
        int ranked_rows = 0;
        // Allows spaces before the bracket, as ranks of one digit are padded beside ranks of two.
        // The "[x]" heading has no digit and is not counted.
        const std::regex row(R"(^ *\[\d+\] .*)");
        for (const std::string &l : lines) ranked_rows += std::regex_match(l, row);
        EXPECT_EQ(ranked_lines, ranked_rows) << text;
        // Without this, a text and pages that both hold no ranking would agree at 0 and pass.
        EXPECT_GT(ranked_rows, 0);
    }
}

// Checks the text against the pages for typed rows, for one CSV and for several competitions, then
// looks at what only the text has: names with their accents, the party's header and the line of
// checksums.
TEST(MakeShowResults, TheResultsTextSaysWhatThePagesShow) {
    const std::string src = RESULTRO_SOURCE_DIR;
    const std::string shipped = slurp(src + "/show/quorvanta25.show");
    const struct {
        const char *what;
        std::string dir, text;
    } editions[] = {
        {"the shipped edition, typed rows", src + "/show", shipped},
        {"the shipped edition, from its CSV", src + "/tests/results", as_results_show(shipped)},
        {"the test edition, three competitions", src + "/tests/another_edition",
         slurp(src + "/tests/another_edition/another.show")},
    };
    for (const auto &e : editions) {
        SCOPED_TRACE(e.what);
        const Read r = read_in(e.dir, e.text);
        for (const Note &n : r.notes) ASSERT_FALSE(n.error) << format_note("t.show", n);
        expect_text_agrees_with_pages(r.show);
    }
    // Names as written, in UTF-8, where the screen shows their plain forms;
    // the party's header, and the build's checksums last.
    const Read jam =
        read_in(src + "/tests/another_edition", slurp(src + "/tests/another_edition/another.show"));
    const std::string text = results_text(jam.show);
    EXPECT_NE(text.find("  =3. Nine Lanterns by Ren\xC3\xA9"
                        "e  8.0\n"),
              std::string::npos)
        << text;
    // A search from place 0 only that must give 0 asks whether the text starts this way. The ten
    // '=' match the ten characters of "Tiny Jam 1".
    EXPECT_EQ(text.rfind("Tiny Jam 1\n==========\n\xC3\x98rebro, the old mill, 2026-12-28\n", 0),
              0u)
        << text;
    // The first eight digits of the CSV's checksum are written out here, so a change to a single
    // byte of tinyjam1.csv, even a line ending, fails this check until they are renewed.
    EXPECT_NE(text.find("\n\nBuild: Tiny Jam 1 Results; tinyjam1.csv sha256 2fda9532"),
              std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    // Underlined to the columns a name takes: wide letters two, accents none.
    Show tokyo = jam.show;
    // Columns and bytes differ here: the two wide letters take 4, " Jam Mi" takes 7, the accent
    // that joins the letter before it 0 and "sha" 3, which makes 14 signs of underline. The name
    // has 18 bytes, so counting bytes would draw it too long.
    tokyo.party = "\xE6\x9D\xB1\xE4\xBA\xAC Jam Mi\xCC\x81sha"; // 東京 Jam Mi´sha
    EXPECT_EQ(results_text(tokyo).rfind(tokyo.party + "\n==============\n", 0), 0u)
        << results_text(tokyo);
}

// The fields of one CSV line, quotes undone: only what the exports below
// need, written apart from the reader so that it checks it.
std::vector<std::string> plain_fields(const std::string &line, char sep) {
    // Starts with one empty field, since a line has one field more than it has separators; a
    // separator at the end thus gives an empty last field.
    std::vector<std::string> out(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); i++) {
        const char c = line[i];
        // Inside quotes, two quotes stand for one, and ++i steps over the second so that it does
        // not end the quoting. Other quotes only switch the quoting on or off: "Say ""Hi""" in
        // quotes comes out as Say "Hi". Line breaks inside quotes are not handled, because the
        // caller has already split the text into lines.
        if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"')
            out.back() += line[++i];
        else if (c == '"')
            quoted = !quoted;
        else if (c == sep && !quoted)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// Every author and song of an export, as its bytes stand in the file.
std::vector<std::string> exported_names(std::string csv) {
    // Left in place, the mark would become part of the first header name, which would then no
    // longer equal "author", and that column would be passed over.
    if (csv.compare(0, 3, "\xEF\xBB\xBF") == 0) csv.erase(0, 3);
    std::vector<std::string> lines, names;
    std::istringstream in(csv);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    // One semicolon in the header decides for the whole file. The file must have a header line, as
    // lines[0] is read without asking.
    const char sep = lines[0].find(';') != std::string::npos ? ';' : ',';
    const std::vector<std::string> head = plain_fields(lines[0], sep);
    for (size_t k = 1; k < lines.size(); k++) {
        const std::vector<std::string> f = plain_fields(lines[k], sep);
        // Stops at the shorter of the header and the row, so a row with missing fields at its end
        // is read as far as it goes. Header names are compared whole, which leaves out columns
        // such as "author on screen".
        for (size_t c = 0; c < head.size() && c < f.size(); c++)
            if ((head[c] == "author" || head[c] == "Author" || head[c] == "song" ||
                 head[c] == "Song") &&
                !f[c].empty())
                names.push_back(f[c]);
    }
    return names;
}

// Exports as voting systems and spreadsheets write them build as they are.
// Beside each, NAME.expected holds what the build says and shows (its notes,
// its pages) and the results text; RESULTRO_WRITE_EXPECTED=1 writes them anew.
TEST(MakeShowResults, RealExportsBuildAsTheyAre) {
    // Three checks for each export: the pages can be drawn, the text keeps the names, and the
    // whole output equals the stored one. The first two hold whatever the .expected file says, so
    // a stored file written from a faulty build does not hide those faults.
    const std::string dir = std::string(RESULTRO_SOURCE_DIR) + "/tests/results";
    const char *const exports[] = {
        "forty-voters", // 17 entries, 40 voters, empty votes, two disqualified, long names
        "scripts",      // Cyrillic, Greek, symbols, letters with no plain form
        "shared-bonus", // a name holding '&' or ',' that shares a bonus
        "duplicate",    // the same row twice
        "spreadsheet",  // byte order mark, semicolons, decimal commas, CR LF
    };
    // Only whether the variable is set counts, not its value: setting it to 0 also writes the
    // files.
    const bool write = std::getenv("RESULTRO_WRITE_EXPECTED") != nullptr;
    for (const char *name : exports) {
        SCOPED_TRACE(name);
        const std::string csv = "exports/" + std::string(name) + ".csv";
        std::string show = SHOW;
        // The first "votes.csv" in SHOW is the one on the results line; its nine characters give
        // way to a path below dir.
        show.replace(show.find("votes.csv"), 9, csv);
        Read r = read_in(dir, show);
        for (Note &n : r.notes) {
            EXPECT_FALSE(n.error) << format_note("t.show", n);
            // The path of the source tree differs between machines, so it is taken out before the
            // notes go into the comparison or into a stored file.
            if (n.file == dir + "/" + csv) n.file = csv;
        }
        for (const ShowPage &p : r.show.pages)
            for (const std::string &l : p.lines) {
                // size() counts bytes, which equals columns here because the next check allows
                // only spaces and characters the font can draw.
                EXPECT_LE(l.size(), 40u) << l;
                // Read as unsigned, because a plain char may be negative for bytes from 0x80 up.
                for (unsigned char c : l) EXPECT_TRUE(c == ' ' || show_char_drawable(c)) << l;
            }
        // The text keeps every name as exported, whatever the screen shows.
        const std::string text = results_text(r.show);
        const std::vector<std::string> names = exported_names(slurp(dir + "/" + csv));
        // Makes sure that exported_names found its columns. With an unknown header it would return
        // nothing, and the loop below would pass without checking a name.
        EXPECT_GT(names.size(), 4u);
        for (const std::string &n : names) EXPECT_NE(text.find(n), std::string::npos) << n;

        // The dashes part the notes and pages from the results text, so one stored file covers
        // both and a difference shows which half it is in.
        const std::string got = rendering(r) + "----\n" + text;
        const std::string expected_path = dir + "/exports/" + name + ".expected";
        // When writing, the comparison below reads back what was just stored and so says nothing
        // about the build. The checks above still count in that run; the new file itself has to be
        // read through before it is kept.
        if (write) spill(expected_path, got);
        EXPECT_EQ(got, slurp(expected_path));
    }
}

} // namespace
