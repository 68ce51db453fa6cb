// The capture tool's command line and the arithmetic of the captured span.
#include "options.h"

#include <algorithm>
#include <climits>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/timeline.h"
#include "audio_out.h"
#include "base/screen.h"
#include "option_table.h"
#include "paths.h"
#include "video_out.h"

namespace {

// Non-negative decimal seconds ("12", "0.5", ".25", "3.") to whole
// milliseconds, rounded to nearest. 1 on success.
int parse_seconds(const char *text, int64_t *ms) {
    // Works in integers throughout: whole seconds and a four-digit fraction are gathered apart and
    // joined at the end. "1.2345" gives whole 1 and fraction 2345, so (2345 + 5) / 10 = 235 and
    // the result is 1235 ms. No sign or space is accepted, because only digits and one point are
    // read.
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
            // Digits past the fourth are dropped but still counted, so the fourth alone decides
            // the rounding: "0.00049" keeps 4, and (4 + 5) / 10 is 0.
            if (place < 4) fraction = fraction * 10 + (*p - '0');
            ++place;
            ++digits;
            ++p;
        }
        // Pads a short fraction to four places: ".25" has gathered 25, becomes 2500 here and ends
        // as 250 ms. With no digits after the point it stays 0.
        for (; place < 4; ++place) fraction *= 10;
    }
    // The digit count covers both sides of the point, so "3." and ".25" pass while a lone "." and
    // an empty text fail. Anything left over, as in "12s", fails too.
    if (digits == 0 || *p != 0) return 0;
    *ms = whole * 1000 + (fraction + 5) / 10;
    return 1;
}

int parse_int(const char *text, long *value) {
    // strtol would leave end at the terminator for an empty text, which the test below would take
    // for a good number.
    if (!*text) return 0;
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise be taken for one of its own.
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
    // At most six digits are read for each side, so neither product can overflow even a 32-bit
    // long. A seventh digit is left at p and then fails the test for the "x", or for the end of
    // the text after the height.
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

} // namespace

int64_t frames_in(int64_t ms, int fps) {
    // Rounds up, so a part of a frame counts as a whole one and any span above zero holds at least
    // one frame. At 60 fps, 500 ms gives 30999 / 1000 = 30 frames and 17 ms gives 2019 / 1000 = 2;
    // 0 ms gives 0.
    return (ms * fps + 999) / 1000;
}

int64_t span_samples(int64_t count, int fps) {
    // The samples in the first count frames, rounded down, with one sample covering all channels.
    // A single frame's share has to be taken as the difference of two such totals, as
    // capture_present does, so that rounding never builds up. At a rate of 100 and 30 fps the
    // totals would be 3, 6 and 10, so the frames get 3, 3 and 4 samples.
    return count * AUDIO_RATE / fps;
}

int64_t default_span_frames(int fps) {
    // Frames are numbered from 0, so the number of the second pass's first frame is also the count
    // of frames before it. A --loop capture starts on that same frame.
    return timeline_pass_start(edition_timeline(fps), 2);
}

namespace {

// --quality as given, for the message naming its range once the format is
// known.
const char *quality_given = "";

// What this build can do: the video options only with FFmpeg's libraries,
// and the ways to stop it that its system has.
#ifdef RESULTRO_CAPTURE_VIDEO
constexpr bool HAS_VIDEO = true;
#else
// A constant rather than a macro, so both branches of the tests on it are compiled in every build.
constexpr bool HAS_VIDEO = false;
#endif
#ifdef _WIN32
constexpr bool ON_WINDOWS = true;
#else
constexpr bool ON_WINDOWS = false;
#endif

// printf into a string.
__attribute__((format(printf, 1, 2))) std::string format(const char *f, ...) {
    // Longer text is cut to 2047 characters, still terminated. A literal percent sign in a help
    // text that goes through here must be doubled, as in frame_%%06d.png.
    char text[2048];
    va_list args;
    va_start(args, f);
    vsnprintf(text, sizeof text, f, args);
    va_end(args);
    return text;
}

// Each row of the table carries one of these and take_option switches on it, so their order need
// not match the table's. A new option needs a value here, a row and a case.
enum {
    OPT_OUT,
    OPT_WAV,
    OPT_VIDEO,
    OPT_SCALE,
    OPT_CANVAS,
    OPT_QUALITY,
    OPT_LOSSLESS,
    OPT_SUBTITLES,
    OPT_FPS,
    OPT_SECONDS,
    OPT_FROM,
    OPT_LOOP,
    OPT_SHEET,
    OPT_QUIET,
    OPT_HELP,
};

// The options in the order --help gives them; what this build cannot do
// is read (and refused where it is checked) but not offered.
const std::vector<ToolOption> &options_table() {
    // Built on the first call and shared from then on. parse_options holds pointers to its rows,
    // so the table must not change once it is filled.
    static std::vector<ToolOption> table;
    if (!table.empty()) return table;
    std::string formats, lossless, refused;
    // Looked up by ending, so this row may stand anywhere, but it has to exist because the index
    // is used unchecked. The --quality help instead reads rows 0 and 1 by position and calls row 1
    // .mkv, so the order of those two matters.
    const VideoFormat &webm = video_formats[video_format_for("x.webm")];
    for (int i = 0; i < video_format_count; ++i) {
        const VideoFormat &f = video_formats[i];
        formats += format("  %-6s %s\n", f.extension, f.summary);
        // The help sorts formats by lossless_summary, while check_together decides by
        // lossless_codec. The two fields must be set or left null together, or the help and the
        // check disagree.
        if (f.lossless_summary)
            lossless += format("  %-6s %s\n", f.extension, f.lossless_summary);
        else
            refused += (refused.empty() ? "" : ", ") + std::string(f.extension);
    }
    // Only for the figures quoted in the help. Parsing does not assign it, so the rate in force
    // without --fps is the one the options start with, and the two must agree.
    const int fps = 60;
    const int64_t frames = default_span_frames(fps);
    const auto video = [](std::string help) { return HAS_VIDEO ? help : std::string(); };
    // A row gives the long name, the short name, the value's placeholder, the id and the help. The
    // rows with a null placeholder are the flags, whose cases in take_option do not look at the
    // value.
    table = {
        {"--out", nullptr, "DIR", OPT_OUT,
         format("write frame k as DIR/frame_%%06d.png (%d x %d RGB, or\n"
                "enlarged by --scale); DIR and its parents are created\n"
                "if they do not exist\n",
                SCREEN_WIDTH, SCREEN_HEIGHT)},
        {"--wav", nullptr, "FILE", OPT_WAV,
         format("write the music of the captured frames as a WAV file\n"
                "(%.1f kHz, 16-bit, stereo)\n",
                AUDIO_RATE / 1000.0)},
        {"--video", nullptr, "FILE", OPT_VIDEO,
         video("encode the frames and the music into one video file, with\n"
               "the texts as captions and a chapter per scene and page;\n"
               "its ending chooses the container and the codecs:\n" +
               formats)},
        {"--scale", nullptr, "N", OPT_SCALE,
         format("enlarge every frame N times with hard-edged pixels, 1 to %d\n"
                "(default 1; 4 gives %d x %d), for %s\n",
                MAX_SCALE, 4 * SCREEN_WIDTH, 4 * SCREEN_HEIGHT,
                HAS_VIDEO ? "--video and --out" : "--out")},
        {"--canvas", nullptr, "WxH", OPT_CANVAS,
         video("a video frame of that size (even sides, e.g. 1920x1080),\n"
               "black, with the frame at its centre enlarged by the\n"
               "largest whole factor that fits, or by --scale\n")},
        {"--quality", nullptr, "N", OPT_QUALITY,
         video(format("the video encoder's CRF: lower is better and larger\n"
                      "(default %d, %d for .mkv, 0 to %d; %d for .webm, 0 to %d)\n",
                      video_formats[0].default_quality, video_formats[1].default_quality,
                      video_formats[0].max_quality, webm.default_quality, webm.max_quality))},
        {"--lossless", nullptr, nullptr, OPT_LOSSLESS,
         video("store the frames of --video exactly, in RGB:\n" + lossless + "(not in " + refused +
               ")\n")},
        {"--subtitles", nullptr, "FILE", OPT_SUBTITLES,
         "write the texts as captions, each from its arrival to\n"
         "its leaving, as WebVTT (.vtt) or SubRip (.srt)\n"},
        {"--fps", nullptr, "N", OPT_FPS,
         format("frames per second of the virtual clock, 1 to 1000\n"
                "(default %d)%s\n",
                fps, HAS_VIDEO ? "; also the video's frame rate" : "")},
        {"--seconds", nullptr, "S", OPT_SECONDS,
         format("length of the capture in seconds (default: the credits\n"
                "and one whole pass of the pages, %lld frames at %d fps,\n"
                "%.1f s)\n",
                static_cast<long long>(frames), fps,
                static_cast<double>(tick_ms(frames, fps)) / 1000)},
        {"--from", nullptr, "S", OPT_FROM,
         "start the capture S seconds in; earlier frames are\n"
         "computed but not written (default 0)\n"},
        {"--loop", nullptr, nullptr, OPT_LOOP,
         "record one pass of the pages without the credits (the\n"
         "second pass, which starts as it ends), to repeat\n"},
        {"--sheet", nullptr, "FILE", OPT_SHEET,
         "write one PNG of the credits, the loop's first scene and\n"
         "every page of a pass, each fully shown, in a grid\n"},
        {"--quiet", "-q", nullptr, OPT_QUIET, "no progress bar\n"},
        {"--help", "-h", nullptr, OPT_HELP, "this text\n"},
    };
    return table;
}

// A value that names a file or folder.
int take_path(const char *name, const char *value, const char **out, ToolError *error) {
    // The paths are later tested for null to see whether an output was asked for, so an empty one
    // would count as given. Only the pointer is stored, so the text must outlive the options.
    if (!*value) return tool_error(error, "option %s needs a non-empty value", name);
    *out = value;
    return 1;
}

// "12.5" seconds, not negative, within the longest span.
int take_seconds(const char *name, const char *value, int64_t *ms, ToolError *error) {
    // Tested first to give the clearer message, since parse_seconds would refuse a sign as not a
    // number. This goes by the character, so "-0" is refused as well.
    if (value[0] == '-') return tool_error(error, "%s: '%s' is negative", name, value);
    if (!parse_seconds(value, ms))
        return tool_error(error, "%s: '%s' is not a number of seconds", name, value);
    if (*ms > MAX_TIME_MS) return tool_error(error, "%s: '%s' is too long", name, value);
    return 1;
}

// One option's value into the options; 0 with error set.
int take_option(const ToolOption &option, const char *value, CaptureOptions *o, ToolError *error) {
    // Checks each value on its own and leaves conflicts between options to check_together. The
    // cases simply assign, so a repeated option keeps its last value.
    const char *name = option.name;
    switch (option.id) {
    case OPT_HELP:
        // Parsing goes on after this, so main prints the help only when the rest of the command
        // line is accepted too.
        o->help = true;
        return 1;
    case OPT_QUIET:
        o->quiet = true;
        return 1;
    case OPT_LOSSLESS:
        o->lossless = true;
        return 1;
    case OPT_LOOP:
        o->loop = true;
        return 1;
    case OPT_OUT:
        return take_path(name, value, &o->out_dir, error);
    case OPT_WAV:
        return take_path(name, value, &o->wav_path, error);
    case OPT_VIDEO:
        return take_path(name, value, &o->video_path, error);
    case OPT_SHEET:
        return take_path(name, value, &o->sheet_path, error);
    case OPT_SUBTITLES:
        // An empty value needs no test of its own, as it has neither ending.
        if (!ends_with(value, ".vtt") && !ends_with(value, ".srt"))
            return tool_error(error, "--subtitles: '%s' does not end in .vtt or .srt", value);
        o->subtitles_path = value;
        o->subtitles_srt = ends_with(value, ".srt");
        return 1;
    case OPT_CANVAS: {
        int w, h;
        if (!parse_size(value, &w, &h))
            return tool_error(error, "--canvas: '%s' is not a size such as 1920x1080", value);
        // Even sides, as 4:2:0 video needs.
        if (w < SCREEN_WIDTH || h < SCREEN_HEIGHT || w > MAX_CANVAS || h > MAX_CANVAS || w % 2 ||
            h % 2)
            return tool_error(error,
                              "--canvas: %s is out of range (even sides, %d x %d to %d x %d)",
                              value, SCREEN_WIDTH, SCREEN_HEIGHT, MAX_CANVAS, MAX_CANVAS);
        o->canvas_width = w;
        o->canvas_height = h;
        return 1;
    }
    case OPT_QUALITY: {
        // Its range is the format's, said once the format is known.
        long v;
        if (!parse_int(value, &v))
            return tool_error(error, "%s: '%s' is not a whole number", name, value);
        quality_given = value;
        // A negative quality means that none was given, so the value is clamped to 0 or more to
        // stay apart from that. "-5" becomes 0 here, and check_together finds the minus sign in
        // quality_given instead.
        o->quality = static_cast<int>(std::clamp<long>(v, 0, INT_MAX));
        return 1;
    }
    case OPT_SCALE:
        // Tells an explicit --scale 1 from the default, which matters with --canvas: the first
        // keeps the frame at its own size, the second lets it grow to fit.
        o->has_scale = true;
        return parse_whole(name, value, 1, MAX_SCALE, &o->scale, error);
    case OPT_FPS:
        return parse_whole(name, value, 1, 1000, &o->fps, error);
    case OPT_SECONDS:
        // Tells --seconds 0, a capture of no frames, from no --seconds at all, which takes the
        // default span. --from needs no such flag, as 0 is the same as leaving it out.
        o->has_seconds = true;
        return take_seconds(name, value, &o->seconds_ms, error);
    case OPT_FROM:
        return take_seconds(name, value, &o->from_ms, error);
    }
    // An id without a case lands here and is accepted with no effect.
    return 1;
}

// The video file's format from its ending; 0 with error set.
int take_video_format(CaptureOptions *o, ToolError *error) {
    o->video_format = video_format_for(o->video_path);
    if (o->video_format >= 0) return 1;
    // Joined as a phrase: three endings would read "A, B or C". Each snprintf gets only the room
    // that remains, so a longer list is cut short rather than written past the array.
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

// The options against each other; 0 with error set.
int check_together(CaptureOptions *o, ToolError *error) {
    // Each test goes by the stored value where it can, so --scale 1 or --from 0 passes beside
    // --sheet because it changes nothing. --fps and --quiet may accompany --sheet.
    if (o->sheet_path && (o->out_dir || o->wav_path || o->video_path || o->has_seconds ||
                          o->from_ms || o->scale != 1 || o->lossless))
        return tool_error(error,
                          "--sheet picks its own frames: give it without --out, --wav, --video, "
                          "--scale, --lossless, --seconds and --from");
    // Has to come before the --lossless and --quality tests, which index video_formats with the
    // number found here.
    if (o->video_path && !take_video_format(o, error)) return 0;
    if (o->video_path && o->has_seconds && o->seconds_ms == 0)
        return tool_error(error, "--seconds 0 gives --video no frame to hold");
    if (o->lossless && !o->video_path)
        return tool_error(error, "--lossless applies to --video (PNG frames are always exact)");
    // The test above has already returned if there is no --video, so video_format is a valid index
    // here.
    if (o->lossless && !video_formats[o->video_format].lossless_codec)
        return tool_error(error, "--lossless: a %s file cannot hold lossless video",
                          video_formats[o->video_format].extension);
    if (o->scale != 1 && !o->out_dir && !o->video_path)
        return tool_error(error, "--scale applies to --out and --video");
    if (o->sheet_path && (o->subtitles_path || o->loop || o->canvas_width || o->quality >= 0))
        return tool_error(
            error, "--sheet picks its own frames: give it without --subtitles, --loop, --canvas "
                   "and --quality");
    // main takes both the first and the last frame of a --loop capture from the timeline, so
    // neither option would have a say.
    if (o->loop && (o->has_seconds || o->from_ms))
        return tool_error(error, "--loop records one pass of the loop: give it without "
                                 "--seconds and --from");
    if (o->canvas_width) {
        if (!o->video_path) return tool_error(error, "--canvas applies to --video");
        // The largest whole factor at which both sides fit; a canvas 3 screens wide and 2.5 high
        // gives 2. It is at least 1, because take_option refuses a canvas smaller than the screen.
        const int fit = std::min(o->canvas_width / SCREEN_WIDTH, o->canvas_height / SCREEN_HEIGHT);
        // The fitted factor is stored as the scale itself, so PNG frames written by --out in the
        // same run are enlarged by it too. An explicit scale is kept as given and only checked
        // against the fit.
        if (!o->has_scale)
            o->scale = std::min(fit, MAX_SCALE);
        else if (o->scale > fit)
            return tool_error(error, "--scale %d gives %d x %d, larger than --canvas %dx%d",
                              o->scale, o->scale * SCREEN_WIDTH, o->scale * SCREEN_HEIGHT,
                              o->canvas_width, o->canvas_height);
    }
    if (o->quality >= 0) {
        if (!o->video_path || o->lossless)
            return tool_error(error, "--quality applies to --video without --lossless");
        const VideoFormat &f = video_formats[o->video_format];
        // The upper bound is tested on the number, the sign on the text as typed, since the stored
        // value has been clamped. The message quotes the text for the same reason.
        if (o->quality > f.max_quality || quality_given[0] == '-')
            return tool_error(error, "--quality: %s is out of range for %s (0 to %d)",
                              quality_given, f.extension, f.max_quality);
    }
    // take_seconds holds each value to the limit by itself; this holds the end of the span to it
    // as well. Reaching it exactly is allowed.
    if (o->from_ms + o->seconds_ms > MAX_TIME_MS)
        return tool_error(error, "--from and --seconds together reach past %lld s",
                          static_cast<long long>(MAX_TIME_MS / 1000));
    return 1;
}

} // namespace

const char *usage_text() {
    // Built once and then left alone, which keeps the returned pointer valid. After a bad command
    // line, fail() in main prints this text only up to its first blank line, so the usage lines
    // must come first with no blank line among them.
    static std::string text;
    if (!text.empty()) return text.c_str();
    const std::vector<ToolOption> &table = options_table();
    if (HAS_VIDEO)
        text += "Usage: resultro-capture [--out DIR] [--wav FILE] [--video FILE] [--scale N]\n"
                "                        [--canvas WxH] [--quality N] [--lossless]\n"
                "                        [--subtitles FILE] [--fps N] [--seconds S] [--from S]\n"
                "                        [--loop] [--quiet]\n";
    else
        text += "Usage: resultro-capture [--out DIR] [--wav FILE] [--scale N] [--subtitles FILE]\n"
                "                        [--fps N] [--seconds S] [--from S] [--loop] [--quiet]\n";
    text += "       resultro-capture --sheet FILE.png\n"
            "\n"
            "Runs the presentation on a virtual clock, as fast as the machine allows,\n"
            "and records it. Run it from the folder that holds data/.\n"
            "\n" +
            options_help(table.data(), static_cast<int>(table.size()), 16) + "\n";
    // What is said here follows the branches of finish() in main: the rate is printed only when no
    // output was asked for, the chapters when captions are gathered. A change to one needs the
    // same change to the other.
    if (HAS_VIDEO)
        text += "Without --out, --wav, --video and --subtitles nothing is written and the\n"
                "frame rate achieved is printed: a benchmark. With --video or --subtitles\n"
                "the chapters are printed as a video site reads them from a description.\n"
                "\n";
    else
        text += "Without --out, --wav and --subtitles nothing is written and the frame\n"
                "rate achieved is printed: a benchmark. With --subtitles the chapters are\n"
                "printed as a video site reads them from a description.\n"
                "\n";
    // The codes for a stop are 128 plus the signal number that main's stop_causes holds: 128 + 1 =
    // 129 for a hang-up or a closing window, 128 + 2 = 130 for an interrupt, 128 + 15 = 143 for
    // SIGTERM.
    if (ON_WINDOWS)
        text += "Ctrl-C, Ctrl-Break, closing the console window, logging off or shutting\n"
                "down stops the capture and finishes every file with the frames made so far.\n"
                "\n"
                "Exit codes: 0 done, 1 run-time failure, 2 bad command line, 130 stopped\n"
                "by Ctrl-C or Ctrl-Break, 129 by closing the window, logging off or\n"
                "shutting down.\n";
    else
        text += std::string("Ctrl-C, SIGTERM or SIGHUP stops the capture and finishes every file "
                            "with\nthe frames made so far") +
                (HAS_VIDEO ? "; an MP4 file plays up to its last whole second\neven if the "
                             "capture is killed"
                           : "") +
                ".\n"
                "\n"
                "Exit codes: 0 done, 1 run-time failure, 2 bad command line,\n"
                "129, 130 or 143 stopped by SIGHUP, SIGINT or SIGTERM.\n";
    return text.c_str();
}

int parse_options(int argc, char **argv, CaptureOptions *o, ToolError *error) {
    const std::vector<ToolOption> &table = options_table();
    for (int i = 1; i < argc; ++i) {
        const char *value;
        // The index goes in by address so that read_option can move it past the arguments it uses.
        const ToolOption *option = read_option(table.data(), static_cast<int>(table.size()), argc,
                                               argv, &i, &value, error);
        // A null option has two meanings. With error still empty the name is unknown and value
        // holds the text to quote; otherwise the message has already been written. The caller must
        // therefore pass error in empty.
        if (!option && !error->text[0])
            return tool_error(error, "unknown option '%s' (see --help)", value);
        // The first failure ends the parse and leaves the options partly filled, so they are not
        // to be used after a 0.
        if (!option || !take_option(*option, value, o, error)) return 0;
    }
    // Run once everything is read, so the order of options on the command line does not affect
    // which combinations are accepted.
    return check_together(o, error);
}
