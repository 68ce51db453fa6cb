// The capture tool's command line and the arithmetic of the captured span.
#include "options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/script.h"
#include "audio_out.h"
#include "base/screen.h"
#include "paths.h"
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

// A whole-number option's value from low to high; 0 with error set.
int parse_whole(const char *name, const char *value, long low, long high, int *out,
                ToolError *error) {
    long v;
    if (!parse_int(value, &v))
        return tool_error(error, "%s: '%s' is not a whole number", name, value);
    if (v < low || v > high)
        return tool_error(error, "%s: %s is out of range (%ld to %ld)", name, value, low, high);
    *out = static_cast<int>(v);
    return 1;
}

// "1920x1080" to its two sides. 1 on success.
int parse_size(const char *text, int *width, int *height) {
    long w = 0, h = 0;
    int n = 0;
    const char *p = text;
    while (*p >= '0' && *p <= '9' && n < 6) w = w * 10 + (*p++ - '0'), ++n;
    if (n == 0 || (*p != 'x' && *p != 'X')) return 0;
    ++p;
    n = 0;
    while (*p >= '0' && *p <= '9' && n < 6) h = h * 10 + (*p++ - '0'), ++n;
    if (n == 0 || *p) return 0;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return 1;
}

// The frame after a table of steps run from frame on.
int64_t walk_table(int64_t frame, const ScriptStep *steps, int count, int fps);

} // namespace

int64_t frame_time_ms(int64_t frame, int fps) {
    return frame * 1000 / fps;
}

int64_t frame_after_wait(int64_t frame, int64_t ms, int fps) {
    const int64_t start = frame_time_ms(frame, fps);
    for (;;) {
        const int64_t now = frame_time_ms(frame, fps);
        ++frame;
        if (now - start >= ms) return frame;
    }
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

namespace {
int64_t walk_table(int64_t frame, const ScriptStep *steps, int count, int fps) {
    for (int i = 0; i < count; ++i) {
        const ScriptStep &step = steps[i];
        if (step.action == STEP_WAIT) frame = frame_after_wait(frame, step.value, fps);
        if (step.action != STEP_PAGE) continue;
        for (int line = 0; line < PAGE_LINES; ++line)
            frame = frame_after_wait(frame, PAGE_LINE_WAIT_MS, fps);
    }
    return frame;
}
} // namespace

int64_t loop_start_frame(int fps) {
    return walk_table(0, credit_steps, credit_step_count, fps);
}

int64_t loop_pass_frame(int pass, int fps) {
    int64_t frame = loop_start_frame(fps);
    for (int p = 0; p < pass; ++p) frame = walk_table(frame, loop_steps, loop_step_count, fps);
    return frame;
}

int64_t default_span_frames(int fps) {
    return loop_pass_frame(1, fps);
}

namespace {

// What this build can do: the video options only with FFmpeg's libraries,
// and the ways to stop it that its system has.
#ifdef RESULTRO_CAPTURE_VIDEO
constexpr bool HAS_VIDEO = true;
#else
constexpr bool HAS_VIDEO = false;
#endif
#ifdef _WIN32
constexpr bool ON_WINDOWS = true;
#else
constexpr bool ON_WINDOWS = false;
#endif

// Appends to a text that fills a buffer of a given size.
void append(char *text, size_t size, const char *format, ...) {
    const size_t used = strlen(text);
    va_list args;
    va_start(args, format);
    vsnprintf(text + used, size - used, format, args);
    va_end(args);
}

} // namespace

const char *usage_text() {
    static char text[6144];
    if (text[0]) return text;
    const size_t size = sizeof text;
    const int fps = 60;
    int64_t frames = default_span_frames(fps);
    char formats[1024] = "", lossless[512] = "", refused[128] = "";
    const VideoFormat &webm = video_formats[video_format_for("x.webm")];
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
    if (HAS_VIDEO)
        append(text, size,
               "Usage: resultro-capture [--out DIR] [--wav FILE] [--video FILE] [--scale N]\n"
               "                        [--canvas WxH] [--quality N] [--lossless]\n"
               "                        [--subtitles FILE] [--fps N] [--seconds S] [--from S]\n"
               "                        [--loop] [--quiet]\n");
    else
        append(text, size,
               "Usage: resultro-capture [--out DIR] [--wav FILE] [--scale N] [--subtitles FILE]\n"
               "                        [--fps N] [--seconds S] [--from S] [--loop] [--quiet]\n");
    append(text, size,
           "       resultro-capture --sheet FILE.png\n"
           "\n"
           "Runs the presentation on a virtual clock, as fast as the machine allows,\n"
           "and records it. Run it from the folder that holds data/.\n"
           "\n"
           "  --out DIR     write frame k as DIR/frame_%%06d.png (%d x %d RGB, or\n"
           "                enlarged by --scale); DIR and its parents are created\n"
           "                if they do not exist\n"
           "  --wav FILE    write the music of the captured frames as a WAV file\n"
           "                (%.1f kHz, 16-bit, stereo)\n",
           SCREEN_WIDTH, SCREEN_HEIGHT, AUDIO_RATE / 1000.0);
    if (HAS_VIDEO)
        append(text, size,
               "  --video FILE  encode the frames and the music into one video file, with\n"
               "                the texts as captions and a chapter per scene and page;\n"
               "                its ending chooses the container and the codecs:\n"
               "%s",
               formats);
    append(text, size,
           "  --scale N     enlarge every frame N times with hard-edged pixels, 1 to %d\n"
           "                (default 1; 4 gives %d x %d), for %s\n",
           MAX_SCALE, 4 * SCREEN_WIDTH, 4 * SCREEN_HEIGHT,
           HAS_VIDEO ? "--video and --out" : "--out");
    if (HAS_VIDEO)
        append(text, size,
               "  --canvas WxH  a video frame of that size (even sides, e.g. 1920x1080),\n"
               "                black, with the frame at its centre enlarged by the\n"
               "                largest whole factor that fits, or by --scale\n"
               "  --quality N   the video encoder's CRF: lower is better and larger\n"
               "                (default %d, 0 to %d; %d for .webm, 0 to %d)\n"
               "  --lossless    store the frames of --video exactly, in RGB:\n"
               "%s"
               "                (not in %s)\n",
               video_formats[0].default_quality, video_formats[0].max_quality, webm.default_quality,
               webm.max_quality, lossless, refused);
    append(text, size,
           "  --subtitles FILE  write the texts as captions, each from its arrival to\n"
           "                its leaving, as WebVTT (.vtt) or SubRip (.srt)\n"
           "  --fps N       frames per second of the virtual clock, 1 to 1000\n"
           "                (default %d)%s\n"
           "  --seconds S   length of the capture in seconds (default: the credits\n"
           "                and one whole pass of the pages, %lld frames at %d fps,\n"
           "                %.1f s)\n"
           "  --from S      start the capture S seconds in; earlier frames are\n"
           "                computed but not written (default 0)\n"
           "  --loop        record one pass of the pages without the credits (the\n"
           "                second pass, which starts as it ends), to repeat\n"
           "  --sheet FILE  write one PNG of the credits, the loop's first scene and\n"
           "                every page of a pass, each fully shown, in a grid\n"
           "  --quiet       no progress bar\n"
           "  --help        this text\n"
           "\n",
           fps, HAS_VIDEO ? "; also the video's frame rate" : "", static_cast<long long>(frames),
           fps, static_cast<double>(frame_time_ms(frames, fps)) / 1000);
    if (HAS_VIDEO)
        append(text, size,
               "Without --out, --wav, --video and --subtitles nothing is written and the\n"
               "frame rate achieved is printed: a benchmark. With --video or --subtitles\n"
               "the chapters are printed as a video site reads them from a description.\n"
               "\n");
    else
        append(text, size,
               "Without --out, --wav and --subtitles nothing is written and the frame\n"
               "rate achieved is printed: a benchmark. With --subtitles the chapters are\n"
               "printed as a video site reads them from a description.\n"
               "\n");
    if (ON_WINDOWS)
        append(text, size,
               "Ctrl-C, Ctrl-Break, closing the console window, logging off or shutting\n"
               "down stops the capture and finishes every file with the frames made so far.\n"
               "\n"
               "Exit codes: 0 done, 1 run-time failure, 2 bad command line, 130 stopped\n"
               "by Ctrl-C or Ctrl-Break, 129 by closing the window, logging off or\n"
               "shutting down.\n");
    else
        append(text, size,
               "Ctrl-C, SIGTERM or SIGHUP stops the capture and finishes every file with\n"
               "the frames made so far%s.\n"
               "\n"
               "Exit codes: 0 done, 1 run-time failure, 2 bad command line,\n"
               "129, 130 or 143 stopped by SIGHUP, SIGINT or SIGTERM.\n",
               HAS_VIDEO ? "; an MP4 file plays up to its last whole second\neven if the "
                           "capture is killed"
                         : "");
    return text;
}

int parse_options(int argc, char **argv, CaptureOptions *o, ToolError *error) {
    const char *quality_text = ""; // as given, for its message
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
                    !strcmp(name, "-q") || !strcmp(name, "--lossless") || !strcmp(name, "--loop");
        bool takes_value =
            !strcmp(name, "--out") || !strcmp(name, "--wav") || !strcmp(name, "--video") ||
            !strcmp(name, "--scale") || !strcmp(name, "--fps") || !strcmp(name, "--seconds") ||
            !strcmp(name, "--from") || !strcmp(name, "--sheet") || !strcmp(name, "--canvas") ||
            !strcmp(name, "--quality") || !strcmp(name, "--subtitles");
        if (!flag && !takes_value) {
            return tool_error(error, "unknown option '%s' (see --help)", arg);
        }
        if (flag) {
            if (value) {
                return tool_error(error, "option %s takes no value", name);
            }
            if (!strcmp(name, "--help") || !strcmp(name, "-h"))
                o->help = true;
            else if (!strcmp(name, "--lossless"))
                o->lossless = true;
            else if (!strcmp(name, "--loop"))
                o->loop = true;
            else
                o->quiet = true;
            continue;
        }
        if (!value) {
            if (i + 1 >= argc) {
                return tool_error(error, "option %s needs a value", name);
            }
            value = argv[++i];
        }
        if (!strcmp(name, "--sheet")) {
            if (!*value) {
                return tool_error(error, "option %s needs a non-empty value", name);
            }
            o->sheet_path = value;
        } else if (!strcmp(name, "--subtitles")) {
            if (!ends_with(value, ".vtt") && !ends_with(value, ".srt")) {
                return tool_error(error, "--subtitles: '%s' does not end in .vtt or .srt", value);
            }
            o->subtitles_path = value;
            o->subtitles_srt = ends_with(value, ".srt");
        } else if (!strcmp(name, "--canvas")) {
            int w, h;
            if (!parse_size(value, &w, &h)) {
                return tool_error(error, "--canvas: '%s' is not a size such as 1920x1080", value);
            }
            // Even sides, as 4:2:0 video needs.
            if (w < SCREEN_WIDTH || h < SCREEN_HEIGHT || w > MAX_CANVAS || h > MAX_CANVAS ||
                w % 2 || h % 2) {
                return tool_error(error,
                                  "--canvas: %s is out of range (even sides, %d x %d to %d x %d)",
                                  value, SCREEN_WIDTH, SCREEN_HEIGHT, MAX_CANVAS, MAX_CANVAS);
            }
            o->canvas_width = w;
            o->canvas_height = h;
        } else if (!strcmp(name, "--quality")) {
            // Its range is the format's, said once the format is known.
            long v;
            if (!parse_int(value, &v))
                return tool_error(error, "%s: '%s' is not a whole number", name, value);
            quality_text = value;
            o->quality = static_cast<int>(std::clamp<long>(v, 0, INT_MAX));
        } else if (!strcmp(name, "--out") || !strcmp(name, "--wav") || !strcmp(name, "--video")) {
            if (!*value) {
                return tool_error(error, "option %s needs a non-empty value", name);
            }
            if (!strcmp(name, "--out"))
                o->out_dir = value;
            else if (!strcmp(name, "--wav"))
                o->wav_path = value;
            else
                o->video_path = value;
        } else if (!strcmp(name, "--scale")) {
            if (!parse_whole(name, value, 1, MAX_SCALE, &o->scale, error)) return 0;
            o->has_scale = true;
        } else if (!strcmp(name, "--fps")) {
            if (!parse_whole(name, value, 1, 1000, &o->fps, error)) return 0;
        } else {
            int64_t ms;
            if (value[0] == '-') {
                return tool_error(error, "%s: '%s' is negative", name, value);
            }
            if (!parse_seconds(value, &ms)) {
                return tool_error(error, "%s: '%s' is not a number of seconds", name, value);
            }
            if (ms > MAX_TIME_MS) {
                return tool_error(error, "%s: '%s' is too long", name, value);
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
        return tool_error(error,
                          "--sheet picks its own frames: give it without --out, --wav, --video, "
                          "--scale, --lossless, --seconds and --from");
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
            return tool_error(error, "--video: '%s' does not end in %s", o->video_path, endings);
        }
    }
    if (o->video_path && o->has_seconds && o->seconds_ms == 0) {
        return tool_error(error, "--seconds 0 gives --video no frame to hold");
    }
    if (o->lossless && !o->video_path) {
        return tool_error(error, "--lossless applies to --video (PNG frames are always exact)");
    }
    if (o->lossless && !video_formats[o->video_format].lossless_codec) {
        return tool_error(error, "--lossless: a %s file cannot hold lossless video",
                          video_formats[o->video_format].extension);
    }
    if (o->scale != 1 && !o->out_dir && !o->video_path) {
        return tool_error(error, "--scale applies to --out and --video");
    }
    if (o->sheet_path && (o->subtitles_path || o->loop || o->canvas_width || o->quality >= 0)) {
        return tool_error(
            error, "--sheet picks its own frames: give it without --subtitles, --loop, --canvas "
                   "and --quality");
    }
    if (o->loop && (o->has_seconds || o->from_ms)) {
        return tool_error(error, "--loop records one pass of the loop: give it without "
                                 "--seconds and --from");
    }
    if (o->canvas_width) {
        if (!o->video_path) {
            return tool_error(error, "--canvas applies to --video");
        }
        const int fit = std::min(o->canvas_width / SCREEN_WIDTH, o->canvas_height / SCREEN_HEIGHT);
        if (!o->has_scale) {
            o->scale = std::min(fit, MAX_SCALE);
        } else if (o->scale > fit) {
            return tool_error(error, "--scale %d gives %d x %d, larger than --canvas %dx%d",
                              o->scale, o->scale * SCREEN_WIDTH, o->scale * SCREEN_HEIGHT,
                              o->canvas_width, o->canvas_height);
        }
    }
    if (o->quality >= 0) {
        if (!o->video_path || o->lossless) {
            return tool_error(error, "--quality applies to --video without --lossless");
        }
        const VideoFormat &f = video_formats[o->video_format];
        if (o->quality > f.max_quality || quality_text[0] == '-') {
            return tool_error(error, "--quality: %s is out of range for %s (0 to %d)", quality_text,
                              f.extension, f.max_quality);
        }
    }
    if (o->from_ms + o->seconds_ms > MAX_TIME_MS) {
        return tool_error(error, "--from and --seconds together reach past %lld s",
                          static_cast<long long>(MAX_TIME_MS / 1000));
    }
    return 1;
}
