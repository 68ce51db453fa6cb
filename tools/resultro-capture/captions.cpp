// Captions from the text table and chapters from the step tables.
#include "captions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "app/script.h"
#include "app/timeline.h"
#include "paths.h"
#include "text/texts.h"

namespace {

constexpr int TEXT_SIZE = MAX_TEXT_OBJECTS * (PAGE_LINE_SIZE + 1) + 1;

std::vector<Cue> cues;
bool cue_open = false;
char shown[TEXT_SIZE]; // the open cue's text

// The texts of the table, top to bottom and left to right, one a line;
// what the font does not draw becomes a space, and blank lines go. A text
// at the end of its exit (t = 0) shows nothing and has left.
void table_text(int32_t now_ms, char *out) {
    int order[MAX_TEXT_OBJECTS];
    int n = 0;
    for (int p = 0; p < text_count && n < MAX_TEXT_OBJECTS; ++p) {
        const TextObject &o = text_objects[p];
        if (!o.flags || !o.text) continue;
        if (o.mode != MODE_NONE && o.expire_ms != 0 && o.expire_ms <= now_ms) continue;
        int k = n++;
        while (k > 0) {
            const TextObject &q = text_objects[order[k - 1]];
            if (q.y < o.y || (q.y == o.y && q.x <= o.x)) break;
            order[k] = order[k - 1];
            --k;
        }
        order[k] = p;
    }
    char *w = out;
    for (int i = 0; i < n; ++i) {
        const char *t = text_objects[order[i]].text;
        char line[PAGE_LINE_SIZE * 4];
        int length = 0;
        for (; *t && length < static_cast<int>(sizeof line) - 1; ++t) {
            const unsigned char c = static_cast<unsigned char>(*t);
            line[length++] = c > 32 && c < 127 ? static_cast<char>(c) : ' ';
        }
        int begin = 0;
        while (begin < length && line[begin] == ' ') ++begin;
        while (length > begin && line[length - 1] == ' ') --length;
        if (length == begin) continue;
        // A page line is at most 40 letters; longer texts are cut to fit.
        const int room = static_cast<int>(out + TEXT_SIZE - 2 - w);
        if (length - begin > room) length = begin + (room > 0 ? room : 0);
        if (w != out) *w++ = '\n';
        memcpy(w, line + begin, length - begin);
        w += length - begin;
    }
    *w = 0;
}

void close_cue(int64_t frame) {
    if (cue_open) cues.back().end = frame;
    cue_open = false;
}

std::string page_title(const char *name) {
    std::string title = name;
    for (char &c : title)
        if (c == '-' || c == '_') c = ' ';
    if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') title[0] -= 'a' - 'A';
    return title;
}

// Follows the show in time, opening a chapter at the first step that shows
// something after the last one ended (a page that has left, a fade).
struct ChapterWalk {
    std::vector<Chapter> chapters;
    bool closed = true;
    bool named = false;
    bool first = false; // the pass has opened no chapter yet

    void open(int64_t at, const std::string &title) {
        chapters.push_back({at, at, title});
        named = false;
        closed = false;
    }
    void take(const TimedStep &e) {
        const ScriptStep &s = *e.step;
        bool shows = false;
        switch (e.effect) {
        case EFFECT_WAIT:
            break;
        case EFFECT_ALL_LEAVE:
        case EFFECT_HEADING_LEAVES:
            closed = true;
            return;
        case EFFECT_PICTURE:
        case EFFECT_TEXT:
        case EFFECT_HEADING:
            shows = true;
            break;
        case EFFECT_PAGE_LINE:
            shows = e.line == 0;
            break;
        }
        if (shows && closed) {
            open(e.start, first ? "Title" : "Scene");
            named = first;
            first = false;
        }
        if (!named && (e.effect == EFFECT_TEXT || e.effect == EFFECT_HEADING) && s.look.text &&
            chapters.back().title == "Scene") {
            chapters.back().title = s.look.text; // until a page names it
        }
        if (e.effect != EFFECT_PAGE_LINE) return;
        if (e.line == 0 && !named && s.value >= 0 && s.value < page_count) {
            chapters.back().title = page_title(page_names[s.value]);
            named = true;
        }
        if (e.line == PAGE_LINES - 1) closed = true; // its lines leave by themselves
    }
};

void append_time(std::string *out, int64_t ms, char separator) {
    char text[48];
    snprintf(text, sizeof text, "%02lld:%02lld:%02lld%c%03lld",
             static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
             static_cast<long long>(ms / 1000 % 60), separator, static_cast<long long>(ms % 1000));
    *out += text;
}

} // namespace

void captions_start() {
    cues.clear();
    cue_open = false;
    shown[0] = 0;
}

void captions_take(int64_t frame, int32_t now_ms) {
    char now[TEXT_SIZE];
    table_text(now_ms, now);
    if (cue_open && strcmp(now, shown) == 0) return;
    close_cue(frame);
    if (!now[0]) return;
    memcpy(shown, now, sizeof shown);
    cues.push_back({frame, frame + 1, now});
    cue_open = true;
}

void captions_end(int64_t frames) {
    close_cue(frames);
}

const std::vector<Cue> &caption_cues() {
    return cues;
}

std::vector<Chapter> plan_chapters(int64_t first, int64_t count, int fps, bool starts_blank) {
    ChapterWalk walk;
    const int64_t end = first + count;
    walk.open(0, "Credits");
    walk.named = true;
    Timeline timeline = edition_timeline(fps);
    TimedStep step;
    int pass = 0;
    while (timeline_next(&timeline, &step)) {
        if (step.pass != pass) {
            if (step.start >= end) break;
            pass = step.pass;
            walk.first = true;
        }
        walk.take(step);
    }
    std::vector<Chapter> out;
    for (const Chapter &c : walk.chapters) {
        if (c.start >= end) break;
        const int64_t start = c.start > first ? c.start - first : 0;
        // A later chapter that starts at the same frame takes its place.
        if (!out.empty() && out.back().start == start) out.pop_back();
        out.push_back({start, count, c.title});
    }
    // Nothing of a chapter from before the recording is left on a screen
    // without text: the next one starts the recording.
    if (starts_blank && out.size() > 1 && walk.chapters.front().start < first && out[1].start > 0) {
        int64_t begun = 0;
        for (const Chapter &c : walk.chapters)
            if (c.start <= first) begun = c.start;
        if (begun < first) {
            out.erase(out.begin());
            out[0].start = 0;
        }
    }
    for (size_t i = 0; i + 1 < out.size(); ++i) out[i].end = out[i + 1].start;
    return out;
}

int64_t frame_ms(int64_t frame, int fps) {
    return (frame * 2000 + fps) / (2 * fps);
}

std::string vtt_text(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

std::string captions_text(const std::vector<Cue> &list, int fps, bool srt) {
    std::string out = srt ? "" : "WEBVTT\n";
    int number = 0;
    for (const Cue &c : list) {
        out += srt ? "" : "\n";
        if (srt) out += std::to_string(++number) + "\n";
        append_time(&out, frame_ms(c.start, fps), srt ? ',' : '.');
        out += " --> ";
        append_time(&out, frame_ms(c.end, fps), srt ? ',' : '.');
        out += "\n";
        out += srt ? c.text : vtt_text(c.text);
        out += srt ? "\n\n" : "\n";
    }
    return out;
}

int write_captions(const char *path, bool srt, int fps, ToolError *error) {
    const std::string text = captions_text(cues, fps, srt);
    const std::string temp = std::string(path) + ".part-" + std::to_string(getpid());
    FILE *file = fopen(temp.c_str(), "wb");
    if (!file) {
        return tool_error(error, "cannot write %s: %s", path, strerror(errno));
    }
    bool ok = fwrite(text.data(), 1, text.size(), file) == text.size();
    int saved = errno;
    if (fclose(file) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    const std::string failed = ok ? replace_file(temp.c_str(), path) : std::string();
    if (!ok || !failed.empty()) {
        remove(temp.c_str());
        return tool_error(error, "cannot write %s: %s", path,
                          ok ? failed.c_str() : strerror(saved));
    }
    return 1;
}

std::string chapter_list(const std::vector<Chapter> &chapters, int fps) {
    // Video sites want whole seconds, the first at 0:00, none under 10 s.
    struct Line {
        int64_t second;
        std::string title;
    };
    std::vector<Line> lines;
    int64_t end_second = 0;
    for (const Chapter &c : chapters) {
        lines.push_back({frame_ms(c.start, fps) / 1000, c.title});
        end_second = frame_ms(c.end, fps) / 1000;
    }
    for (size_t i = 0; i < lines.size() && lines.size() > 1;) {
        const int64_t next = i + 1 < lines.size() ? lines[i + 1].second : end_second;
        if (next - lines[i].second >= 10) {
            ++i;
            continue;
        }
        if (i + 1 < lines.size()) {
            lines[i].title += " / " + lines[i + 1].title;
            lines.erase(lines.begin() + static_cast<long>(i) + 1);
        } else {
            lines[i - 1].title += " / " + lines[i].title;
            lines.pop_back();
        }
    }
    std::string out;
    for (const Line &l : lines) {
        char stamp[32];
        const long long s = static_cast<long long>(l.second);
        if (s >= 3600)
            snprintf(stamp, sizeof stamp, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
        else
            snprintf(stamp, sizeof stamp, "%lld:%02lld", s / 60, s % 60);
        out += std::string(stamp) + " " + l.title + "\n";
    }
    return out;
}
