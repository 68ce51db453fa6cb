// The video formats by file name ending, apart from the encoders, so that
// the command line can be checked without FFmpeg's libraries.
#include "paths.h"
#include "video_out.h"

const VideoFormat video_formats[] = {
    // Video sites ask for 48 kHz stereo at 384 kbit/s.
    {".mp4", "mp4", "libx264", "libx264rgb", "aac", 48000, 384000,
     "H.264 (4:2:0) and AAC: plays everywhere, to upload", "H.264 lossless RGB and AAC", 16, 51},
    // The archive keeps the mixer's own samples.
    {".mkv", "matroska", "libx264", "ffv1", "flac", 0, 0,
     "H.264 in full colour (4:4:4) and FLAC, to archive", "FFV1 and FLAC, both lossless", 18, 51},
    // Opus knows no 44.1 kHz.
    {".webm", "webm", "libvpx-vp9", nullptr, "libopus", 48000, 160000,
     "VP9 and Opus, for web pages", nullptr, 24, 63},
};
const int video_format_count = sizeof video_formats / sizeof video_formats[0];

int video_format_for(const char *path) {
    for (int i = 0; i < video_format_count; ++i)
        if (ends_with(path, video_formats[i].extension)) return i;
    return -1;
}
