// resultro-capture: the presentation's own start-up, script and frame loop
// on a virtual clock, with a presenter that records frames and a music
// driver that mixes only the samples of the frames presented.
#include <mikmod.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#include <unistd.h>
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include "app/display.h"
#include "app/music.h"
#include "app/script.h"
#include "app/startup.h"
#include "app/timeline.h"
#include "base/clock.h"
#include "base/bmp.h"
#include "base/data.h"
#include "audio_out.h"
#include "captions.h"
#include "contrast.h"
#include "options.h"
#include "outputs.h"
#include "paths.h"
#include "png_pool.h"
#include "progress.h"
#include "sheet.h"
#include "text_screen.h"
#include "tool_error.h"
#include "video_out.h"

namespace {

CaptureOptions options;
int64_t frames_presented = 0; // the virtual clock's only state
int64_t first_frame = 0;      // frames before this are run but not recorded
int64_t end_frame = -1;       // one past the last; -1 until the loop's second pass
int16_t *audio_chunk = nullptr;
bool needs_audio = false;    // for the WAV file or the video
bool needs_captions = false; // for the captions file or the video
std::chrono::steady_clock::time_point run_started;

// What stopped the capture: the exit code is 128 + its signal's number.
struct StopCause {
    int signal;
    const char *name;
};
const StopCause stop_causes[] = {
    {0, nullptr},
    {SIGINT, "SIGINT"},
    {SIGTERM, "SIGTERM"},
    {1, "SIGHUP"},
    {SIGINT, "Ctrl-C"},
    {SIGINT, "Ctrl-Break"},
    {1, "closing the console window"},
    {1, "logging off"},
    {1, "shutting down"},
};
enum {
    STOP_NONE,
    STOP_INT,
    STOP_TERM,
    STOP_HUP,
    STOP_CTRL_C,
    STOP_CTRL_BREAK,
    STOP_CLOSE,
    STOP_LOGOFF,
    STOP_SHUTDOWN
};
volatile std::sig_atomic_t stop_signal = STOP_NONE;

void on_stop_signal(int signal) {
    stop_signal = signal == SIGTERM ? STOP_TERM : signal == SIGINT ? STOP_INT : STOP_HUP;
#ifdef SIGPIPE
    // After a hang-up, a message to a terminal or pipe that has gone must
    // not end the run before its files are finished.
    if (signal != SIGINT && signal != SIGTERM) std::signal(SIGPIPE, SIG_IGN);
#endif
}

#ifdef _WIN32
// The console's events, Ctrl-C among them (taken here before the C
// library's handler). Closing the window, logging off and shutting down
// end the process as soon as the handler returns, so it waits instead:
// the frame loop sees the request, finishes every file and exits.
BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
        stop_signal = STOP_CTRL_C;
        return TRUE;
    case CTRL_BREAK_EVENT:
        stop_signal = STOP_CTRL_BREAK;
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        stop_signal = event == CTRL_CLOSE_EVENT    ? STOP_CLOSE
                      : event == CTRL_LOGOFF_EVENT ? STOP_LOGOFF
                                                   : STOP_SHUTDOWN;
        Sleep(INFINITE);
        return TRUE;
    }
    return FALSE;
}
#endif

int64_t frames_recorded() {
    return frames_presented > first_frame ? frames_presented - first_frame : 0;
}

std::vector<Chapter> chapters;

// Finishes every output with what was recorded so far. 1 when all went
// well; otherwise error holds the first failure, and every output is
// finished all the same.
int finish_outputs(ToolError *error) {
    bool ok = true;
    ToolError other;
    const auto keep_first = [&] {
        if (ok) *error = other;
        ok = false;
    };
    if (needs_captions) {
        captions_end(frames_recorded(), options.fps);
        chapters = join_short_chapters(
            plan_chapters(first_frame, frames_recorded(), options.fps, captions_start_blank()),
            options.fps);
    }
    if (options.subtitles_path && frames_recorded() > 0 &&
        !write_captions(options.subtitles_path, options.subtitles_srt, options.fps, &other))
        keep_first();
    if (options.out_dir && !png_pool_finish(&other)) keep_first();
    if (options.wav_path && !wav_finish(&other)) keep_first();
    const VideoExtras extras = {
        &caption_cues(), &chapters, show_title, show_by, find_language(show_language), show_build};
    if (options.video_path && !video_finish(&extras, &other)) keep_first();
    return ok ? 1 : 0;
}

[[noreturn]] void fail(int code, const char *message) {
    fprintf(stderr, "resultro-capture: %s\n", printable(message, true).c_str());
    if (code == 2) { // a bad command line also gets the usage lines
        const char *usage = usage_text();
        const char *end = strstr(usage, "\n\n");
        fprintf(stderr, "%.*s\n", end ? static_cast<int>(end - usage) : -1, usage);
    }
    exit(code);
}

int32_t virtual_clock() {
    return static_cast<int32_t>(tick_ms(frames_presented, options.fps));
}

// The chapters as a video site's description takes them.
void print_chapters() {
    if (!needs_captions || chapters.empty()) return;
    printf("Chapters, for the video's description:\n%s",
           chapter_list(chapters, options.fps).c_str());
    if (chapters.size() < static_cast<size_t>(SITE_MIN_CHAPTERS))
        printf("Note: video sites show chapters only from %d on, each at least %d s; this "
               "capture has %zu, so a site shows none.\n",
               SITE_MIN_CHAPTERS, SITE_MIN_CHAPTER_SECONDS, chapters.size());
}

[[noreturn]] void finish() {
    ToolError error;
    bool ok = finish_outputs(&error);
    if (options.sheet_path && ok && !sheet_write(options.sheet_path, &error)) ok = false;
    progress_end(frames_presented);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - run_started).count();
    shutdown();
    if (!ok) fail(1, error.text);
    if (options.sheet_path) {
        int width, height;
        sheet_size(&width, &height);
        printf("%s: %d frames in a %d x %d sheet (frames", printable(options.sheet_path).c_str(),
               sheet_cells(), width, height);
        for (int i = 0; i < sheet_cells(); i++)
            printf(" %lld", static_cast<long long>(sheet_frame(i)));
        printf(", as --out numbers them)\n");
        sheet_report(stdout);
    } else if (needs_captions) {
        print_chapters();
    } else if (!options.out_dir && !options.wav_path && !options.video_path) {
        double shown = static_cast<double>(frames_presented) / options.fps;
        double rate = seconds > 0 ? frames_presented / seconds : 0;
        printf("%lld frames (%.1f s at %d fps) in %.2f s: %.0f frames/s, %.1fx real time\n",
               static_cast<long long>(frames_presented), shown, options.fps, seconds, rate,
               seconds > 0 ? shown / seconds : 0);
    }
    fflush(stdout);
    exit(0);
}

// Stopped by a signal: every file keeps the frames recorded so far.
[[noreturn]] void finish_stopped() {
    const StopCause &cause = stop_causes[stop_signal];
    ToolError error;
    bool ok = finish_outputs(&error);
    progress_end(frames_presented);
    shutdown();
    if (!ok) fail(1, error.text);
    int64_t kept = frames_recorded();
    fprintf(stderr, "resultro-capture: stopped by %s; kept %lld frames (%.3f s)\n", cause.name,
            static_cast<long long>(kept), static_cast<double>(kept) / options.fps);
    print_chapters();
    fflush(stdout);
    exit(128 + cause.signal);
}

// Ends the run on a failure: the other outputs keep what they hold.
[[noreturn]] void abort_run(const ToolError &error) {
    ToolError ignored; // the failed output's own is the one said
    finish_outputs(&ignored);
    progress_end(frames_presented);
    shutdown();
    fail(1, error.text);
}

int capture_open(const char *, int, int) {
    return 1;
}

int capture_close() {
    return 1;
}

// Frame k's music is pulled here, right after its picture, as the real
// loop's MikMod_Update would: the sample count follows the virtual clock.
int capture_present(const uint32_t *pixels) {
    if (stop_signal) finish_stopped();
    int64_t k = frames_presented;
    if (options.sheet_path) {
        sheet_take(pixels, k);
        // The contrast pass measures on its own; of the other frames only
        // the kept ones need drawing.
        contrast_draw_frames(sheet_keeps(k + 1));
    }
    if (k >= first_frame) {
        // Each failure has its own message; none is made on a frame that
        // goes well.
        if (options.out_dir && !png_pool_submit(pixels, k)) {
            ToolError error;
            png_pool_finish(&error);
            abort_run(error);
        }
        int count = 0;
        if (needs_audio) {
            int64_t j = k - first_frame;
            count =
                static_cast<int>(span_samples(j + 1, options.fps) - span_samples(j, options.fps));
            audio_mix(audio_chunk, count);
        }
        if (options.wav_path && !wav_write(audio_chunk, count)) {
            ToolError error;
            wav_finish(&error);
            abort_run(error);
        }
        if (options.video_path && !video_submit(pixels, audio_chunk, count)) {
            ToolError error;
            video_finish(nullptr, &error);
            abort_run(error);
        }
        if (needs_captions) captions_take(k - first_frame, virtual_clock());
    } else if (needs_audio) {
        // Mixed and dropped, so the music stands where it would.
        int count =
            static_cast<int>(span_samples(k + 1, options.fps) - span_samples(k, options.fps));
        audio_mix(audio_chunk, count);
    }
    frames_presented = k + 1;
    progress_tick(frames_presented);
    if (frames_presented == end_frame) finish();
    return 1;
}

const DisplayLayer capture_layer = {capture_open, capture_present, capture_close};

void check_data_files() {
    for (const char *name : data_file_names) {
        FILE *file = open_data_file(name);
        if (!file) {
            const int saved = errno;
            char path[TOOL_PATH_MAX + DATA_NAME_MAX + 2];
            data_file_path(name, path, sizeof path);
            ToolError error;
            std::error_code ec;
            const auto status = std::filesystem::status(utf8_path(path), ec);
            if (saved == EFBIG)
                tool_error(&error, "%s is more than %d MiB, longer than a data file may be", path,
                           static_cast<int>(DATA_FILE_MAX >> 20));
            else if (!ec && std::filesystem::exists(status) &&
                     !std::filesystem::is_regular_file(status))
                tool_error(&error, "%s is %s, not a regular file", path,
                           std::filesystem::is_directory(status) ? "a folder"
                           : std::filesystem::is_fifo(status)    ? "a named pipe"
                                                                 : "a device or a socket");
            else
                tool_error(&error, "cannot open %s: %s (run from the folder that holds data/)",
                           path, strerror(saved));
            fail(1, error.text);
        }
        fclose(file);
        // A picture the reader refuses is named with the reason.
        const size_t length = strlen(name);
        if (length < 4 || strcmp(name + length - 4, ".bmp") != 0) continue;
        size_t size = 0;
        unsigned char *bytes = read_data_file(name, &size);
        BmpInfo info;
        uint32_t *pixels = bytes ? decode_bmp(bytes, size, &info) : nullptr;
        free(bytes);
        free(pixels);
        if (bytes && !pixels) {
            char path[TOOL_PATH_MAX + DATA_NAME_MAX + 2];
            data_file_path(name, path, sizeof path);
            ToolError error;
            tool_error(&error, "%s: %s (resultro-preflight says how to mend it)", path,
                       info.reason);
            fail(1, error.text);
        }
    }
}

// The folder --out names, made if need be, tried and locked; 0 with error
// set when it cannot take the frames.
int prepare_out_dir(const char *dir, ToolError *error) {
    std::error_code ec;
    const std::filesystem::path path = utf8_path(dir);
    if (!std::filesystem::exists(path, ec)) {
        if (!std::filesystem::create_directories(path, ec) && ec)
            return tool_error(error, "cannot create output folder %s: %s", dir,
                              ec.message().c_str());
    } else if (!std::filesystem::is_directory(path, ec)) {
        return tool_error(error, "output folder %s is not a folder", dir);
    }
    // Tried rather than asked: permissions alone do not say whether a file
    // can be made there (read-only mounts, other rules).
    std::filesystem::path probe =
        path / (".resultro-capture-probe." + std::to_string(static_cast<long>(getpid())));
    FILE *file = fopen(probe.u8string().c_str(), "wb");
    if (!file)
        return tool_error(error, "output folder %s is not writable: %s", dir, strerror(errno));
    fclose(file);
    std::filesystem::remove(probe, ec);
    if (!lock_out_dir(dir, error)) return 0;
    atexit(unlock_out_dir);
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    ToolError error;
    if (!parse_options(argc, argv, &options, &error)) fail(2, error.text);
    if (options.help) {
        fputs(usage_text(), stdout);
        return 0;
    }
    if (const int code = check_outputs(options, &error)) fail(code, error.text);

    const int fps = options.fps;
    first_frame = first_tick_at(options.from_ms, fps);
    int64_t expected_end;
    if (options.loop) {
        // The second pass: it starts as it ends, with no text and the
        // last picture in place, where the first comes out of the credits.
        const Timeline timeline = edition_timeline(fps);
        first_frame = timeline_pass_start(timeline, 2);
        end_frame = expected_end = timeline_pass_start(timeline, 3);
        if (end_frame == first_frame) fail(1, "--loop: the loop has no wait to record");
    } else if (options.sheet_path) {
        end_frame = expected_end = sheet_prepare(fps);
        if (!end_frame) fail(1, "--sheet: the show has nothing to show");
        contrast_draw_frames(sheet_keeps(0));
        if (!sheet_check_path(options.sheet_path, &error)) fail(1, error.text);
    } else if (options.has_seconds) {
        end_frame = first_frame + frames_in(options.seconds_ms, fps);
        expected_end = end_frame;
    } else {
        expected_end = default_span_frames(fps);
        if (first_frame >= expected_end) {
            tool_error(&error,
                       "--from lies past the end of the presentation's first pass (%.3f s); "
                       "give --seconds as well",
                       static_cast<double>(tick_ms(expected_end, fps)) / 1000);
            fail(2, error.text);
        }
    }
    if (options.wav_path &&
        span_samples(expected_end - first_frame, fps) * AUDIO_BYTES_PER_FRAME + 36 > 0xFFFFFFFFll) {
        fail(2, "--seconds: the span is too long for a WAV file (at most 6 hours)");
    }

    // Caught from here on, so that every file is finished with what it holds.
    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGTERM, on_stop_signal);
#ifdef SIGHUP
    std::signal(SIGHUP, on_stop_signal); // a closed terminal or a dropped session
#endif
#ifdef _WIN32
    SetConsoleCtrlHandler(on_console_event, TRUE);
#endif

    check_data_files();
    if (options.out_dir && !prepare_out_dir(options.out_dir, &error)) fail(1, error.text);
    // A pipe opens when a program reads it; a stop meanwhile ends the run.
    int held[2];
    for (int i = 0; i < 2; i++) {
        held[i] =
            wait_for_reader(i ? options.video_path : options.wav_path, &stop_signal, options.quiet);
        if (held[i] == -2) {
            fprintf(stderr, "resultro-capture: stopped by %s before the capture began\n",
                    stop_causes[stop_signal].name);
            exit(128 + stop_causes[stop_signal].signal);
        }
    }
    if (options.wav_path &&
        !wav_open(options.wav_path,
                  static_cast<uint64_t>(span_samples(expected_end - first_frame, fps)), &error))
        fail(1, error.text);
    const VideoSettings video = {options.scale,    options.canvas_width, options.canvas_height,
                                 options.lossless, options.quality,      fps};
    if (options.video_path &&
        !video_open(options.video_path, options.video_format, video, &error)) {
        ToolError ignored; // the WAV file is closed; the video's failure is the one said
        wav_finish(&ignored);
        fail(1, error.text);
    }
    for (int fd : held)
        if (fd >= 0) close(fd);
    needs_audio = options.wav_path || options.video_path;
    needs_captions = options.video_path || options.subtitles_path;
    captions_start();
    // The largest chunk a frame can ask for, at 1 fps.
    audio_chunk = new int16_t[AUDIO_RATE * AUDIO_CHANNELS];
    if (options.out_dir) {
        unsigned cores = std::thread::hardware_concurrency();
        // The frame loop keeps one core busy itself.
        png_pool_start(options.out_dir, cores > 1 ? static_cast<int>(cores) - 1 : 1, options.scale);
    }

    clock_use(virtual_clock);
    display_use(&capture_layer);
    music_use_driver(&capture_driver);
    if (!startup()) {
        tool_error(&error, "start-up failed: a data file could not be read, or the music "
                           "library could not start (resultro-preflight says which)");
        abort_run(error);
    }

    progress_start(expected_end, !options.quiet && isatty(STDERR_FILENO));
    run_started = std::chrono::steady_clock::now();
    if (stop_signal) finish_stopped();
    if (end_frame == first_frame) finish(); // --seconds 0

    // The script as the presentation runs it, the credits and then the loop
    // for ever, with the start of the loop's second pass marked: the
    // default capture ends on the frame before it.
    run_credits();
    for (int pass = 0;; ++pass) {
        if (pass == 1 && end_frame < 0) finish();
        run_loop_pass();
    }
}
