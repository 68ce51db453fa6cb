// Progress bar on stderr: frames done of the total, frames per second and
// the time left, redrawn a few times a second.
#pragma once
#include <cstdint>

void progress_start(int64_t total, bool enabled);
void progress_tick(int64_t done);
// Draws the final state and ends the line.
void progress_end(int64_t done);
