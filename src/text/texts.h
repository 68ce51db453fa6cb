// The text object table: fixed records animated from now_ms each frame.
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

enum {
    MODE_NONE = 0,
    MODE_FADE = 1,
    MODE_SLIDE_X = 2,
    MODE_SLIDE_Y = 3,
    MODE_STRETCH = 4,
    MODE_FLIP = 5,
};

enum {
    ALIGN_CENTRE = 0,
    ALIGN_LEFT = 1,
    ALIGN_RIGHT = 2,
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
// the handle returned is one fade_out_text ignores.
int add_text(const char *text, int effects, int mode, int x, int y, float scale,
             int lifetime_ms, int align, Colour top, Colour bottom);
void fade_out_text(int handle);
void set_all_text_mode(int mode);
void update_texts();
void release_texts();
