// The show in time: the credits once, then the loop pass after pass, each
// step with its start and end on a clock of a given rate, as the runner
// spends it. Whoever asks when something happens (the show build's checks,
// the capture's span, chapters and sheet) reads it here; nothing else
// walks the steps.
#pragma once
#include <cstdint>

#include "app/script.h"

// A clock of rate frames a second shows frame k at floor(k * 1000 / rate)
// ms, as the capture's virtual clock does. Rate 0 is the nominal clock:
// its ticks are milliseconds, and a wait lasts exactly what it says.
int64_t tick_ms(int64_t tick, int rate);
// The tick after a wait of ms begun at tick, as play_for spends it: the
// frame after the first one drawn at least ms after the wait began, so at
// least one frame on.
int64_t tick_after_wait(int64_t tick, int64_t ms, int rate);
// The first tick at or after ms.
int64_t first_tick_at(int64_t ms, int rate);

// What a step does on the screen, whatever its kind.
enum StepEffect {
    EFFECT_WAIT,           // time passes
    EFFECT_PICTURE,        // a background begins its morph
    EFFECT_ALL_LEAVE,      // every text leaves, at once when the mode is MODE_NONE
    EFFECT_HEADING_LEAVES, // the kept heading fades
    EFFECT_TEXT,           // a text arrives, to stay until told to leave
    EFFECT_HEADING,        // the same, kept as the heading
    EFFECT_PAGE_LINE,      // one line of a page arrives, to leave by itself
};

// One step, or one line of a page step, in time. Ticks are frames at the
// rate (milliseconds on the nominal clock): the step acts before the frame
// of tick start is drawn, with the clock reading at_ms (the frame before's,
// as the runner's step reads now_ms), and the next step starts at end.
struct TimedStep {
    const ScriptStep *step;
    int pass;  // 0 for the credits, then 1, 2, ... for the loop's passes
    int index; // the step's place in its table
    int line;  // a page's line from 0, else -1
    StepEffect effect;
    int64_t start, end;
    int64_t at_ms;
    // The first tick on which what arrives has finished its entry, or -1.
    int64_t settled;
    // The first tick without what leaves (a page line once its life is
    // over, the texts an exit sends off), or -1.
    int64_t gone;
};

// Where a walk stands; make one with timeline_of.
struct Timeline {
    int rate;
    const ScriptStep *credits;
    int credit_count;
    const ScriptStep *loop;
    int loop_count;
    int pass, index, line; // the next step
    int64_t tick;          // where it starts
    int64_t pass_start;
    bool ended;
};

Timeline timeline_of(int rate, const ScriptStep *credits, int credit_count, const ScriptStep *loop,
                     int loop_count);

// This edition's own step tables.
inline Timeline edition_timeline(int rate) {
    return timeline_of(rate, credit_steps, credit_step_count, loop_steps, loop_step_count);
}

// The next step into *out; false at the end, which only a loop that takes
// no time has (it would repeat for ever at one moment): its first pass is
// walked, then the walk ends.
bool timeline_next(Timeline *timeline, TimedStep *out);

// The tick at which pass (0 the credits, 1 the loop's first) begins, walked
// from the start of a fresh walk; where the walk ends, if it ends first.
int64_t timeline_pass_start(Timeline timeline, int pass);
