// The pages of this edition: every line's field, the fixed lines, and the
// column layouts of the lines that hold names, titles and addresses.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "app/script.h"

namespace {

const char *line_at(int page, int line) {
    return text_pages + (page * PAGE_LINES + line) * PAGE_LINE_SIZE;
}
std::string text_of(int page, int line) {
    return line_at(page, line);
}

// A left-aligned column: starts with a non-space, and a short entry is
// padded with spaces to the full width.
void expect_left_column(const std::string &line, size_t start, size_t width) {
    SCOPED_TRACE("column at " + std::to_string(start));
    ASSERT_LE(start + width, line.size());
    std::string col = line.substr(start, width);
    EXPECT_NE(col[0], ' ') << line;
    size_t end = col.find_last_not_of(' ');
    EXPECT_NE(end, std::string::npos);
}

bool is_digit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// An address under a reserved example domain.
bool example_domain(const std::string &host) {
    for (const char *domain : {"example.org", "example.net", "example.com"}) {
        std::string d = domain;
        if (host == d) return true;
        if (host.size() > d.size() && host.compare(host.size() - d.size(), d.size(), d) == 0 &&
            host[host.size() - d.size() - 1] == '.')
            return true;
    }
    return false;
}

TEST(Pages, EveryFieldHoldsOneShortZeroPaddedLine) {
    static_assert(sizeof text_pages == 8 * 7 * 41, "eight pages of seven 41-byte fields");
    for (int p = 0; p < PAGE_COUNT; p++) {
        for (int l = 0; l < PAGE_LINES; l++) {
            SCOPED_TRACE(std::to_string(p) + "/" + std::to_string(l));
            const char *field = line_at(p, l);
            size_t len = strnlen(field, PAGE_LINE_SIZE);
            ASSERT_GE(len, 1u) << "a blank line is a single space";
            ASSERT_LE(len, 40u);
            for (size_t i = len; i < PAGE_LINE_SIZE; i++) EXPECT_EQ(field[i], 0);
            for (size_t i = 0; i < len; i++) {
                EXPECT_GE(field[i], 32);
                EXPECT_LE(field[i], 126);
            }
            // Only a blank line may start with a space.
            if (len > 1) {
                EXPECT_NE(field[0], ' ');
            }
        }
    }
}

TEST(Pages, FixedLinesAsTheyStand) {
    struct Line {
        int page, line;
        const char *text;
    } lines[] = {
        {0, 0, "Welcome to the presentation of the 25th"},
        {0, 1, "Quorvanta edition results! Yea,this is a"},
        {0, 2, "Swift-Chat-Tune-Contest made in"},
        {0, 3, "Italy. To know more, just visit:"},
        {0, 5, " "},
        {0, 6, "now let's see the rankings..."},
        {1, 0, "[x] Author   Songname             Pts"},
        {1, 1, " "},
        {2, 0, "Disqualified People:"},
        {2, 1, " "},
        {2, 4, " "},
        {2, 5, "they forgot to fill the votesheet!"},
        {2, 6, "subscribe quorvanta mail.list next time"},
        {3, 0, "Already counted in the average score:"},
        {3, 1, " "},
        {4, 0, "nothing more to say!"},
        {4, 1, "The next edition of Quorvanta will"},
        {4, 2, "start after the summer holidays,"},
        {4, 3, "let's say, in the mid of September,"},
        {4, 4, "so... STAY TUNED :)"},
        {4, 5, " "},
        {4, 6, "...and now the greetings!"},
        {5, 6, "... and anyone i forgot.."},
        {6, 1, " "},
        {6, 5, " "},
        {6, 6, "all the TinyPTC & MikMod guys"},
        {7, 0, " "},
        {7, 4, " "},
        {7, 5, "The end. Thanx for watching."},
        {7, 6, "ESCape! This stuff is about to loop..."},
    };
    for (const Line &l : lines) EXPECT_EQ(text_of(l.page, l.line), l.text);
}

TEST(Pages, RankingsStandUnderTheirHeader) {
    const std::string header = text_of(1, 0);
    ASSERT_EQ(header.size(), 37u);
    EXPECT_EQ(header.find("Author"), 4u);
    EXPECT_EQ(header.find("Songname"), 13u);
    EXPECT_EQ(header.find("Pts"), 34u);
    for (int rank = 1; rank <= 5; rank++) {
        SCOPED_TRACE(rank);
        const std::string line = text_of(1, rank + 1);
        ASSERT_EQ(line.size(), 37u);
        EXPECT_EQ(line.substr(0, 4), "[" + std::to_string(rank) + "] ");
        expect_left_column(line, 4, 9);   // author
        expect_left_column(line, 13, 21); // song title
        EXPECT_EQ(line[12], ' ') << "author runs into the title: " << line;
        EXPECT_EQ(line[33], ' ') << "title runs into the points: " << line;
        // Points: one decimal in the last three columns.
        EXPECT_TRUE(is_digit(line[34]) && line[35] == '.' && is_digit(line[36])) << line;
    }
}

TEST(Pages, DisqualificationColumns) {
    for (int l : {2, 3}) {
        SCOPED_TRACE(l);
        const std::string line = text_of(2, l);
        ASSERT_EQ(line.size(), 37u);
        expect_left_column(line, 0, 12);
        EXPECT_EQ(line[11], ' ');
        // The title in single quotes, left-aligned in 20 columns.
        std::string title = line.substr(12, 20);
        title = title.substr(0, title.find_last_not_of(' ') + 1);
        ASSERT_GE(title.size(), 3u);
        EXPECT_EQ(title.front(), '\'');
        EXPECT_EQ(title.back(), '\'');
        EXPECT_EQ(title.find('\'', 1), title.size() - 1);
        // Two one-digit numbers in the last five columns.
        std::string votes = line.substr(32);
        EXPECT_TRUE(votes[0] == '(' && is_digit(votes[1]) && votes[2] == ',' &&
                    is_digit(votes[3]) && votes[4] == ')')
            << votes;
    }
}

TEST(Pages, BonusAndMalusColumns) {
    for (int l = 2; l <= 6; l++) {
        SCOPED_TRACE(l);
        const std::string line = text_of(3, l);
        ASSERT_EQ(line.size(), 37u);
        EXPECT_TRUE((line[0] == '+' || line[0] == '-') && is_digit(line[1]) && line[2] == '.' &&
                    is_digit(line[3]))
            << line;
        EXPECT_EQ(line[4], ' ');
        expect_left_column(line, 5, 16);  // authors
        expect_left_column(line, 21, 16); // reason
        EXPECT_EQ(line[20], ' ');
    }
}

TEST(Pages, GreetingsAreNamesBetweenSingleSpaces) {
    for (int l = 0; l < 6; l++) {
        SCOPED_TRACE(l);
        const std::string line = text_of(5, l);
        EXPECT_LE(line.size(), 40u);
        EXPECT_NE(line.front(), ' ');
        EXPECT_NE(line.back(), ' ');
        EXPECT_EQ(line.find("  "), std::string::npos) << line;
    }
}

TEST(Pages, ThanksHeadingAndLines) {
    const std::string heading = text_of(6, 0);
    const std::string prefix = "Very Special Thanks from ";
    ASSERT_GT(heading.size(), prefix.size() + 1);
    EXPECT_EQ(heading.compare(0, prefix.size(), prefix), 0);
    EXPECT_EQ(heading.back(), ':');
    std::string handle = heading.substr(prefix.size(), heading.size() - prefix.size() - 1);
    EXPECT_EQ(handle.find(' '), std::string::npos) << handle;
    for (int l = 2; l <= 4; l++) {
        SCOPED_TRACE(l);
        const std::string line = text_of(6, l);
        ASSERT_EQ(line.size(), 35u);
        // name/group on the left, the reason in parentheses flush right.
        size_t open = line.rfind('(');
        ASSERT_NE(open, std::string::npos);
        EXPECT_EQ(line.back(), ')');
        EXPECT_EQ(line[open - 1], ' ');
        std::string who = line.substr(0, line.find_last_not_of(' ', open - 1) + 1);
        size_t slash = who.find('/');
        ASSERT_NE(slash, std::string::npos) << who;
        EXPECT_GT(slash, 0u);
        EXPECT_LT(slash + 1, who.size());
    }
}

TEST(Pages, ContactsAndTheWebAddressUseExampleDomains) {
    for (int l = 1; l <= 3; l++) {
        SCOPED_TRACE(l);
        const std::string line = text_of(7, l);
        ASSERT_EQ(line.size(), 28u);
        expect_left_column(line, 0, 6);
        EXPECT_EQ(line[6], '(');
        size_t close = line.find(')');
        ASSERT_NE(close, std::string::npos);
        EXPECT_EQ(line.find_last_not_of(' '), close) << "padded with spaces to 28";
        std::string mail = line.substr(7, close - 7);
        size_t at = mail.find('@');
        ASSERT_NE(at, std::string::npos);
        EXPECT_GT(at, 0u);
        EXPECT_TRUE(example_domain(mail.substr(at + 1))) << mail;
    }
    const std::string web = text_of(0, 4);
    ASSERT_EQ(web.size(), 27u);
    const std::string scheme = "http://";
    ASSERT_EQ(web.compare(0, scheme.size(), scheme), 0) << web;
    std::string host = web.substr(scheme.size());
    host = host.substr(0, host.find('/'));
    EXPECT_TRUE(example_domain(host)) << web;
    // Nowhere else does an address point outside the example domains.
    for (int p = 0; p < PAGE_COUNT; p++)
        for (int l = 0; l < PAGE_LINES; l++) {
            std::string line = text_of(p, l);
            if (line.find('@') == std::string::npos && line.find("http") == std::string::npos)
                continue;
            EXPECT_TRUE(line.find("example.") != std::string::npos) << line;
        }
}

} // namespace
