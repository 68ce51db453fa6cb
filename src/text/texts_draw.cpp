// Drawing the text table each frame: the entries and exits, the effects,
// and the letters laid out along each line or circle.
#include <cmath>
#include <cstring>

#include "base/clock.h"
#include "background/tables.h"
#include "text/font.h"
#include "text/texts.h"

namespace {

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
        xs = xs + o.scale_x * TEXT_ADVANCE;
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

void update_texts(bool draw) {
    expire_texts();
    for (int p = 0; p < text_count && draw; p++) {
        const TextObject &o = text_objects[p];
        if (o.flags == 0) continue;
        const float t = transition_value(o);
        if (o.flags & TEXT_CIRCLE)
            draw_circle(o, t);
        else
            draw_line(o, t);
    }
    remove_gone_texts();
}

void release_texts() {}
