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

int add_step_text(const ScriptStep &s) {
    return add_text(s.text, s.effects, s.mode, s.x, s.y, s.scale, 0, s.align, s.top, s.bottom);
}

void run_steps(const ScriptStep *steps, int count) {
    for (int i = 0; i < count; i++) {
        const ScriptStep &s = steps[i];
        switch (s.action) {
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
            add_step_text(s);
            break;
        case STEP_ADD_HEADING:
            heading = add_step_text(s);
            break;
        case STEP_PAGE:
            show_page(text_pages + s.value * PAGE_LINES * PAGE_LINE_SIZE, s.mode, s.top, s.bottom);
            break;
        default:
            break;
        }
    }
}

} // namespace

void show_page(const char *page, int mode, Colour from, Colour to) {
    // One gradient runs down the whole page: each line's bottom colour is
    // the next line's top.
    Colour top = from;
    for (int i = 0; i < PAGE_LINES; i++) {
        const float t = static_cast<float>(i + 1) / 7.0f;
        const Colour bottom = mix(from, to, t);
        add_text(page + PAGE_LINE_SIZE * i, 1, mode, 160, 120 + 16 * i, 0.5f, PAGE_LINE_LIFETIME_MS,
                 ALIGN_CENTRE, top, bottom);
        play_for(PAGE_LINE_WAIT_MS);
        top = bottom;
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
