// The video writer of a build without FFmpeg's libraries: --video is
// refused with a reason, everything else works.
#include <cstdio>

#include "video_out.h"

int video_open(const char *path, int, const VideoSettings &, ToolError *error) {
    return tool_error(
        error, "cannot write %s: this resultro-capture was built without FFmpeg's libraries", path);
}

int video_submit(const uint32_t *, const int16_t *, int) {
    return 0;
}

int video_finish(const VideoExtras *, ToolError *) {
    return 1;
}
