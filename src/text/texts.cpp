// The text object table: adding, fading and removing objects, and where
// their letters go.
#include "text/texts.h"

#include <cstring>

#include "base/clock.h"

TextObject text_objects[MAX_TEXT_OBJECTS];
int32_t text_count = 0;

namespace {

// Deadlines in wrapping arithmetic: after 2^31 ms the values wrap instead
// of overflowing.
int32_t ms_after(int32_t ms) {
    return static_cast<int32_t>(static_cast<uint32_t>(now_ms) + static_cast<uint32_t>(ms));
}

// Letters after the first, as a float.
float span_of(const char *text) {
    return static_cast<float>(static_cast<int>(std::strlen(text)) - 1);
}

// The first letter's centre for an alignment of x.
float start_x(int x, float span, float scale, int align) {
    switch (align) {
    case ALIGN_CENTRE:
        return static_cast<float>(x) - span * scale * (TEXT_ADVANCE / 2);
    case ALIGN_RIGHT:
        return static_cast<float>(x) - span * scale * TEXT_ADVANCE;
    default:
        return static_cast<float>(x); // ALIGN_LEFT and unknown codes
    }
}

} // namespace

int add_text(const TextLook &look, int lifetime_ms) {
    const int n = text_count;
    // A full table takes nothing; the handle is one fade_out_text ignores.
    if (n >= MAX_TEXT_OBJECTS) return MAX_TEXT_OBJECTS;
    TextObject &o = text_objects[n];
    const float span = span_of(look.text);
    const float scale = look.scale;
    o.flags = look.effects | TEXT_ALIVE;
    o.text = look.text;
    o.mode = look.mode;
    o.top = look.top;
    o.bottom = look.bottom;
    if (look.mode == MODE_SLIDE_X) o.slide_from = -(span * scale * TEXT_ADVANCE);
    if (look.mode == MODE_SLIDE_Y) o.slide_from = -(scale * TEXT_ADVANCE);
    o.x = start_x(look.x, span, scale, look.align);
    o.y = static_cast<float>(look.y);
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

void expire_texts() {
    for (int p = 0; p < text_count; p++) {
        TextObject &o = text_objects[p];
        if (o.expire_ms != 0 && o.expire_ms < now_ms) o.flags = 0;
    }
}

void remove_gone_texts() {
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

TextBox text_box(const TextLook &look) {
    const float scale = look.scale;
    const float span = span_of(look.text);
    const float x = start_x(look.x, span, scale, look.align);
    const float y = static_cast<float>(look.y);
    if (look.effects & TEXT_CIRCLE) {
        // The letters circle the first one's place.
        const float radius = 6.28f * (span + 1) * scale;
        return {x - radius, y - radius, x + radius, y + radius};
    }
    return {x - TEXT_HALF_WIDTH * scale, y - TEXT_HALF_HEIGHT * scale,
            x + span * TEXT_ADVANCE * scale + TEXT_HALF_WIDTH * scale,
            y + TEXT_HALF_HEIGHT * scale};
}
