// The words and the chapters of a capture: which texts are on screen in
// each recorded frame, read from the text table as the frames are
// presented, and the scenes and pages of the step tables walked on the
// virtual clock.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tool_error.h"

// Frames are counted from the first recorded frame; end is exclusive.
struct Cue {
    int64_t start, end;
    std::string text; // the texts on screen, top to bottom, one a line
};

struct Chapter {
    int64_t start, end;
    std::string title;
};

// Forgets every cue.
void captions_start();
// Reads the text table for recorded frame `frame`, drawn at now_ms;
// called for every recorded frame in order, after the frame is drawn.
void captions_take(int64_t frame, int32_t now_ms);
// Closes the cue still open when the recording ends after `frames` frames.
void captions_end(int64_t frames);
const std::vector<Cue> &caption_cues();

// The chapters of `count` recorded frames starting at frame `first` of the
// run: the credits, then one per scene of the loop, each named after the
// first page it shows. A chapter starts on the frame where its first text
// or picture appears; the first one starts at 0, and is the next one when
// the recording starts between two (starts_blank: no text on its first
// frame).
std::vector<Chapter> plan_chapters(int64_t first, int64_t count, int fps, bool starts_blank);

// A frame's time in whole milliseconds, rounded as millisecond containers
// round it.
int64_t frame_ms(int64_t frame, int fps);

// A cue's text as WebVTT carries it: &, < and > as character references.
std::string vtt_text(const std::string &text);

// The cues as a WebVTT or SubRip file's text.
std::string captions_text(const std::vector<Cue> &cues, int fps, bool srt);

// Writes the captions file under a temporary name and renames it, so it
// appears only whole. 1 on success; otherwise 0 with a message.
int write_captions(const char *path, bool srt, int fps, ToolError *error);

// The chapters as a video site reads them from a description: "0:00
// Credits", one a line, starting at 0:00, each at least ten seconds long
// (a shorter one is joined with the next).
std::string chapter_list(const std::vector<Chapter> &chapters, int fps);
