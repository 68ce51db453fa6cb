// The contrast measure: the ratio the letters' strongest pixels reach over
// the background drawn without them, and the run over the shipped show.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/script.h"
#include "app/startup.h"
#include "app/words.h"
#include "background/background.h"
#include "base/clock.h"
#include "base/data.h"
#include "base/screen.h"
#include "text/texts.h"
#include "contrast.h"
#include "own_data.h"

namespace {

// WCAG's own reference points.
TEST(Contrast, LuminanceAndRatiosAtTheKnownPoints) {
    EXPECT_DOUBLE_EQ(relative_luminance(0x000000), 0.0);
    EXPECT_NEAR(relative_luminance(0xFFFFFF), 1.0, 1e-12);
    EXPECT_NEAR(relative_luminance(0x808080), 0.2158605, 1e-6);
    EXPECT_NEAR(relative_luminance(0xFF0000), 0.2126, 1e-12);
    EXPECT_NEAR(relative_luminance(0x00FF00), 0.7152, 1e-12);

    const struct {
        const char *what;
        uint32_t under, over;
        double ratio;
    } cases[] = {
        {"white on black", 0x000000, 0xFFFFFF, 21.0},
        {"grey on black", 0x000000, 0x808080, (0.2158605 + 0.05) / 0.05},
        {"white on grey", 0x808080, 0xFFFFFF, 1.05 / (0.2158605 + 0.05)},
    };
    for (const auto &c : cases) {
        std::vector<uint32_t> under(100, c.under), over = under;
        for (int i = 0; i < 100; i += 3) over[i] = c.over;
        EXPECT_NEAR(text_contrast(over.data(), under.data(), 100), c.ratio, 1e-4) << c.what;
    }
}

// Only changed pixels count, and of them the brightest 30 %, each against
// the background under it: soft glyph edges do not drag the figure down,
// and the background elsewhere does not count.
TEST(Contrast, TheStrongestThirtyPercentOfTheChangedPixels) {
    std::vector<uint32_t> under(1000, 0x000000), over = under;
    EXPECT_EQ(text_contrast(over.data(), under.data(), 1000), 0.0) << "nothing changed";
    // 10 changed pixels of rising brightness: the strongest three count.
    uint32_t grey[10];
    for (int i = 0; i < 10; i++) {
        const uint32_t v = 20u * (i + 1);
        grey[i] = v << 16 | v << 8 | v;
        over[100 * i + 7] = grey[i];
    }
    const double top =
        (relative_luminance(grey[7]) + relative_luminance(grey[8]) + relative_luminance(grey[9])) /
        3;
    EXPECT_NEAR(text_contrast(over.data(), under.data(), 1000), (top + 0.05) / 0.05, 1e-4);
    // A bright background elsewhere changes nothing; under the letters it does.
    for (int i = 0; i < 1000; i += 100) under[i] = over[i] = 0xFFFFFF;
    EXPECT_NEAR(text_contrast(over.data(), under.data(), 1000), (top + 0.05) / 0.05, 1e-4);
    const uint32_t dim = 0x101010;
    for (int i = 0; i < 10; i++) under[100 * i + 7] = dim;
    EXPECT_NEAR(text_contrast(over.data(), under.data(), 1000),
                (top + 0.05) / (relative_luminance(dim) + 0.05), 1e-4);
}

// The measure draws letters on black and adds them to any background: that
// must be the frame the show draws, letters added with saturation.
TEST(Contrast, LettersOnBlackAddedToTheBackgroundAreTheFrame) {
    data_use_root(RESULTRO_SOURCE_DIR "/data");
    ASSERT_EQ(startup(), 1);
    data_use_root(nullptr);
    set_all_text_mode(MODE_NONE);
    now_ms = 20000;
    select_background(0);
    for (int i = 0; i < 300; i++) morph_step(bg_texture, morph_target);
    add_text({"Readable? 9.1 (0,3) +0.5", TEXT_WAVE, MODE_NONE, 160, 120, 0.5f, ALIGN_CENTRE,
              YELLOW, GREEN},
             0);
    add_text({"bonus/malus", TEXT_ROCK, MODE_NONE, 16, 80, 0.8f, ALIGN_LEFT, BLUE, GREEN}, 0);
    add_text({"WHITE", 0, MODE_NONE, 200, 60, 1.5f, ALIGN_CENTRE, WHITE, WHITE}, 0);
    draw_pattern(now_ms);
    std::vector<uint32_t> under(frame_buffer, frame_buffer + SCREEN_WIDTH * SCREEN_HEIGHT);
    update_texts();
    std::vector<uint32_t> frame(frame_buffer, frame_buffer + SCREEN_WIDTH * SCREEN_HEIGHT);
    memset(frame_buffer, 0, SCREEN_WIDTH * SCREEN_HEIGHT * 4);
    update_texts();
    int lit = 0, wrong = 0;
    for (size_t i = 0; i < frame.size(); i++) {
        uint32_t sum = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const uint32_t c = (under[i] >> shift & 0xFF) + (frame_buffer[i] >> shift & 0xFF);
            sum |= (c > 255 ? 255 : c) << shift;
        }
        lit += frame_buffer[i] != 0;
        wrong += sum != frame[i];
    }
    set_all_text_mode(MODE_NONE);
    shutdown();
    EXPECT_GT(lit, 1000);
    EXPECT_EQ(wrong, 0) << "of " << lit << " lit pixels";
}

bool our_pictures() {
    const auto own = own_data_files();
    for (int i = 0; i < 3; i++)
        if (!own.count(data_file_names[i])) return false;
    return true;
}

// The shipped show over our own pictures is readable on every page and
// heading whose colours allow it; for any other edition every page still
// gets its figure.
TEST(Contrast, EveryPageOfThisEditionIsReadable) {
    data_use_root(RESULTRO_SOURCE_DIR "/data");
    ASSERT_EQ(contrast_run_show(60), 1);
    data_use_root(nullptr);
    const bool strict = RESULTRO_SHIPPED_SHOW && our_pictures();
    int pages = 0;
    for (int i = 0; i < contrast_item_count(); i++) {
        const ContrastItem &item = contrast_item(i);
        char name[80];
        contrast_name(item, name, sizeof name);
        EXPECT_GT(item.weakest, 1.0) << name;
        // Letters too dim for it even over black are held to most of what
        // their colours allow: the pictures must not be what fails them.
        if (strict && contrast_limited_by_colours(item)) {
            EXPECT_GE(item.weakest, 0.75 * item.ceiling) << name;
        } else if (strict) {
            EXPECT_GE(item.weakest, CONTRAST_READABLE) << name;
        }
        if (item.page >= 0) ++pages;
    }
    EXPECT_EQ(pages, page_count) << "every page fully shown at least once in a pass";
    if (!strict) GTEST_SKIP() << "not the shipped show over make-assets' pictures: figures only";
}

} // namespace
