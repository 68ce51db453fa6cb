// The letters' contrast over the pictures, measured on the frames of a
// pass of the show drawn here without a display, as the proof sheet does.
#include <cstdio>

#include "checks.h"
#include "contrast.h"
#include "report.h"

namespace {

// The refresh most beamers run at; the morph's pace follows the frames.
constexpr int MEASURE_FPS = 60;

} // namespace

void check_contrast() {
    std::printf("  (drawing a pass of the show to measure the letters' contrast...)\n");
    std::fflush(stdout);
    if (!contrast_run_show(MEASURE_FPS)) {
        say(FOUND_WARNING, "contrast", "not measured: the show's start-up failed (see above)");
        return;
    }
    for (int i = 0; i < contrast_item_count(); i++) {
        const ContrastItem &item = contrast_item(i);
        char name[80], advice[4400];
        contrast_name(item, name, sizeof name);
        const char *path = contrast_picture_path(item);
        if (item.weakest >= CONTRAST_READABLE) {
            say(FOUND_OK, name, "letters at %.1f:1 over %s%s", item.weakest, path,
                item.weakest >= CONTRAST_GOOD ? "" : " (readable; 7:1 would be better)");
            continue;
        }
        contrast_advice(item, advice, sizeof advice);
        // Only the show file's colours can mend this one: said, not counted.
        say(contrast_limited_by_colours(item) ? FOUND_NOTE : FOUND_WARNING, name,
            "letters at only %.1f:1 over %s, under the %.1f:1 readable text needs; %s",
            item.weakest, path, CONTRAST_READABLE, advice);
    }
}
