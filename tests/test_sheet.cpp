// The proof sheet's frames, for whatever edition is built: run the script
// on the capture's virtual clock and look at the table at each frame the
// sheet picks. A page's cell must hold all seven of its lines fully
// entered; a scene's cell must hold texts none of which is still entering
// or already leaving.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/display.h"
#include "app/frame.h"
#include "app/script.h"
#include "app/timeline.h"
#include "background/background.h"
#include "background/tables.h"
#include "base/clock.h"
#include "base/data.h"
#include "base/screen.h"
#include "sheet.h"
#include "text/font.h"
#include "text/texts.h"
#include "virtual_screen.h"

namespace {

constexpr int FPS = 60;
int64_t last_wanted = 0;
std::vector<int64_t> wanted;
struct Seen {
    int64_t frame;
    int alive;
    int steady;       // neither entering nor leaving
    int page_lines;   // lines of text_pages among them
    const char *page; // the first line's page start, or null
    int pages_steady; // page lines fully entered and not leaving
};
std::vector<Seen> seen;

struct Done {};

bool steady(const TextObject &o) {
    const bool entering = o.mode != MODE_NONE && o.fade_in_end_ms > now_ms;
    const bool leaving = o.expire_ms != 0 && o.expire_ms - FADE_MS < now_ms;
    return !entering && !leaving;
}

int watching_present(const uint32_t *pixels) {
    const int64_t presents = virtual_screen::presents;
    sheet_take(pixels, presents);
    for (int64_t w : wanted) {
        if (w != presents) continue;
        Seen s{presents, text_count, 0, 0, nullptr, 0};
        const size_t page_bytes = static_cast<size_t>(PAGE_LINES) * PAGE_LINE_SIZE;
        for (int p = 0; p < text_count; p++) {
            const TextObject &o = text_objects[p];
            s.steady += steady(o);
            const ptrdiff_t at = o.text - text_pages;
            if (at < 0 || at >= static_cast<ptrdiff_t>(page_count * page_bytes)) continue;
            s.page_lines++;
            s.pages_steady += steady(o);
            if (!s.page) s.page = text_pages + (at / page_bytes) * page_bytes;
        }
        seen.push_back(s);
    }
    if (presents == last_wanted) throw Done{};
    return 1;
}
TEST(Sheet, EveryCellIsItsSceneOrPageFullyShown) {
    ASSERT_TRUE(virtual_screen::start(RESULTRO_SOURCE_DIR "/data", FPS, watching_present));

    const int64_t end = sheet_prepare(FPS);
    ASSERT_GT(end, 0);
    for (int i = 0; i < sheet_cells(); i++) wanted.push_back(sheet_frame(i));
    last_wanted = end - 1;
    // Pages shown in order: a cell per show step, or per page whose seven
    // lines a countdown brought one by one, after one scene per list.
    std::vector<const char *> pages;
    const ScriptStep *lists[] = {credit_steps, loop_steps};
    const int counts[] = {credit_step_count, loop_step_count};
    const ptrdiff_t page_bytes = PAGE_LINES * PAGE_LINE_SIZE;
    std::vector<int> lines_in(static_cast<size_t>(page_count), 0);
    for (int l = 0; l < 2; l++)
        for (int i = 0; i < counts[l]; i++) {
            const ScriptStep &step = lists[l][i];
            if (step.action == STEP_PAGE) pages.push_back(text_pages + step.value * page_bytes);
            const ptrdiff_t at = step.action == STEP_ADD ? step.look.text - text_pages : -1;
            if (at >= 0 && at < page_count * page_bytes &&
                ++lines_in[static_cast<size_t>(at / page_bytes)] % PAGE_LINES == 0)
                pages.push_back(text_pages + at / page_bytes * page_bytes);
        }
    // And a scene for the loop, and one for the credits if they take time.
    EXPECT_GE(sheet_cells(), static_cast<int>(pages.size()) + 1);
    EXPECT_LE(sheet_cells(), static_cast<int>(pages.size()) + 2);

    EXPECT_THROW(
        {
            run_credits();
            for (;;) run_loop_pass();
        },
        Done);
    ASSERT_EQ(seen.size(), wanted.size());
    size_t next_page = 0;
    for (const Seen &s : seen) {
        SCOPED_TRACE("frame " + std::to_string(s.frame));
        EXPECT_GT(s.alive, 0) << "an empty cell";
        if (s.page_lines == PAGE_LINES && s.pages_steady == PAGE_LINES) {
            ASSERT_LT(next_page, pages.size());
            EXPECT_EQ(s.page, pages[next_page]) << "pages in the order they are shown";
            next_page++;
        } else {
            // A scene: everything on screen has arrived and none is going.
            EXPECT_EQ(s.steady, s.alive);
        }
    }
    EXPECT_EQ(next_page, pages.size()) << "every page shown has its cell";

    ToolError error;
    const std::string path = testing::TempDir() + "sheet_test.png";
    ASSERT_EQ(sheet_write(path.c_str(), &error), 1) << error.text;
    FILE *f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char head[24];
    ASSERT_EQ(fread(head, 1, sizeof head, f), sizeof head);
    fclose(f);
    remove(path.c_str());
    int width, height;
    sheet_size(&width, &height);
    EXPECT_EQ(memcmp(head, "\x89PNG\r\n\x1a\n", 8), 0);
    EXPECT_EQ(head[16] << 24 | head[17] << 16 | head[18] << 8 | head[19], width);
    EXPECT_EQ(head[20] << 24 | head[21] << 16 | head[22] << 8 | head[23], height);

    virtual_screen::stop();
}

} // namespace
