// The proof sheet: one picture of the whole edition as it stands fully
// shown (the credits, the loop's first scene, every page of a pass), each
// frame full size in a grid, so an organiser proofreads it at a glance.
#pragma once
#include <cstdint>
#include <cstdio>

#include "tool_error.h"

// Works out from the step tables which frames to keep at this frame rate.
// Returns the number of frames the capture must run (the last one kept,
// plus one), or 0 when the show has nothing to show.
int64_t sheet_prepare(int fps);

// Whether the sheet can be written there, before the run; 1 if so.
int sheet_check_path(const char *path, ToolError *error);

// Whether frame index is one of the sheet's.
bool sheet_keeps(int64_t index);

// Keeps frame index if it is one of the sheet's.
void sheet_take(const uint32_t *pixels, int64_t index);

// Writes the sheet as an RGB PNG (through a temporary file, renamed when
// complete). 1 on success; otherwise 0 with a message.
int sheet_write(const char *path, ToolError *error);

// How many frames the sheet holds, which ones, and its size in pixels.
int sheet_cells();
int64_t sheet_frame(int cell);
void sheet_size(int *width, int *height);

// Prints each page's and each other text's contrast, and a warning with a
// fix for every one under the readable ratio; returns how many those are.
int sheet_report(FILE *out);
