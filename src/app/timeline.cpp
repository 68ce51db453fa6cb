// The show in time: each step kind's timing, the one place that knows it
// besides the runner's own waits.
#include "app/timeline.h"

#include "text/texts.h"

int64_t tick_ms(int64_t tick, int rate) {
    return rate > 0 ? tick * 1000 / rate : tick;
}

int64_t first_tick_at(int64_t ms, int rate) {
    return rate > 0 ? (ms * rate + 999) / 1000 : ms;
}

int64_t tick_after_wait(int64_t tick, int64_t ms, int rate) {
    if (rate <= 0) return tick + (ms > 0 ? ms : 0);
    // play_for draws frames until one is drawn ms after the first, then
    // returns with the next frame to come.
    const int64_t last = first_tick_at(tick_ms(tick, rate) + ms, rate);
    return (last > tick ? last : tick) + 1;
}

Timeline timeline_of(int rate, const ScriptStep *credits, int credit_count, const ScriptStep *loop,
                     int loop_count) {
    return {rate, credits, credit_count, loop, loop_count, 0, 0, 0, 0, 0, false};
}

namespace {

// The clock reading a step sees before the frame of tick is drawn: that of
// the frame before, or 0 before the first.
int64_t seen_ms(int64_t tick, int rate) {
    if (rate <= 0) return tick;
    return tick > 0 ? tick_ms(tick - 1, rate) : 0;
}

// The first tick drawn after a deadline of ms: the text table drops what
// expires before the frame's clock reading.
int64_t first_tick_after(int64_t ms, int rate) {
    return first_tick_at(ms + 1, rate);
}

} // namespace

bool timeline_next(Timeline *t, TimedStep *out) {
    for (;;) {
        if (t->ended) return false;
        const int count = t->pass == 0 ? t->credit_count : t->loop_count;
        if (t->index < count) break;
        // A pass of the loop that took no time would be the same for ever.
        if (t->pass > 0 && t->tick == t->pass_start) {
            t->ended = true;
            return false;
        }
        t->pass++;
        t->index = 0;
        t->line = 0;
        t->pass_start = t->tick;
    }
    const ScriptStep &s = (t->pass == 0 ? t->credits : t->loop)[t->index];
    const int rate = t->rate;
    *out = {&s, t->pass, t->index, -1, EFFECT_WAIT, t->tick, t->tick, seen_ms(t->tick, rate),
            -1, -1};
    bool whole = true; // the step is done after this
    switch (static_cast<StepKind>(s.action)) {
    case STEP_WAIT:
        out->end = tick_after_wait(t->tick, s.value, rate);
        break;
    case STEP_BACKGROUND:
        out->effect = EFFECT_PICTURE;
        break;
    case STEP_ALL_LEAVE:
        out->effect = EFFECT_ALL_LEAVE;
        out->gone =
            s.value == MODE_NONE ? out->start : first_tick_after(out->at_ms + FADE_MS, rate);
        break;
    case STEP_FADE_HEADING:
        out->effect = EFFECT_HEADING_LEAVES;
        out->gone = first_tick_after(out->at_ms + FADE_MS, rate);
        break;
    case STEP_ADD:
        out->effect = EFFECT_TEXT;
        out->settled = first_tick_at(out->at_ms + FADE_MS, rate);
        break;
    case STEP_ADD_HEADING:
        out->effect = EFFECT_HEADING;
        out->settled = first_tick_at(out->at_ms + FADE_MS, rate);
        break;
    case STEP_PAGE:
        // show_page: each line added, then its wait.
        out->effect = EFFECT_PAGE_LINE;
        out->line = t->line;
        out->end = tick_after_wait(t->tick, PAGE_LINE_WAIT_MS, rate);
        out->settled = first_tick_at(out->at_ms + FADE_MS, rate);
        out->gone = first_tick_after(out->at_ms + PAGE_LINE_LIFETIME_MS, rate);
        whole = ++t->line == PAGE_LINES;
        break;
    }
    t->tick = out->end;
    if (whole) {
        t->index++;
        t->line = 0;
    }
    return true;
}

int64_t timeline_pass_start(Timeline t, int pass) {
    TimedStep step;
    while (timeline_next(&t, &step))
        if (step.pass >= pass) return step.start;
    return t.tick;
}
