// Checks that need the whole show: the steps followed in time against the
// text table, the heading's handle, and texts that run off the screen.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>

#include "show_internal.h"

const PaletteEntry show_palette[9] = {
    {"red", "RED", {0.8f, 0.0f, 0.0f}},     {"green", "GREEN", {0.0f, 0.8f, 0.0f}},
    {"blue", "BLUE", {0.0f, 0.0f, 0.8f}},   {"yellow", "YELLOW", {0.8f, 0.8f, 0.0f}},
    {"cyan", "CYAN", {0.0f, 0.8f, 0.8f}},   {"magenta", "MAGENTA", {0.8f, 0.0f, 0.8f}},
    {"white", "WHITE", {0.8f, 0.8f, 0.8f}}, {"grey", "GREY", {0.4f, 0.4f, 0.4f}},
    {"black", "BLACK", {0.0f, 0.0f, 0.0f}},
};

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

std::string format_note(const std::string &file, const Note &note) {
    return (note.file.empty() ? file : note.file) + ":" + std::to_string(note.line) + ": " +
           (note.error ? "error: " : "warning: ") + note.text;
}

namespace {

constexpr int64_t NEVER = INT64_MAX;
// A leaving object counts as possibly gone this long before its nominal
// expiry: every wait may run on by a frame.
constexpr int64_t SLACK_MS = 1000;
// Enough passes for any object that outlives a pass to fill the table.
constexpr int PASSES = SHOW_MAX_OBJECTS + 1;

struct Object {
    int id;
    int line; // of the step that added it
    std::string text;
    int64_t expire; // NEVER while it stays
    int left_at;    // line of the step that made it leave, 0 for its lifetime
};

struct Run {
    const Show *show;
    std::vector<Note> *notes;
    std::vector<Object> table;
    int64_t now = 0;
    int next_id = 0;
    int heading_id = -1;
    int heading_line = 0;
    std::vector<int> below_heading; // ids alive when the heading was added
    int pass = 0;                   // 0 for the credits
    std::set<int> reported;         // lines already given an error
    int max_alive = 0;

    void error(int line, const std::string &text) {
        if (!reported.insert(line).second) return;
        std::string where;
        if (pass > 1) where = " (in the loop's pass " + std::to_string(pass) + ")";
        notes->push_back({line, true, text + where});
    }

    // The frame drawn at now removed every object whose expiry had passed.
    void purge() {
        table.erase(std::remove_if(table.begin(), table.end(),
                                   [&](const Object &o) { return o.expire < now; }),
                    table.end());
    }

    const Object *find(int id) const {
        for (const Object &o : table)
            if (o.id == id) return &o;
        return nullptr;
    }

    std::string quoted(const Object &o) const {
        return "'" + o.text + "' (line " + std::to_string(o.line) + ")";
    }

    void add(int line, const std::string &text, int64_t life, bool heading) {
        purge();
        if (static_cast<int>(table.size()) >= SHOW_MAX_OBJECTS) {
            std::string alive;
            std::set<int> lines;
            for (const Object &o : table) lines.insert(o.line);
            for (int l : lines) alive += (alive.empty() ? "" : ", ") + std::to_string(l);
            error(line, "more than " + std::to_string(SHOW_MAX_OBJECTS) +
                            " texts would be alive at once here (the table holds " +
                            std::to_string(SHOW_MAX_OBJECTS) + "); still alive: texts of lines " +
                            alive);
            return;
        }
        Object o{next_id++, line, text, life ? now + life : NEVER, 0};
        if (heading) {
            below_heading.clear();
            for (const Object &b : table) below_heading.push_back(b.id);
            heading_id = o.id;
            heading_line = line;
        }
        table.push_back(o);
        max_alive = std::max(max_alive, static_cast<int>(table.size()));
    }

    void fade_heading(int line) {
        purge();
        if (heading_id < 0) {
            error(line, "fade heading, but no heading has been kept: add one with 'heading'");
            return;
        }
        Object *h = nullptr;
        for (Object &o : table)
            if (o.id == heading_id) h = &o;
        if (!h) {
            error(line, "fade heading, but no heading is kept here: the heading of line " +
                            std::to_string(heading_line) + " has already left");
            return;
        }
        if (h->expire != NEVER) {
            error(line, "fade heading, but no heading is kept here: " + quoted(*h) +
                            " is already leaving (line " + std::to_string(h->left_at) + ")");
            return;
        }
        // The handle names a position; it moves when a text below it leaves.
        for (int id : below_heading) {
            const Object *b = find(id);
            if (!b || b->expire - SLACK_MS <= now) {
                error(line, "fade heading may miss " + quoted(*h) +
                                ": a text that was there before it leaves first, and the "
                                "heading may move into its place");
                return;
            }
        }
        h->expire = now + SHOW_FADE_MS;
        h->left_at = line;
    }

    void all_leave(int line, int mode) {
        purge();
        if (mode == 0) {
            table.clear();
            return;
        }
        for (Object &o : table) {
            o.expire = now + SHOW_FADE_MS;
            o.left_at = line;
        }
    }

    void steps(const std::vector<ShowStep> &list) {
        for (const ShowStep &s : list) {
            switch (s.action) {
            case ACT_WAIT:
                now += s.value;
                break;
            case ACT_BACKGROUND:
                break;
            case ACT_ALL_LEAVE:
                all_leave(s.line, s.value);
                break;
            case ACT_FADE_HEADING:
                fade_heading(s.line);
                break;
            case ACT_TEXT:
            case ACT_HEADING:
                add(s.line, s.text, 0, s.action == ACT_HEADING);
                break;
            case ACT_PAGE:
                for (int i = 0; i < SHOW_PAGE_LINES; i++) {
                    add(s.line, show->pages[s.value].lines[i], SHOW_PAGE_LINE_LIFE_MS, false);
                    now += SHOW_PAGE_LINE_WAIT_MS;
                }
                break;
            }
        }
    }
};

int64_t loop_length_ms(const Show &show) {
    int64_t ms = 0;
    for (const ShowStep &s : show.loop) {
        if (s.action == ACT_WAIT) ms += s.value;
        if (s.action == ACT_PAGE) ms += SHOW_PAGE_LINES * SHOW_PAGE_LINE_WAIT_MS;
    }
    return ms;
}

std::string number(float v) {
    char buf[32];
    snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

// Where a text's letters reach at its position and scale, against the
// screen: the same arithmetic as add_text's alignment.
void check_on_screen(const ShowStep &s, std::vector<Note> *notes) {
    const float scale = s.scale;
    const float last = static_cast<float>(s.text.size() - 1);
    float x = static_cast<float>(s.x);
    if (s.align == 0) x = x - last * scale * 8.0f;
    if (s.align == 2) x = x - last * scale * 16.0f;
    float left, right, top, bottom;
    if (s.effects & 0x10) {
        const float radius = 6.28f * static_cast<float>(s.text.size()) * scale;
        left = x - radius;
        right = x + radius;
        top = static_cast<float>(s.y) - radius;
        bottom = static_cast<float>(s.y) + radius;
    } else {
        left = x - 8.0f * scale;
        right = x + last * 16.0f * scale + 8.0f * scale;
        top = static_cast<float>(s.y) - 16.0f * scale;
        bottom = static_cast<float>(s.y) + 16.0f * scale;
    }
    if (left < 0 || right > SCREEN_WIDTH || top < 0 || bottom > SCREEN_HEIGHT) {
        notes->push_back({s.line, false,
                          "'" + s.text + "' runs off the screen at its position and scale: it " +
                              "spans x " + number(left) + " to " + number(right) + ", y " +
                              number(top) + " to " + number(bottom) +
                              " (the screen is 320 x 240)"});
    }
}

} // namespace

void check_show(const Show &show, std::vector<Note> *notes) {
    for (const std::vector<ShowStep> *list : {&show.credits, &show.loop})
        for (const ShowStep &s : *list)
            if ((s.action == ACT_TEXT || s.action == ACT_HEADING) && !s.text.empty())
                check_on_screen(s, notes);

    if (loop_length_ms(show) == 0) {
        notes->push_back({show.loop_line, true,
                          "the loop never waits, so it would start over without end and show "
                          "nothing: add a wait"});
        return;
    }
    Run run;
    run.show = &show;
    run.notes = notes;
    run.steps(show.credits);
    for (run.pass = 1; run.pass <= PASSES; run.pass++) run.steps(show.loop);
}
