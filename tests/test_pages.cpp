// What any edition's tables must satisfy: every page line fits its field
// and the screen and draws, every step names a page that exists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/script.h"
#include "app/words.h"
#include "text/texts.h"

namespace {

bool drawable_or_space(char c) {
    return c >= 32 && c <= 126;
}

TEST(Pages, EveryFieldHoldsOneShortDrawableZeroPaddedLine) {
    ASSERT_GE(page_count, 1);
    for (int p = 0; p < page_count; p++) {
        for (int l = 0; l < PAGE_LINES; l++) {
            SCOPED_TRACE(std::to_string(p) + "/" + std::to_string(l));
            const char *field = text_pages + (p * PAGE_LINES + l) * PAGE_LINE_SIZE;
            const size_t len = strnlen(field, PAGE_LINE_SIZE);
            ASSERT_GE(len, 1u) << "a blank line is a single space";
            // 40 letters at scale 0.5 advance 8 pixels each: the screen's width.
            ASSERT_LE(len, 40u);
            for (size_t i = len; i < PAGE_LINE_SIZE; i++) EXPECT_EQ(field[i], 0);
            for (size_t i = 0; i < len; i++) EXPECT_TRUE(drawable_or_space(field[i])) << field;
        }
    }
}

TEST(Pages, StepsNameExistingPagesAndDrawableTexts) {
    const ScriptStep *tables[] = {credit_steps, loop_steps};
    const int counts[] = {credit_step_count, loop_step_count};
    for (int t = 0; t < 2; t++) {
        for (int i = 0; i < counts[t]; i++) {
            SCOPED_TRACE(std::to_string(t) + "/" + std::to_string(i));
            const ScriptStep &s = tables[t][i];
            if (s.action == STEP_PAGE) {
                EXPECT_GE(s.value, 0);
                EXPECT_LT(s.value, page_count);
            }
            if (s.action == STEP_ADD || s.action == STEP_ADD_HEADING) {
                ASSERT_NE(s.look.text, nullptr);
                ASSERT_GT(std::strlen(s.look.text), 0u);
                for (const char *c = s.look.text; *c; c++)
                    EXPECT_TRUE(drawable_or_space(*c)) << s.look.text;
            }
            if (s.action == STEP_BACKGROUND) {
                EXPECT_GE(s.value, 0);
                EXPECT_LT(s.value, 3);
            }
            if (s.action == STEP_ALL_LEAVE || s.action == STEP_PAGE || s.action == STEP_ADD) {
                // One of the show file's entries, however many there are.
                const int mode = s.action == STEP_ALL_LEAVE ? s.value : s.look.mode;
                bool known = false;
                for (const ShowWord &w : entry_words) known = known || w.value == mode;
                EXPECT_TRUE(known) << "entry " << mode;
            }
        }
    }
    EXPECT_GT(std::strlen(show_title), 0u);
}

} // namespace
