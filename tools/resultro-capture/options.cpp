// The capture tool's command line and the arithmetic of the captured span.
#include "options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/script.h"
#include "audio_out.h"
#include "base/screen.h"
#include "video_out.h"

namespace {

// Non-negative decimal seconds ("12", "0.5", ".25", "3.") to whole
// milliseconds, rounded to nearest. 1 on success.
int parse_seconds(const char *text, int64_t *ms) {
    const char *p = text;
    int64_t whole = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        // Saturates: anything past the limit is refused as too long.
        if (whole <= MAX_TIME_MS) whole = whole * 10 + (*p - '0');
        ++p;
        ++digits;
    }
    int64_t fraction = 0; // in tenths of a millisecond
    if (*p == '.') {
        ++p;
        int place = 0;
        while (*p >= '0' && *p <= '9') {
            if (place < 4) fraction = fraction * 10 + (*p - '0');
            ++place;
            ++digits;
            ++p;
        }
        for (; place < 4; ++place) fraction *= 10;
    }
    if (digits == 0 || *p != 0) return 0;
    *ms = whole * 1000 + (fraction + 5) / 10;
    return 1;
}

int parse_int(const char *text, long *value) {
    if (!*text) return 0;
    char *end = nullptr;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (*end != 0 || errno != 0) return 0;
    *value = v;
    return 1;
}

// play_for on the virtual clock: frames until ms have passed since the
// start, at least one.
int64_t walk_wait(int64_t frame, int ms, int fps) {
    int64_t start = frame_time_ms(frame, fps);
    for (;;) {
        int64_t now = frame_time_ms(frame, fps);
        ++frame;
        if (now - start >= ms) return frame;
    }
}

} // namespace

int64_t frame_time_ms(int64_t frame, int fps) {
    return frame * 1000 / fps;
}

int64_t first_frame_at(int64_t ms, int fps) {
    return (ms * fps + 999) / 1000;
}

int64_t frames_in(int64_t ms, int fps) {
    return (ms * fps + 999) / 1000;
}

int64_t span_samples(int64_t count, int fps) {
    return count * AUDIO_RATE / fps;
}

int64_t default_span_frames(int fps) {
    int64_t frame = 0;
    const ScriptStep *tables[] = {credit_steps, loop_steps};
    const int counts[] = {credit_step_count, loop_step_count};
    for (int t = 0; t < 2; ++t) {
        for (int i = 0; i < counts[t]; ++i) {
            const ScriptStep &step = tables[t][i];
            if (step.action == STEP_WAIT) frame = walk_wait(frame, step.value, fps);
            if (step.action != STEP_PAGE) continue;
            for (int line = 0; line < PAGE_LINES; ++line)
                frame = walk_wait(frame, PAGE_LINE_WAIT_MS, fps);
        }
    }
    return frame;
}

// What this build can do: the video options only with FFmpeg's libraries,
// and the ways to stop it that its system has.
#ifdef RESULTRO_CAPTURE_VIDEO
constexpr bool HAS_VIDEO = true;
#else
constexpr bool HAS_VIDEO = false;
#endif
#ifdef _WIN32
const char *const STOP_TEXT =
    "Ctrl-C, Ctrl-Break, closing the console window, logging off or shutting\n"
    "down stops the capture and finishes every file with the frames made so far.\n"
    "\n"
    "Exit codes: 0 done, 1 run-time failure, 2 bad command line, 130 stopped\n"
    "by Ctrl-C or Ctrl-Break, 129 by closing the window, logging off or\n"
    "shutting down.\n";
#else
const char *const STOP_TEXT =
    "Ctrl-C, SIGTERM or SIGHUP (the terminal closing) stops the capture and\n"
    "finishes every file with the frames made so far.\n"
    "\n"
    "Exit codes: 0 done, 1 run-time failure, 2 bad command line,\n"
    "130, 143 or 129 stopped by SIGINT, SIGTERM or SIGHUP.\n";
#endif

const char *usage_text() {
    static char text[4096];
    if (text[0]) return text;
    const int fps = 60;
    int64_t frames = default_span_frames(fps);
    char formats[1024] = "", lossless[512] = "", refused[128] = "";
    for (int i = 0; i < video_format_count; ++i) {
        const VideoFormat &f = video_formats[i];
        size_t n = strlen(formats);
        snprintf(formats + n, sizeof formats - n, "                  %-6s %s\n", f.extension,
                 f.summary);
        n = strlen(f.lossless_summary ? lossless : refused);
        if (f.lossless_summary)
            snprintf(lossless + n, sizeof lossless - n, "                  %-6s %s\n", f.extension,
                     f.lossless_summary);
        else
            snprintf(refused + n, sizeof refused - n, "%s%s", n ? ", " : "", f.extension);
    }
    char video[2048] = "";
    if (HAS_VIDEO)
        snprintf(video, sizeof video,
                 "  --video FILE  encode the frames and the music into one video file; its\n"
                 "                ending chooses the container and the codecs:\n"
                 "%s",
                 formats);
    char scale[1536];
    snprintf(scale, sizeof scale,
             "  --scale N     enlarge every frame N times with hard-edged pixels, 1 to %d\n"
             "                (default 1; 4 gives %d x %d), for %s\n"
             "%s%s%s%s",
             MAX_SCALE, 4 * SCREEN_WIDTH, 4 * SCREEN_HEIGHT,
             HAS_VIDEO ? "--video and --out" : "--out",
             HAS_VIDEO ? "  --lossless    store the frames of --video exactly, in RGB:\n" : "",
             HAS_VIDEO ? lossless : "", HAS_VIDEO ? "                (not in " : "",
             HAS_VIDEO ? refused : "");
    if (HAS_VIDEO) snprintf(scale + strlen(scale), sizeof scale - strlen(scale), ")\n");
    snprintf(text, sizeof text,
             "Usage: resultro-capture [--out DIR] [--wav FILE]%s [--scale N]\n"
             "                        %s[--fps N] [--seconds S] [--from S] [--quiet]\n"
             "       resultro-capture --sheet FILE.png\n"
             "\n"
             "Runs the presentation on a virtual clock, as fast as the machine allows,\n"
             "and records it. Run it from the folder that holds data/.\n"
             "\n"
             "  --out DIR     write frame k as DIR/frame_%%06d.png (%d x %d RGB, or\n"
             "                enlarged by --scale); DIR and its parents are created\n"
             "                if they do not exist\n"
             "  --wav FILE    write the music of the captured frames as a WAV file\n"
             "                (%.1f kHz, 16-bit, stereo)\n"
             "%s"
             "%s"
             "  --fps N       frames per second of the virtual clock, 1 to 1000\n"
             "                (default %d)%s\n"
             "  --seconds S   length of the capture in seconds (default: the credits\n"
             "                and one whole pass of the pages, %lld frames at %d fps,\n"
             "                %.1f s)\n"
             "  --from S      start the capture S seconds in; earlier frames are\n"
             "                computed but not written (default 0)\n"
             "  --sheet FILE  write one PNG of the credits, the loop's first scene and\n"
             "                every page of a pass, each fully shown, in a grid\n"
             "  --quiet       no progress bar\n"
             "  --help        this text\n"
             "\n"
             "Without %s nothing is written and the frame rate\n"
             "achieved is printed: a benchmark.\n"
             "\n"
             "%s",
             HAS_VIDEO ? " [--video FILE]" : "", HAS_VIDEO ? "[--lossless] " : "", SCREEN_WIDTH,
             SCREEN_HEIGHT, AUDIO_RATE / 1000.0, video, scale, fps,
             HAS_VIDEO ? "; also the video's frame rate" : "", static_cast<long long>(frames), fps,
             static_cast<double>(frame_time_ms(frames, fps)) / 1000,
             HAS_VIDEO ? "--out, --wav and --video" : "--out and --wav", STOP_TEXT);
    return text;
}

int parse_options(int argc, char **argv, CaptureOptions *o, char *error, int error_size) {
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        // --name=value and --name value are both accepted.
        char name[32];
        const char *value = nullptr;
        const char *eq = strncmp(arg, "--", 2) == 0 ? strchr(arg, '=') : nullptr;
        if (eq && eq - arg < static_cast<long>(sizeof name)) {
            memcpy(name, arg, eq - arg);
            name[eq - arg] = 0;
            value = eq + 1;
        } else {
            snprintf(name, sizeof name, "%s", arg);
            if (strlen(arg) >= sizeof name) name[0] = 0;
        }
        bool flag = !strcmp(name, "--help") || !strcmp(name, "-h") || !strcmp(name, "--quiet") ||
                    !strcmp(name, "-q") || !strcmp(name, "--lossless");
        bool takes_value = !strcmp(name, "--out") || !strcmp(name, "--wav") ||
                           !strcmp(name, "--video") || !strcmp(name, "--scale") ||
                           !strcmp(name, "--fps") || !strcmp(name, "--seconds") ||
                           !strcmp(name, "--from") || !strcmp(name, "--sheet");
        if (!flag && !takes_value) {
            snprintf(error, error_size, "unknown option '%s' (see --help)", arg);
            return 0;
        }
        if (flag) {
            if (value) {
                snprintf(error, error_size, "option %s takes no value", name);
                return 0;
            }
            if (!strcmp(name, "--help") || !strcmp(name, "-h"))
                o->help = true;
            else if (!strcmp(name, "--lossless"))
                o->lossless = true;
            else
                o->quiet = true;
            continue;
        }
        if (!value) {
            if (i + 1 >= argc) {
                snprintf(error, error_size, "option %s needs a value", name);
                return 0;
            }
            value = argv[++i];
        }
        if (!strcmp(name, "--sheet")) {
            if (!*value) {
                snprintf(error, error_size, "option %s needs a non-empty value", name);
                return 0;
            }
            o->sheet_path = value;
        } else if (!strcmp(name, "--out") || !strcmp(name, "--wav") || !strcmp(name, "--video")) {
            if (!*value) {
                snprintf(error, error_size, "option %s needs a non-empty value", name);
                return 0;
            }
            if (!strcmp(name, "--out"))
                o->out_dir = value;
            else if (!strcmp(name, "--wav"))
                o->wav_path = value;
            else
                o->video_path = value;
        } else if (!strcmp(name, "--scale")) {
            long scale;
            if (!parse_int(value, &scale)) {
                snprintf(error, error_size, "--scale: '%s' is not a whole number", value);
                return 0;
            }
            if (scale < 1 || scale > MAX_SCALE) {
                snprintf(error, error_size, "--scale: %s is out of range (1 to %d)", value,
                         MAX_SCALE);
                return 0;
            }
            o->scale = static_cast<int>(scale);
        } else if (!strcmp(name, "--fps")) {
            long fps;
            if (!parse_int(value, &fps)) {
                snprintf(error, error_size, "--fps: '%s' is not a whole number", value);
                return 0;
            }
            if (fps < 1 || fps > 1000) {
                snprintf(error, error_size, "--fps: %s is out of range (1 to 1000)", value);
                return 0;
            }
            o->fps = static_cast<int>(fps);
        } else {
            int64_t ms;
            if (value[0] == '-') {
                snprintf(error, error_size, "%s: '%s' is negative", name, value);
                return 0;
            }
            if (!parse_seconds(value, &ms)) {
                snprintf(error, error_size, "%s: '%s' is not a number of seconds", name, value);
                return 0;
            }
            if (ms > MAX_TIME_MS) {
                snprintf(error, error_size, "%s: '%s' is too long", name, value);
                return 0;
            }
            if (!strcmp(name, "--seconds")) {
                o->seconds_ms = ms;
                o->has_seconds = true;
            } else {
                o->from_ms = ms;
            }
        }
    }
    if (o->sheet_path && (o->out_dir || o->wav_path || o->video_path || o->has_seconds ||
                          o->from_ms || o->scale != 1 || o->lossless)) {
        snprintf(error, error_size,
                 "--sheet picks its own frames: give it without --out, --wav, --video, "
                 "--scale, --lossless, --seconds and --from");
        return 0;
    }
    if (o->video_path) {
        o->video_format = video_format_for(o->video_path);
        if (o->video_format < 0) {
            char endings[64] = "";
            for (int i = 0; i < video_format_count; ++i) {
                size_t n = strlen(endings);
                snprintf(endings + n, sizeof endings - n, "%s%s",
                         i == 0                        ? ""
                         : i + 1 == video_format_count ? " or "
                                                       : ", ",
                         video_formats[i].extension);
            }
            snprintf(error, error_size, "--video: '%s' does not end in %s", o->video_path, endings);
            return 0;
        }
    }
    if (o->video_path && o->has_seconds && o->seconds_ms == 0) {
        snprintf(error, error_size, "--seconds 0 gives --video no frame to hold");
        return 0;
    }
    if (o->lossless && !o->video_path) {
        snprintf(error, error_size, "--lossless applies to --video (PNG frames are always exact)");
        return 0;
    }
    if (o->lossless && !video_formats[o->video_format].lossless_codec) {
        snprintf(error, error_size, "--lossless: a %s file cannot hold lossless video",
                 video_formats[o->video_format].extension);
        return 0;
    }
    if (o->scale != 1 && !o->out_dir && !o->video_path) {
        snprintf(error, error_size, "--scale applies to --out and --video");
        return 0;
    }
    if (o->from_ms + o->seconds_ms > MAX_TIME_MS) {
        snprintf(error, error_size, "--from and --seconds together reach past %lld s",
                 static_cast<long long>(MAX_TIME_MS / 1000));
        return 0;
    }
    return 1;
}
