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
    std::string text; // at most two lines of at most 42 letters
};

struct Chapter {
    int64_t start, end;
    std::string title;
};

// Forgets every text and cue.
void captions_start();
// Reads the text table for recorded frame `frame`, drawn at now_ms;
// called for every recorded frame in order, after the frame is drawn.
void captions_take(int64_t frame, int32_t now_ms);
// Makes the cues of a recording of `frames` frames, as captions are
// written: at most two lines of at most 42 letters, a page's lines two by
// two, a heading alone, each cue at least a second on screen (a second and
// a half where the texts stay that long), never two at once; cues follow
// the texts' arrivals in reading order, each from its first line's arrival
// at the earliest, sharing the time until their texts leave.
void captions_end(int64_t frames, int fps);
const std::vector<Cue> &caption_cues();
// Whether the recording's first frame shows no text.
bool captions_start_blank();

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

// Video sites take chapters of at least ten seconds: a shorter one is
// joined with the next ("Credits / Title"), the last with the one before.
std::vector<Chapter> join_short_chapters(const std::vector<Chapter> &chapters, int fps);

// Video sites show chapters only from three on.
constexpr int SITE_MIN_CHAPTERS = 3;
constexpr int SITE_MIN_CHAPTER_SECONDS = 10;

// The chapters as a video site reads them from a description: "0:00
// Credits", one a line, in whole seconds, the first at 0:00.
std::string chapter_list(const std::vector<Chapter> &chapters, int fps);
