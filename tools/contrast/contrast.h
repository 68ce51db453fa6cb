// Readability of the letters, measured on the frames the show draws: each
// page's lines and each heading against the picture under them, with the
// darkening of that picture that would make a weak one readable.
#pragma once
#include <cstdint>
#include <cstdio>

// The ratios readable text needs, and the enhanced level we aim for.
constexpr double CONTRAST_READABLE = 4.5;
constexpr double CONTRAST_GOOD = 7.0;

// The share of a text's pixels, the strongest first, that the figure
// stands for: letter cores, not the soft edges of the filtered glyphs.
constexpr double CONTRAST_STRONGEST = 0.30;

// Relative luminance of a 0x00RRGGBB colour, 0 to 1.
double relative_luminance(uint32_t rgb);

// How a text stands out in one frame: the mean luminance of the brightest
// CONTRAST_STRONGEST of the pixels it changed against the mean of the same
// pixels without it, as a contrast ratio; 0 when it changed none.
double text_contrast(const uint32_t *with_text, const uint32_t *without, int count);

// What a run of the show measured for one page or one heading, over the
// moments it was fully shown (five a second): the figure it reaches for nine
// tenths of them, so a bright patch passing behind it for a moment does not
// decide, but one that stays does.
struct ContrastItem {
    int page;         // the page's index, or -1 for a heading
    const char *text; // the heading's words (null for a page)
    double weakest;   // the figure; 0 when never fully shown
    int64_t frame;    // the moment the figure falls on
    int picture;      // 0 to 2: the picture the background showed or morphed toward then
    double darken;    // the factor for that picture that reaches CONTRAST_GOOD (else
                      // CONTRAST_READABLE; else the darkest tried); 1 when already good
    double darkened;  // the figure with it
    double ceiling;   // the figure over black: what the letters' own colours allow
};

// Whether no picture could make the item readable: its colours are too dim.
bool contrast_limited_by_colours(const ContrastItem &item);

// Sampling a run: contrast_begin, then contrast_take after each frame is
// drawn (frame_buffer and the text table as they stand; both are left as
// they were), then the items. Five samples a second of show time.
void contrast_begin(int fps);
void contrast_take(int64_t frame);
// Whether the frames drawn from now on are drawn at all: their background
// and letters. A run that keeps only some of its frames skips the rest, as
// nobody sees them; the show's state (the morph, the texts' layout) moves
// on alike, and contrast_take draws what it measures itself.
void contrast_draw_frames(bool drawn);
int contrast_item_count();
const ContrastItem &contrast_item(int index);
// The item of a page, or null when that page was never fully shown.
const ContrastItem *contrast_page(int page);
// The page a text object's words belong to, or -1 for any other text.
int contrast_page_of(const char *text);
// The path of an item's picture as the show opens it, for messages.
const char *contrast_picture_path(const ContrastItem &item);
// The item's name for messages: "page rankings" or "heading \"hello!\"".
void contrast_name(const ContrastItem &item, char *out, int size);

// What to do about a weak item: the ImageMagick command that darkens its
// picture by the measured factor and the figure that gives, or why no
// picture can help.
void contrast_advice(const ContrastItem &item, char *out, int size);

// Runs the show's drawing start-up (frame buffer, pictures, font, tables),
// the credits and one pass of the loop on a virtual clock at fps, with no
// display and no music, sampling every frame, then frees what it made.
// 1 when it ran; 0 when a picture or the font could not be read.
int contrast_run_show(int fps);
