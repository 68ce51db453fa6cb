// Captions from the texts on screen and chapters from the step tables.
#include "captions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <utility>

#include "app/script.h"
#include "app/timeline.h"
#include "paths.h"
#include "text/texts.h"

namespace {

// What a text on screen is, for the captions: a page's lines are read two
// by two; a heading stands alone; other texts (titles, credits) pair with
// one that arrives soon after.
enum TextKind { PAGE_LINE, HEADING_TEXT, OTHER_TEXT };

// One text on screen, from the frame it arrives to the frame it has left.
struct Appearance {
    const char *source; // the text as the script holds it; with x and y, the object
    float x, y;
    TextKind kind;
    int64_t start, end; // end is -1 while it is on screen
    std::string text;   // as a caption shows it
};

std::vector<Appearance> appearances;
std::vector<size_t> on_screen; // appearances still open
std::vector<size_t> arrived;   // those opened on the frame being read
std::vector<Cue> cues;
bool blank_start = true;

// Caption conventions: at most two lines of at most 42 letters, each cue
// at least a second on screen and better a second and a half, read at
// most 17 letters a second.
constexpr int CUE_LINES = 2;
constexpr int CUE_LINE_LETTERS = 42;
constexpr int LETTERS_PER_SECOND = 17;
// A text that arrives this soon after another shares its cue.
constexpr int PAIR_MS = 1000;

// A text as a caption line: what the font does not draw becomes a space,
// runs of spaces one, none at either end.
std::string caption_line(const char *t) {
    std::string out;
    for (; *t; ++t) {
        const unsigned char c = static_cast<unsigned char>(*t);
        const char k = c > 32 && c < 127 ? static_cast<char>(c) : ' ';
        if (k == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += k;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// A line cut into lines of at most CUE_LINE_LETTERS, between words where
// it can be.
std::vector<std::string> wrap(const std::string &line) {
    std::vector<std::string> out;
    size_t at = 0;
    while (line.size() - at > static_cast<size_t>(CUE_LINE_LETTERS)) {
        size_t cut = line.rfind(' ', at + CUE_LINE_LETTERS);
        if (cut == std::string::npos || cut <= at) {
            out.push_back(line.substr(at, CUE_LINE_LETTERS));
            at += CUE_LINE_LETTERS;
        } else {
            out.push_back(line.substr(at, cut - at));
            at = cut + 1;
        }
    }
    out.push_back(line.substr(at));
    return out;
}

TextKind kind_of(const char *text) {
    const char *pages_end = text_pages + page_count * PAGE_LINES * PAGE_LINE_SIZE;
    if (text >= text_pages && text < pages_end) return PAGE_LINE;
    for (const auto &[list, count] :
         {std::pair{credit_steps, credit_step_count}, std::pair{loop_steps, loop_step_count}})
        for (int i = 0; i < count; ++i)
            if (list[i].action == STEP_ADD_HEADING && list[i].look.text == text)
                return HEADING_TEXT;
    return OTHER_TEXT;
}

// A cue before its times are settled: its lines, when the first of them
// arrived and when the last of them left.
struct Chunk {
    std::vector<std::string> lines;
    int64_t arrive, leave;
    int64_t start = 0, end = 0;
    int64_t weight = 0; // frames it takes to read, at least the preferred length
};

// The texts in the order they arrived, those of one frame top to bottom
// and left to right, made into cues of at most two lines.
std::vector<Chunk> make_chunks(int fps) {
    std::vector<size_t> order(appearances.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [](size_t a, size_t b) {
        const Appearance &p = appearances[a], &q = appearances[b];
        if (p.start != q.start) return p.start < q.start;
        return p.y != q.y ? p.y < q.y : p.x < q.x;
    });
    std::vector<Chunk> chunks;
    bool open = false; // the last cue has room for a line of the same kind
    TextKind open_kind = OTHER_TEXT;
    const int64_t pair_frames = static_cast<int64_t>(PAIR_MS) * fps / 1000;
    for (size_t n = 0; n < order.size(); ++n) {
        const Appearance &a = appearances[order[n]];
        const std::vector<std::string> lines = wrap(a.text);
        // Texts that arrive together stay together.
        const bool partner = n + 1 < order.size() && appearances[order[n + 1]].start == a.start &&
                             appearances[order[n + 1]].kind == a.kind;
        if (open && lines.size() == 1 && a.kind == open_kind &&
            a.start - chunks.back().arrive <= pair_frames &&
            (a.start == chunks.back().arrive || !partner)) {
            chunks.back().lines.push_back(lines[0]);
            chunks.back().leave = std::max(chunks.back().leave, a.end);
            open = false;
            continue;
        }
        // A text of more lines fills cues of its own.
        for (size_t j = 0; j < lines.size(); j += CUE_LINES) {
            Chunk k{{lines[j]}, a.start, a.end};
            if (j + 1 < lines.size()) k.lines.push_back(lines[j + 1]);
            chunks.push_back(k);
        }
        open = lines.size() == 1 && a.kind != HEADING_TEXT;
        open_kind = a.kind;
    }
    return chunks;
}

// When each cue shows: cues that arrive while the ones before them are still
// being read share, in proportion to their letters, the time from the first
// one's arrival until their texts have left or the next cues arrive; none
// starts before its first line arrives. Then every cue gets at least a
// second, the next moving on where it must, and the last ones move back
// where the recording ends.
void settle_times(std::vector<Chunk> *list, int64_t frames, int fps) {
    std::vector<Chunk> &c = *list;
    const int64_t least = fps, preferred = (3 * fps + 1) / 2;
    for (Chunk &k : c) {
        int64_t letters = 0;
        for (const std::string &l : k.lines) letters += static_cast<int64_t>(l.size());
        k.weight = std::max(preferred, letters * fps / LETTERS_PER_SECOND);
    }
    for (size_t first = 0; first < c.size();) {
        size_t last = first;
        int64_t read_until = c[first].arrive + c[first].weight;
        int64_t leave = c[first].leave;
        while (last + 1 < c.size() && c[last + 1].arrive < read_until) {
            ++last;
            read_until = std::max(read_until, c[last].arrive) + c[last].weight;
            leave = std::max(leave, c[last].leave);
        }
        const int64_t from = c[first].arrive;
        int64_t until = std::max(read_until, leave);
        if (last + 1 < c.size()) until = std::min(until, c[last + 1].arrive);
        until = std::min(until, frames);
        const int64_t count = static_cast<int64_t>(last - first + 1);
        const int64_t gap = until - from >= count * preferred ? preferred : least;
        int64_t total = 0;
        for (size_t i = first; i <= last; ++i) total += c[i].weight;
        int64_t before = 0;
        for (size_t i = first; i <= last; ++i) {
            int64_t at = std::max(from + (until - from) * before / total, c[i].arrive);
            // Room for the rest, where there is room at all.
            at = std::min(at, until - static_cast<int64_t>(last - i + 1) * gap);
            c[i].start = i > first ? std::max(at, c[i - 1].start + gap) : from;
            before += c[i].weight;
        }
        for (size_t i = first; i <= last; ++i) c[i].end = i < last ? c[i + 1].start : until;
        first = last + 1;
    }
    // Hard limits: a second each, none at once, all inside the recording.
    for (size_t i = 0; i < c.size(); ++i) {
        if (i > 0) c[i].start = std::max(c[i].start, c[i - 1].end);
        c[i].end = std::max(c[i].end, c[i].start + least);
    }
    // A recording too short for every cue keeps those that fit; a
    // recording under a second, one.
    const size_t fit = static_cast<size_t>(std::max<int64_t>(frames / least, 1));
    if (c.size() > fit) c.resize(fit);
    int64_t limit = frames;
    for (size_t i = c.size(); i-- > 0 && c[i].end > limit;) {
        c[i].end = limit;
        c[i].start = std::max<int64_t>(std::min(c[i].start, limit - least), 0);
        limit = c[i].start;
    }
}

// The objects that show something at now_ms: a text at the end of its exit
// (t = 0) shows nothing and has left; blank texts show nothing.
bool shows(const TextObject &o, int32_t now_ms) {
    if (!o.flags || !o.text) return false;
    if (o.mode != MODE_NONE && o.expire_ms != 0 && o.expire_ms <= now_ms) return false;
    for (const char *t = o.text; *t; ++t)
        if (static_cast<unsigned char>(*t) > 32) return true;
    return false;
}

// Makes a page name readable: "old-songs" becomes "Old songs". Only a first letter from a to z is
// raised.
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

// Hours are not wrapped. 3723004 ms gives 01:02:03 and then, after the separator, 004.
void append_time(std::string *out, int64_t ms, char separator) {
    char text[48];
    snprintf(text, sizeof text, "%02lld:%02lld:%02lld%c%03lld",
             static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
             static_cast<long long>(ms / 1000 % 60), separator, static_cast<long long>(ms % 1000));
    *out += text;
}

} // namespace

void captions_start() {
    appearances.clear();
    on_screen.clear();
    cues.clear();
    blank_start = true;
}

void captions_take(int64_t frame, int32_t now_ms) {
    // Texts that have left close their appearance; new ones open one.
    std::vector<bool> seen(on_screen.size(), false);
    for (int p = 0; p < text_count; ++p) {
        const TextObject &o = text_objects[p];
        if (!shows(o, now_ms)) continue;
        if (frame == 0) blank_start = false;
        bool found = false;
        for (size_t k = 0; k < on_screen.size() && !found; ++k) {
            const Appearance &a = appearances[on_screen[k]];
            if (!seen[k] && a.source == o.text && a.x == o.x && a.y == o.y) found = seen[k] = true;
        }
        if (!found) {
            arrived.push_back(appearances.size());
            appearances.push_back(
                {o.text, o.x, o.y, kind_of(o.text), frame, -1, caption_line(o.text)});
        }
    }
    size_t kept = 0;
    for (size_t k = 0; k < on_screen.size(); ++k) {
        if (seen[k])
            on_screen[kept++] = on_screen[k];
        else
            appearances[on_screen[k]].end = frame;
    }
    on_screen.resize(kept);
    on_screen.insert(on_screen.end(), arrived.begin(), arrived.end());
    arrived.clear();
}

void captions_end(int64_t frames, int fps) {
    for (size_t i : on_screen) appearances[i].end = frames;
    on_screen.clear();
    std::vector<Chunk> chunks = make_chunks(fps);
    settle_times(&chunks, frames, fps);
    cues.clear();
    for (const Chunk &k : chunks) {
        std::string text;
        for (const std::string &l : k.lines) text += (text.empty() ? "" : "\n") + l;
        cues.push_back({k.start, k.end, text});
    }
}

const std::vector<Cue> &caption_cues() {
    return cues;
}

bool captions_start_blank() {
    return blank_start;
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
    // Rounds to the nearest millisecond in whole numbers: at 30 fps frame 1 gives 2030 / 60 = 33
    // and frame 2 gives 4030 / 60 = 67.
    return (frame * 2000 + fps) / (2 * fps);
}

// WebVTT reads & and < in a cue as markup, and escaping > keeps a text with an arrow from passing
// for a timing line.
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

// SRT numbers its cues from 1 and puts a comma before the milliseconds; WebVTT has a header line
// and a point. A blank line ends a cue in both, so a cue's text must not contain one; table_text
// drops them.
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
    // Written beside the target and moved over it only when complete, so a failed write leaves the
    // file at path as it was. The process id keeps two runs from sharing a temporary file.
    const std::string temp = std::string(path) + ".part-" + std::to_string(getpid());
    FILE *file = fopen(temp.c_str(), "wb");
    if (!file) {
        return tool_error(error, "cannot write %s: %s", path, strerror(errno));
    }
    bool ok = fwrite(text.data(), 1, text.size(), file) == text.size();
    // Kept now, as fclose may change errno before the message is made.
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

std::vector<Chapter> join_short_chapters(const std::vector<Chapter> &chapters, int fps) {
    std::vector<Chapter> out = chapters;
    const int64_t least = static_cast<int64_t>(SITE_MIN_CHAPTER_SECONDS) * fps;
    for (size_t i = 0; i < out.size() && out.size() > 1;) {
        if (out[i].end - out[i].start >= least) {
            ++i;
        } else if (i + 1 < out.size()) {
            out[i].title += " / " + out[i + 1].title;
            out[i].end = out[i + 1].end;
            out.erase(out.begin() + static_cast<long>(i) + 1);
        } else {
            out[i - 1].title += " / " + out[i].title;
            out[i - 1].end = out[i].end;
            out.pop_back();
        }
    }
    return out;
}

std::string chapter_list(const std::vector<Chapter> &chapters, int fps) {
    std::string out;
    for (const Chapter &c : chapters) {
        char stamp[32];
        const long long s = static_cast<long long>(frame_ms(c.start, fps) / 1000);
        if (s >= 3600)
            snprintf(stamp, sizeof stamp, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
        else
            snprintf(stamp, sizeof stamp, "%lld:%02lld", s / 60, s % 60);
        out += std::string(stamp) + " " + c.title + "\n";
    }
    return out;
}
