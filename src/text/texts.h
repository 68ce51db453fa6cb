// The text object table: fixed records animated from now_ms each frame.
// The table itself (adding, leaving, expiring) draws nothing, so the show
// build can follow a show on it; update_texts draws it.
#pragma once
#include <cstdint>
#include "text/colour.h"

constexpr int MAX_TEXT_OBJECTS = 20;
constexpr int32_t FADE_MS = 500;

enum {
    TEXT_ALIVE = 0x01,
    TEXT_WAVE = 0x02,
    TEXT_ROCK = 0x04,
    TEXT_BOUNCE = 0x08,
    TEXT_CIRCLE = 0x10,
};

// How a text enters and, with set_all_text_mode, leaves.
enum {
    MODE_NONE = 0,
    MODE_FADE = 1,
    MODE_SLIDE_X = 2,
    MODE_SLIDE_Y = 3,
    MODE_STRETCH = 4,
    MODE_FLIP = 5,
};

// Where x is on the text's line.
enum {
    ALIGN_CENTRE = 0,
    ALIGN_LEFT = 1,
    ALIGN_RIGHT = 2,
};

// At scale 1: the advance from one letter's centre to the next, and the
// reach of a letter around its centre that text_box counts.
constexpr float TEXT_ADVANCE = 16.0f;
constexpr float TEXT_HALF_WIDTH = 8.0f;
constexpr float TEXT_HALF_HEIGHT = 16.0f;

// What a text says and how it looks, as add_text takes it.
struct TextLook {
    const char *text;
    int32_t effects; // TEXT_WAVE, TEXT_ROCK, ...; TEXT_ALIVE is added
    int32_t mode;    // MODE_*
    int32_t x, y;    // pixels; x as align says
    float scale;
    int32_t align; // ALIGN_*
    Colour top, bottom;
};

struct TextObject {
    int32_t flags;
    int32_t mode;
    float x, y;
    float scale_x, scale_y;
    const char *text;
    int32_t expire_ms;
    int32_t fade_in_end_ms;
    Colour top, bottom;
    float slide_from;
};

extern TextObject text_objects[MAX_TEXT_OBJECTS];
extern int32_t text_count;

// Returns the new object's position; on a full table nothing is added and
// the handle returned is one fade_out_text ignores. A lifetime of 0 keeps
// the text until it is told to leave.
int add_text(const TextLook &look, int lifetime_ms);
void fade_out_text(int handle);
void set_all_text_mode(int mode);

// A frame's bookkeeping in two halves, with the drawing between them:
// texts whose time is up are marked gone, then their records are removed,
// the last record filling each hole (so handles may move).
void expire_texts();
void remove_gone_texts();

// Draws every text at now_ms, expiring and removing as above; with draw
// false the texts keep their time but none is drawn (the background alone).
void update_texts(bool draw = true);
void release_texts();

// Where a text's letters reach at rest, before any entry or effect but the
// circle's: the same arithmetic as add_text and the drawing.
struct TextBox {
    float left, top, right, bottom;
};
TextBox text_box(const TextLook &look);
