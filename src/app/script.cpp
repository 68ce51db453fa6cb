// The script runner: the step tables played in order, and show_page.
#include "app/script.h"

#include "app/frame.h"
#include "background/background.h"
#include "text/texts.h"

int heading = 0;

namespace {

Colour mix(Colour from, Colour to, float t) {
    return {from.r * (1.0f - t) + to.r * t, from.g * (1.0f - t) + to.g * t,
            from.b * (1.0f - t) + to.b * t};
}

} // namespace

void run_steps(const ScriptStep *steps, int count) {
    for (int i = 0; i < count; i++) {
        const ScriptStep &s = steps[i];
        switch (static_cast<StepKind>(s.action)) {
        case STEP_WAIT:
            play_for(s.value);
            break;
        case STEP_BACKGROUND:
            select_background(s.value);
            break;
        case STEP_ALL_LEAVE:
            set_all_text_mode(s.value);
            break;
        case STEP_FADE_HEADING:
            fade_out_text(heading);
            break;
        case STEP_ADD:
            add_text(s.look, 0);
            break;
        case STEP_ADD_HEADING:
            heading = add_text(s.look, 0);
            break;
        case STEP_PAGE:
            show_page(text_pages + s.value * PAGE_LINES * PAGE_LINE_SIZE, s.look.mode, s.look.top,
                      s.look.bottom);
            break;
        }
    }
}

void show_page(const char *page, int mode, Colour from, Colour to) {
    // One gradient runs down the whole page: each line's bottom colour is
    // the next line's top.
    TextLook line{};
    line.mode = mode;
    line.x = PAGE_X;
    line.scale = PAGE_SCALE;
    line.align = ALIGN_CENTRE;
    line.top = from;
    for (int i = 0; i < PAGE_LINES; i++) {
        const float t = static_cast<float>(i + 1) / static_cast<float>(PAGE_LINES);
        line.text = page + PAGE_LINE_SIZE * i;
        line.y = PAGE_TOP_Y + PAGE_LINE_STEP * i;
        line.bottom = mix(from, to, t);
        add_text(line, PAGE_LINE_LIFETIME_MS);
        play_for(PAGE_LINE_WAIT_MS);
        line.top = line.bottom;
    }
}

void run_credits() {
    run_steps(credit_steps, credit_step_count);
}

void run_loop_pass() {
    run_steps(loop_steps, loop_step_count);
}

void run_script() {
    run_credits();
    for (;;) run_loop_pass();
}
