// The text object table: adding, fading and removing objects, their
// transitions and effects, and laying out their letters.
#include "text/texts.h"

#include <cmath>
#include <cstring>

#include "base/clock.h"
#include "background/tables.h"
#include "text/font.h"

TextObject text_objects[MAX_TEXT_OBJECTS];
int32_t text_count = 0;

namespace {

// Deadlines and table indices in wrapping arithmetic: after 2^31 ms the
// values wrap instead of overflowing.
int32_t ms_after(int32_t ms) {
    return static_cast<int32_t>(static_cast<uint32_t>(now_ms) + static_cast<uint32_t>(ms));
}

int angle_index(uint32_t angle) {
    return static_cast<int>(angle & 2047u);
}

float transition_value(const TextObject &o) {
    if (o.mode == MODE_NONE) return 1.0f;
    // The entry wins even when the exit window has already begun.
    if (o.fade_in_end_ms > now_ms)
        return 1.0f - static_cast<float>(o.fade_in_end_ms - now_ms) * 0.002f;
    if (o.expire_ms != 0 && o.expire_ms - FADE_MS < now_ms)
        return static_cast<float>(o.expire_ms - now_ms) * 0.002f;
    return 1.0f;
}

void draw_line(const TextObject &o, float t) {
    const uint32_t now = static_cast<uint32_t>(now_ms);
    const float intensity = o.mode == MODE_FADE ? t : 1.0f;
    float xs = o.mode == MODE_SLIDE_X ? o.slide_from + (o.x - o.slide_from) * t : o.x;
    for (uint32_t j = 0; o.text[j] != 0; j++) {
        float yj = o.mode == MODE_SLIDE_Y ? o.slide_from + (o.y - o.slide_from) * t : o.y;
        float sx = o.scale_x;
        float sy = o.scale_y;
        int rot = 0;
        if (o.flags & TEXT_WAVE) {
            sx = o.scale_x + o.scale_x * 0.5f * sine_table[angle_index(4 * now + 512 * j)];
            sy = o.scale_y + o.scale_y * 0.5f * sine_table[angle_index(4 * now + 512 * j + 512)];
        }
        if (o.flags & TEXT_BOUNCE)
            yj = yj - std::fabs(o.scale_y * 8.0f * sine_table[angle_index(2 * now + 128 * j)]);
        if (o.flags & TEXT_ROCK) rot = sine_fixed[angle_index(2 * now + 256 * j)] >> 9;
        if (o.mode == MODE_STRETCH) sx = t * sx;
        if (o.mode == MODE_FLIP)
            sy = sine_table[angle_index(static_cast<uint32_t>(static_cast<int>(t * 2048.0f)) +
                                        512)] *
                 t * sy;
        draw_glyph(static_cast<signed char>(o.text[j]), xs, yj, sx, sy, rot, o.top, o.bottom,
                   intensity);
        // The advance follows the record's scale, never the animated one.
        xs = xs + o.scale_x * 16.0f;
    }
}

void draw_circle(const TextObject &o, float t) {
    const int len = static_cast<int>(std::strlen(o.text));
    if (len == 0) return;
    const float radius = 6.28f * static_cast<float>(len) * o.scale_x;
    for (int j = 0; j < len; j++) {
        const int a = (now_ms >> 2) - (2048 * j) / len;
        const float cx = o.x - radius * sine_table[a & 2047];
        const float cy = o.y - radius * sine_table[(a + 512) & 2047];
        draw_glyph(static_cast<signed char>(o.text[j]), cx, cy, o.scale_x, o.scale_y, a, o.top,
                   o.bottom, t);
    }
}

} // namespace

int add_text(const char *text, int effects, int mode, int x, int y, float scale, int lifetime_ms,
             int align, Colour top, Colour bottom) {
    const int n = text_count;
    // A full table takes nothing; the handle is one fade_out_text ignores.
    if (n >= MAX_TEXT_OBJECTS) return MAX_TEXT_OBJECTS;
    TextObject &o = text_objects[n];
    const float span = static_cast<float>(static_cast<int>(std::strlen(text)) - 1);
    o.flags = effects | TEXT_ALIVE;
    o.text = text;
    o.mode = mode;
    o.top = top;
    o.bottom = bottom;
    if (mode == MODE_SLIDE_X) o.slide_from = -(span * scale * 16.0f);
    if (mode == MODE_SLIDE_Y) o.slide_from = -(scale * 16.0f);
    switch (align) {
    case ALIGN_CENTRE:
        o.x = static_cast<float>(x) - span * scale * 8.0f;
        break;
    case ALIGN_RIGHT:
        o.x = static_cast<float>(x) - span * scale * 16.0f;
        break;
    default:
        o.x = static_cast<float>(x);
        break; // ALIGN_LEFT and unknown codes
    }
    o.y = static_cast<float>(y);
    o.scale_x = scale;
    o.scale_y = scale;
    o.expire_ms = lifetime_ms != 0 ? ms_after(lifetime_ms) : 0;
    o.fade_in_end_ms = ms_after(FADE_MS);
    text_count = n + 1;
    return n;
}

void fade_out_text(int handle) {
    if (handle < 0 || handle >= text_count) return;
    TextObject &o = text_objects[handle];
    o.expire_ms = ms_after(FADE_MS);
    o.fade_in_end_ms = 0;
}

void set_all_text_mode(int mode) {
    if (mode == MODE_NONE) {
        text_count = 0;
        return;
    }
    for (int p = 0; p < text_count; p++) {
        TextObject &o = text_objects[p];
        o.mode = mode;
        o.expire_ms = ms_after(FADE_MS);
        o.fade_in_end_ms = 0;
    }
}

void update_texts() {
    for (int p = 0; p < text_count; p++) {
        TextObject &o = text_objects[p];
        if (o.expire_ms != 0 && o.expire_ms < now_ms) o.flags = 0;
        if (o.flags == 0) continue;
        const float t = transition_value(o);
        if (o.flags & TEXT_CIRCLE)
            draw_circle(o, t);
        else
            draw_line(o, t);
    }
    // The last record fills each hole and is tested in its place.
    int p = 0;
    while (p < text_count) {
        if (text_objects[p].flags != 0) {
            p++;
            continue;
        }
        text_count--;
        if (text_count > 0) text_objects[p] = text_objects[text_count];
    }
}

void release_texts() {}
