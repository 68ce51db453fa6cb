// Checks that need the whole show: the steps followed in time on the
// engine's text table, the heading's handle, and texts that run off the
// screen; and the waits of the credits and a pass, as --print lists them.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <set>

#include "app/timeline.h"
#include "base/clock.h"
#include "show_internal.h"

bool show_char_drawable(unsigned char c) {
    return c >= 33 && c <= 126;
}

size_t edit_distance(const std::string &a, const std::string &b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++) row[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = up;
        }
    }
    return row[b.size()];
}

std::string trim(const std::string &s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

std::string format_note(const std::string &file, const Note &note) {
    return (note.file.empty() ? file : note.file) + ":" + std::to_string(note.line) + ": " +
           (note.error ? "error: " : "warning: ") + note.text;
}

namespace {

// A leaving object counts as possibly gone this long before its nominal
// expiry: every wait may run on by a frame.
constexpr int32_t SLACK_MS = 1000;
// Enough passes for any object that outlives a pass to fill the table.
constexpr int PASSES = MAX_TEXT_OBJECTS + 1;
// The passes stop short of the engine clock's wrap.
constexpr int64_t CLOCK_LIMIT_MS = int64_t{1} << 30;

// The engine's own text table, driven as the frame loop drives it but with
// nothing drawn: each text added gets a copy of its words of its own, so
// the table's records tell which step added them.
struct Added {
    std::string text;
    int line;        // of the step that added it
    int left_at = 0; // line of the step that made it leave, 0 for its lifetime
};

struct Run {
    const Show *show;
    std::vector<Note> *notes;
    std::deque<Added> added;
    std::map<const char *, size_t> added_by_text;
    int heading_line = 0; // of the latest heading, 0 before one
    const char *heading_text = nullptr;
    std::vector<const char *> below_heading; // texts in the table when it was added
    int pass = 0;                            // 0 for the credits
    std::set<int> reported;                  // lines already given an error

    void error(int line, const std::string &text) {
        if (!reported.insert(line).second) return;
        std::string where;
        if (pass > 1) where = " (in the loop's pass " + std::to_string(pass) + ")";
        notes->push_back({line, true, text + where});
    }

    // What the frame drawn at now_ms removes.
    void sweep() {
        expire_texts();
        remove_gone_texts();
    }

    Added &of(const TextObject &o) { return added[added_by_text.at(o.text)]; }

    const TextObject *find(const char *text) const {
        for (int p = 0; p < text_count; p++)
            if (text_objects[p].text == text) return &text_objects[p];
        return nullptr;
    }

    std::string quoted(const char *text) {
        const Added &a = added[added_by_text.at(text)];
        return "'" + a.text + "' (line " + std::to_string(a.line) + ")";
    }

    int add(int line, const std::string &words, TextLook look, int32_t life) {
        sweep();
        added.push_back({words, line});
        look.text = added.back().text.c_str();
        added_by_text[look.text] = added.size() - 1;
        const int handle = add_text(look, life);
        if (handle == MAX_TEXT_OBJECTS) {
            std::set<int> lines;
            for (int p = 0; p < text_count; p++) lines.insert(of(text_objects[p]).line);
            std::string alive;
            for (int l : lines) alive += (alive.empty() ? "" : ", ") + std::to_string(l);
            error(line, "more than " + std::to_string(MAX_TEXT_OBJECTS) +
                            " texts would be alive at once here (the table holds " +
                            std::to_string(MAX_TEXT_OBJECTS) + "); still alive: texts of lines " +
                            alive);
        }
        return handle;
    }

    void keep_heading(int line, int handle) {
        if (handle == MAX_TEXT_OBJECTS) return;
        below_heading.clear();
        for (int p = 0; p < handle; p++) below_heading.push_back(text_objects[p].text);
        heading_text = text_objects[handle].text;
        heading_line = line;
    }

    void fade_heading(int line) {
        sweep();
        if (!heading_line) {
            error(line, "fade heading, but no heading has been kept: add one with 'heading'");
            return;
        }
        const TextObject *h = heading_text ? find(heading_text) : nullptr;
        if (!h) {
            error(line, "fade heading, but no heading is kept here: the heading of line " +
                            std::to_string(heading_line) + " has already left");
            return;
        }
        if (h->expire_ms != 0) {
            error(line, "fade heading, but no heading is kept here: " + quoted(h->text) +
                            " is already leaving (line " + std::to_string(of(*h).left_at) + ")");
            return;
        }
        // The handle names a position; the heading moves when a text before
        // it leaves, maybe a frame earlier than the table says.
        for (const char *text : below_heading) {
            const TextObject *b = find(text);
            if (!b || (b->expire_ms != 0 && b->expire_ms - SLACK_MS <= now_ms)) {
                error(line, "fade heading may miss " + quoted(h->text) +
                                ": a text that was there before it leaves first, and the "
                                "heading may move into its place");
                return;
            }
        }
        fade_out_text(static_cast<int>(h - text_objects));
        of(*h).left_at = line;
    }

    void all_leave(int line, int mode) {
        sweep();
        set_all_text_mode(mode);
        for (int p = 0; p < text_count; p++) of(text_objects[p]).left_at = line;
    }

    // One step in time on the nominal clock; its show step says the line
    // and the words.
    void take(const TimedStep &e, const ShowStep &show_step) {
        const ScriptStep &s = show_step.step;
        const int line = show_step.line;
        now_ms = static_cast<int32_t>(e.at_ms);
        switch (e.effect) {
        case EFFECT_WAIT:
        case EFFECT_PICTURE:
            break;
        case EFFECT_ALL_LEAVE:
            all_leave(line, s.value);
            break;
        case EFFECT_HEADING_LEAVES:
            fade_heading(line);
            break;
        case EFFECT_TEXT:
            add(line, show_step.text, s.look, 0);
            break;
        case EFFECT_HEADING:
            keep_heading(line, add(line, show_step.text, s.look, 0));
            break;
        case EFFECT_PAGE_LINE:
            // Only the words matter here.
            add(line, show->pages[s.value].lines[e.line], s.look, PAGE_LINE_LIFETIME_MS);
            break;
        }
    }
};

std::vector<ScriptStep> script_steps(const std::vector<ShowStep> &list) {
    std::vector<ScriptStep> steps;
    for (const ShowStep &s : list) steps.push_back(s.step);
    return steps;
}

std::string number(float v) {
    char buf[32];
    snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

// Where a text's letters reach at its position and scale, against the
// screen.
void check_on_screen(const ShowStep &s, std::vector<Note> *notes) {
    TextLook look = s.step.look;
    look.text = s.text.c_str();
    const TextBox box = text_box(look);
    if (box.left < 0 || box.right > SCREEN_WIDTH || box.top < 0 || box.bottom > SCREEN_HEIGHT) {
        notes->push_back({s.line, false,
                          "'" + s.text + "' runs off the screen at its position and scale: it " +
                              "spans x " + number(box.left) + " to " + number(box.right) + ", y " +
                              number(box.top) + " to " + number(box.bottom) + " (the screen is " +
                              std::to_string(SCREEN_WIDTH) + " x " + std::to_string(SCREEN_HEIGHT) +
                              ")"});
    }
}

} // namespace

void check_show(const Show &show, std::vector<Note> *notes) {
    for (const std::vector<ShowStep> *list : {&show.credits, &show.loop})
        for (const ShowStep &s : *list)
            if ((s.step.action == STEP_ADD || s.step.action == STEP_ADD_HEADING) && !s.text.empty())
                check_on_screen(s, notes);

    const std::vector<ScriptStep> credits = script_steps(show.credits),
                                  loop = script_steps(show.loop);
    const Timeline timeline = timeline_of(0, credits.data(), static_cast<int>(credits.size()),
                                          loop.data(), static_cast<int>(loop.size()));
    const int64_t loop_ms = timeline_pass_start(timeline, 2) - timeline_pass_start(timeline, 1);
    if (loop_ms == 0) {
        notes->push_back({show.loop_line, true,
                          "the loop never waits, so it would start over without end and show "
                          "nothing: add a wait"});
        return;
    }
    // The table is the engine's one: start it empty, and leave it so.
    text_count = 0;
    now_ms = 0;
    Run run;
    run.show = &show;
    run.notes = notes;
    Timeline walk = timeline;
    TimedStep e;
    // Passes run while one fits on the engine's clock.
    while (timeline_next(&walk, &e) && e.end < CLOCK_LIMIT_MS) {
        if (e.pass != run.pass && (e.pass > PASSES || e.start + loop_ms >= CLOCK_LIMIT_MS)) break;
        run.pass = e.pass;
        run.take(e, (e.pass == 0 ? show.credits : show.loop)[e.index]);
    }
    text_count = 0;
    now_ms = 0;
}

std::string show_waits_text(const Show &show) {
    const std::vector<ScriptStep> credits = script_steps(show.credits),
                                  loop = script_steps(show.loop);
    Timeline timeline = timeline_of(0, credits.data(), static_cast<int>(credits.size()),
                                    loop.data(), static_cast<int>(loop.size()));
    std::string out;
    TimedStep e;
    while (timeline_next(&timeline, &e) && e.pass <= 1)
        if (e.effect == EFFECT_WAIT || e.effect == EFFECT_PAGE_LINE)
            out += std::to_string(e.end - e.start) + "\n";
    return out;
}
