// Command line of resultro-capture, and the arithmetic of the captured span.
#pragma once
#include <cstdint>

#include "png_pool.h"
#include "tool_error.h"

struct CaptureOptions {
    const char *out_dir = nullptr;           // frames as PNG files, or none
    const char *wav_path = nullptr;          // the music as a WAV file, or none
    const char *video_path = nullptr;        // frames and music as one video file, or none
    const char *sheet_path = nullptr;        // a proof sheet of the edition, or none
    int video_format = -1;                   // by the video file's ending
    const char *subtitles_path = nullptr;    // the captions as WebVTT or SubRip, or none
    bool subtitles_srt = false;              // by the captions file's ending
    int scale = 1;                           // each pixel becomes a scale x scale square
    bool has_scale = false;                  // otherwise a canvas picks the scale
    int canvas_width = 0, canvas_height = 0; // the video's frame size, or 0 for the scaled frame
    int quality = -1;                        // the encoder's CRF, or -1 for its default
    bool loop = false;                       // one pass of the loop alone, so that it repeats
    bool lossless = false;
    int fps = 60;
    bool has_seconds = false; // otherwise the credits and one pass of the loop
    int64_t seconds_ms = 0;
    int64_t from_ms = 0;
    bool quiet = false;
    bool help = false;
};

// The longest span, so that every frame time fits the 32-bit clock.
constexpr int64_t MAX_TIME_MS = 2000000000;

// 1 when the arguments are good; otherwise 0 with a one-line message.
int parse_options(int argc, char **argv, CaptureOptions *options, ToolError *error);

// The largest --canvas, each side.
constexpr int MAX_CANVAS = 8192;

// What --help prints; its figures come from the code that they describe.
const char *usage_text();

// Frames in a span of ms: enough to cover it, at least one for any ms > 0.
int64_t frames_in(int64_t ms, int fps);

// The frames of the credits and one pass of the loop, the default span
// (the loop's second pass starts on the frame after it). The capture
// itself finds that frame by running the script; this sizes the progress
// bar and checks --from up front.
int64_t default_span_frames(int fps);

// Sample frames of music for frames 0 .. count - 1 of a span.
int64_t span_samples(int64_t count, int fps);
