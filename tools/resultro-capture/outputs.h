// The capture's outputs checked before anything is rendered: no two naming
// one file, none naming a data file, each writable the way it will be
// written; and the frame folder held by one capture at a time.
#pragma once
#include <csignal>

#include "options.h"
#include "tool_error.h"

// 0 when the outputs are good; otherwise the exit code (2: the outputs as
// named cannot be written as asked) with a one-line message.
int check_outputs(const CaptureOptions &options, ToolError *error);

// For an output that is a named pipe: waits until a program reads it, and
// holds it open meanwhile so the reader sees no end before the capture's
// own writer comes. -1 when path is no pipe; otherwise the descriptor to
// close once the output is open, or -2 when stop became set first.
int wait_for_reader(const char *path, const volatile std::sig_atomic_t *stop, bool quiet);

// Takes the frame folder for this run, so that a second capture into it
// refuses rather than mixing its frames in. 1 on success, 0 with a message
// when another capture holds it. Released when the process ends.
int lock_out_dir(const char *dir, ToolError *error);
// Removes the lock's file at the end of a run.
void unlock_out_dir();
