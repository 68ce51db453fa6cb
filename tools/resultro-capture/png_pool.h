// PNG writer pool: a fixed set of worker threads and preallocated frame
// slots. The frame loop only copies a frame into a free slot; the workers
// convert, compress and write it.
#pragma once
#include <cstdint>

#include "tool_error.h"

// The largest scale a frame is written at (the capture's largest --scale).
constexpr int MAX_SCALE = 8;

// Starts the workers; frames go to dir/frame_%06d.png, each pixel a
// scale x scale square. 1 on success.
int png_pool_start(const char *dir, int workers, int scale);

// Copies one 320 x 240 0x00RRGGBB frame into a free slot and queues it as
// frame index. Waits while every slot is busy. Returns 0 once a worker has
// failed (png_pool_finish says how).
int png_pool_submit(const uint32_t *pixels, int64_t index);

// Waits for every queued frame and stops the workers. 1 when every frame
// was written; otherwise error holds the first failure.
int png_pool_finish(ToolError *error);

// Encodes one frame into a PNG file; used by the workers, and by tests.
// The file appears whole or not at all. 1, or 0 with error set.
int write_frame_png(const char *path, const uint32_t *pixels, int scale, ToolError *error);
