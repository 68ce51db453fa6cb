// The capture as one video file: frames and music encoded through FFmpeg's
// libraries while the frame loop runs. The frame loop only copies a frame
// and its samples into a free slot. A lossy picture goes to a few encoders
// side by side, each enlarging, converting and encoding pieces of its own
// that start on key frames; their packets go into the file in order, and
// the music beside them. A lossless one keeps a single encoder.
#pragma once
#include <cstdint>
#include <vector>

#include "base/language.h"
#include "captions.h"
#include "tool_error.h"

// What each file name ending gives; the container follows the name.
struct VideoFormat {
    const char *extension;      // ".mp4"
    const char *muxer;          // libavformat's name for the container
    const char *video_codec;    // the encoder
    const char *lossless_codec; // the encoder for --lossless, or none
    const char *audio_codec;
    int audio_rate;               // the music's sample rate in the file, or 0 for the mixer's own
    int audio_bit_rate;           // bits a second, or 0 for a lossless codec
    const char *summary;          // for --help and the README
    const char *lossless_summary; // what --lossless gives, or none
    int default_quality;          // the encoder's CRF unless --quality says
    int max_quality;              // the encoder's worst CRF
};

extern const VideoFormat video_formats[];
extern const int video_format_count;

// The format for a file name by its ending (case-insensitive), or -1.
int video_format_for(const char *path);

struct VideoSettings {
    int scale;                       // each pixel a scale x scale square, hard-edged
    int canvas_width, canvas_height; // the picture's size, or 0 for the enlarged frame
    bool lossless;
    int quality; // CRF, or -1 for the format's default
    int fps;
};

// Opens the encoders and the file and writes its header. While the capture
// runs an MP4 file is written in fragments of at most a second, each
// playable once on the disk. 1 on success; on failure a message naming
// the file goes into error.
int video_open(const char *path, int format, const VideoSettings &settings, ToolError *error);

// Copies a 320 x 240 0x00RRGGBB frame and the count sample frames of
// music that go with it (16-bit stereo) into a free slot; waits while every
// slot is busy. 0 once writing has failed (see video_finish).
int video_submit(const uint32_t *pixels, const int16_t *samples, int count);

// What goes into the finished file beside the frames and the music.
struct VideoExtras {
    const std::vector<Cue> *cues;         // the subtitle track
    const std::vector<Chapter> *chapters; // frames of the recording
    const char *title;
    const char *artist;       // or none
    const Language *language; // of the captions, or none
    const char *build;        // which build of the edition: its title and results' checksums
};

// Encodes every submitted frame, flushes the encoders and closes the
// file; with no frame submitted, removes it. With extras, the file is then
// written once more with the captions, chapters and names, its index at
// the front, under a temporary name that replaces it only when complete
// (the first file plays until then). 1 when everything was written;
// otherwise 0 with the first failure's message in error.
int video_finish(const VideoExtras *extras, ToolError *error);
