// The capture as one video file: frames and music encoded through FFmpeg's
// libraries while the frame loop runs. The frame loop only copies a frame
// and its samples into a free slot; converter threads enlarge and convert
// the frames, and one encoder thread encodes and writes them in order.
#pragma once
#include <cstdint>

// What each file name ending gives; the container follows the name.
struct VideoFormat {
    const char *extension;      // ".mp4"
    const char *muxer;          // libavformat's name for the container
    const char *video_codec;    // the encoder
    const char *lossless_codec; // the encoder for --lossless, or none
    const char *audio_codec;
    const char *summary;          // for --help and the README
    const char *lossless_summary; // what --lossless gives, or none
};

extern const VideoFormat video_formats[];
extern const int video_format_count;

// The format for a file name by its ending (case-insensitive), or -1.
int video_format_for(const char *path);

// Opens the encoders and the file and writes its header; frames are
// enlarged scale times with hard edges. expected_frames, the most the
// capture will submit, sizes the room for the index. 1 on success; on
// failure a message naming the file goes into error.
int video_open(const char *path, int format, int scale, bool lossless, int fps,
               int64_t expected_frames, char *error, int error_size);

// Copies a 320 x 240 0x00RRGGBB frame and the count sample frames of
// music that go with it (16-bit stereo) into a free slot; waits while every
// slot is busy. 0 once writing has failed (see video_finish).
int video_submit(const uint32_t *pixels, const int16_t *samples, int count);

// Encodes every submitted frame, flushes the encoders, writes the index
// and closes the file; with no frame submitted, removes it. 1 when everything was written;
// otherwise 0 with the first failure's message in error.
int video_finish(char *error, int error_size);
