// The proof sheet: frames picked from the show's timeline on the virtual
// clock, then laid out in a grid.
#include "sheet.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "app/script.h"
#include "app/timeline.h"
#include "base/data.h"
#include "base/screen.h"
#include "contrast.h"
#include "paths.h"
#include "raster/filler.h"
#include "text_screen.h"
#include "text/font.h"
#include "text/texts.h"

namespace {

constexpr int GAP = 8;      // pixels between and around the frames
constexpr int CAPTION = 20; // under each frame: what it shows and its contrast
constexpr uint32_t GAP_COLOUR = 0x202020;
constexpr uint32_t CAPTION_COLOUR = 0xC0C0C0;
constexpr uint32_t WEAK_COLOUR = 0xFF4040; // under the readable ratio: the picture can help
constexpr uint32_t DIM_COLOUR = 0xE0B040;  // under it, held back by the letters' own colours
// Also the test of a whole cell: sheet_write takes a kept frame of exactly this many pixels as
// drawn.
constexpr size_t FRAME_PIXELS = static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT;

std::vector<int64_t> wanted;             // frame indices, in order
std::vector<std::vector<uint32_t>> kept; // their pixels, once seen
// What each kept frame shows: the page whose lines are all in (or -1), and
// the other texts on screen then.
std::vector<int> cell_page;
std::vector<std::vector<const char *>> cell_texts;
// The sheet is written beside its path and renamed, so it appears only whole.
FILE *open_temp(const char *path, std::vector<char> *temp, ToolError *error) {
    // The 32 spare bytes cover a dot, up to 20 characters of process number, ".tmp" and the final
    // zero, 26 in all.
    temp->resize(strlen(path) + 32);
    snprintf(temp->data(), temp->size(), "%s.%ld.tmp", path, static_cast<long>(getpid()));
    FILE *file = fopen(temp->data(), "wb");
    if (!file) tool_error(error, "cannot write %s: %s", temp->data(), strerror(errno));
    return file;
}

// The credits and the loop's first pass in time, noting the frames worth a
// cell: the last frame before the first exit of each (the scene fully
// built) and each page once its last line has entered (a page counted
// down comes line by line, each a text step of its own). Returns where the
// pass ends.
int64_t pick_frames(int fps) {
    const auto want = [](int64_t f) {
        if (f >= 0 && (wanted.empty() || f > wanted.back())) wanted.push_back(f);
    };
    Timeline timeline = edition_timeline(fps);
    TimedStep e;
    int pass = 0;
    bool scene_taken = false;
    std::vector<int> lines_in(static_cast<size_t>(page_count), 0);
    bool more;
    while ((more = timeline_next(&timeline, &e)) && e.pass <= 1) {
        for (; pass < e.pass; ++pass, scene_taken = false)
            if (!scene_taken) want(e.start - 1);
        if ((e.effect == EFFECT_ALL_LEAVE || e.effect == EFFECT_HEADING_LEAVES) && !scene_taken) {
            want(e.start - 1);
            scene_taken = true;
        }
        if (e.effect == EFFECT_PAGE_LINE && e.line == PAGE_LINES - 1)
            want(std::max(e.end, e.settled));
        const int page = e.effect == EFFECT_TEXT ? contrast_page_of(e.step->look.text) : -1;
        if (page >= 0 && ++lines_in[static_cast<size_t>(page)] == PAGE_LINES) {
            lines_in[static_cast<size_t>(page)] = 0;
            want(std::max(e.end, e.settled));
        }
    }
    const int64_t end = more ? e.start : timeline.tick;
    for (; pass <= 1; ++pass, scene_taken = false)
        if (!scene_taken) want(end - 1);
    return end;
}

void on_png_error(png_structp png, png_const_charp text) {
    // 256 is the size of the message buffer in sheet_write, handed through as libpng's error
    // pointer; the two must change together.
    snprintf(static_cast<char *>(png_get_error_ptr(png)), 256, "%s", text);
    // libpng requires that an error handler does not return; this lands in the setjmp of encode.
    png_longjmp(png, 1);
}
// Replaces libpng's default handler, which would print the warnings on stderr.
void on_png_warning(png_structp, png_const_charp) {}

// Kept free of objects with destructors: libpng leaves it by longjmp.
int encode(FILE *file, const uint32_t *pixels, int width, int height, unsigned char *row,
           char *message) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, message, on_png_error, on_png_warning);
    if (!png) return 0;
    png_infop info = png_create_info_struct(png);
    // A later libpng error comes back here as a non-zero setjmp. png and info are set before it
    // and left alone after it, so they still hold good for the clean-up; file and row stay the
    // caller's.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return 0;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const uint32_t *src = pixels + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            // Pixels are 0x00RRGGBB and PNG wants R, G, B in that order: 0xFF4040 becomes 255, 64,
            // 64. Shifts make this independent of the machine's byte order.
            row[3 * x] = static_cast<unsigned char>(src[x] >> 16);
            row[3 * x + 1] = static_cast<unsigned char>(src[x] >> 8);
            row[3 * x + 2] = static_cast<unsigned char>(src[x]);
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 1;
}

// The smallest square that holds all the cells: 5 cells give 3 columns. It is 1 even with no
// cells, so callers can divide by it.
int columns() {
    int c = 1;
    while (c * c < sheet_cells()) ++c;
    return c;
}

// Compares addresses, not letters, and passes over items that belong to a page. Null if the text
// has no item.
const ContrastItem *item_of_text(const char *text) {
    for (int i = 0; i < contrast_item_count(); i++)
        if (contrast_item(i).page < 0 && contrast_item(i).text == text) return &contrast_item(i);
    return nullptr;
}

// The weakest heading of a cell, or null.
const ContrastItem *weakest_text(int cell) {
    const ContrastItem *weakest = nullptr;
    for (const char *text : cell_texts[cell]) {
        const ContrastItem *item = item_of_text(text);
        if (item && item->weakest > 0 && (!weakest || item->weakest < weakest->weakest))
            weakest = item;
    }
    return weakest;
}

// Letters from the show's own atlas at half size, added onto the sheet.
void draw_caption(uint32_t *sheet, int width, int x0, int y0, const char *text, uint32_t colour) {
    if (!font_texture) return;
    // Stops at the sheet's right edge, not the cell's. A sheet one frame wide (336 pixels) has
    // room for 41 letters from x0 = 8.
    for (int j = 0; text[j] && x0 + 8 * (j + 1) <= width; j++) {
        // The atlas starts at '!' (33) and has 94 glyphs, up to '~'. A space gives -1 and draws
        // nothing, but j still moves on and leaves its gap.
        const int cell = static_cast<unsigned char>(text[j]) - 33;
        if (cell < 0 || cell >= 94) continue;
        const int u = static_cast<int>(glyph_u[cell]), v = static_cast<int>(glyph_v[cell]);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 8; x++) {
                // Four texels make one pixel. Their mean is a quarter of the sum, and doubling it
                // undoes the halving, hence ink / 2: four of 127 give 254.
                int ink = 0; // the atlas holds halved values
                for (int dy = 0; dy < 2; dy++)
                    for (int dx = 0; dx < 2; dx++)
                        ink += font_texture[(v + 2 * y + dy) * FONT_ATLAS_SIDE + u + 2 * x + dx] &
                               0xFF;
                ink = std::min(255, ink / 2);
                uint32_t &out = sheet[static_cast<size_t>(y0 + y) * width + x0 + 8 * j + x];
                uint32_t mixed = 0;
                for (int shift = 0; shift <= 16; shift += 8) {
                    // Each channel is added and capped by itself, so none spills into the next:
                    // 0xC0 at ink 254 adds 191 to the grey's 32 and gives 223.
                    const int was = out >> shift & 0xFF, add = (colour >> shift & 0xFF) * ink / 255;
                    mixed |= static_cast<uint32_t>(std::min(255, was + add)) << shift;
                }
                out = mixed;
            }
    }
}

// "rankings 9.5:1  heading 3.4:1!": the cell's page and its weakest
// heading, each in its own colour: grey when readable, red where the
// picture keeps it under the readable ratio, amber where its own colours
// do; a figure under the ratio also ends in '!', so that a weak label
// never reads like a strong one, in whatever colours the sheet is seen.
struct CaptionPart {
    char text[48];
    uint32_t colour;
};

int caption_of(int cell, CaptionPart parts[2]) {
    int n = 0;
    auto add = [&](const char *label, const ContrastItem *item) {
        CaptionPart &p = parts[n++];
        p.colour = CAPTION_COLOUR;
        if (!item) {
            snprintf(p.text, sizeof p.text, "%s", label);
            return;
        }
        const bool weak = item->weakest < CONTRAST_READABLE;
        snprintf(p.text, sizeof p.text, "%s %.1f:1%s", label, item->weakest, weak ? "!" : "");
        if (weak) p.colour = contrast_limited_by_colours(*item) ? DIM_COLOUR : WEAK_COLOUR;
    };
    const int page = cell_page[cell];
    if (page >= 0) add(page_labels[page], contrast_page(page));
    const ContrastItem *text = weakest_text(cell);
    if (text) add("heading", text);
    return n;
}

} // namespace

int64_t sheet_prepare(int fps) {
    wanted.clear();
    kept.clear();
    contrast_begin(fps);
    const int64_t pass_end = pick_frames(fps);
    kept.resize(wanted.size());
    cell_page.assign(wanted.size(), -1);
    cell_texts.assign(wanted.size(), {});
    // Every page's figure needs the whole pass, not only up to the last cell.
    return wanted.empty() ? 0 : std::max(wanted.back() + 1, pass_end);
}

// Creates and removes the temporary file only, so a sheet already at the path is left untouched.
int sheet_check_path(const char *path, ToolError *error) {
    std::vector<char> temp;
    FILE *file = open_temp(path, &temp, error);
    if (!file) return 0;
    fclose(file);
    remove(temp.data());
    return 1;
}

bool sheet_keeps(int64_t index) {
    return std::binary_search(wanted.begin(), wanted.end(), index);
}

void sheet_take(const uint32_t *pixels, int64_t index) {
    for (size_t i = 0; i < wanted.size(); i++) {
        if (wanted[i] != index) continue;
        kept[i].assign(pixels, pixels + FRAME_PIXELS);
        // Lines on screen per page. Texts of a page numbered 64 or above are neither counted nor
        // listed as headings.
        int lines[64] = {0};
        for (int t = 0; t < text_count; t++) {
            const TextObject &o = text_objects[t];
            if (o.flags == 0 || !o.text) continue;
            const int page = contrast_page_of(o.text);
            if (page >= 0 && page < 64)
                lines[page]++;
            else if (page < 0)
                cell_texts[i].push_back(o.text);
        }
        // Only a page with exactly PAGE_LINES lines in use names the cell; if several qualify, the
        // highest number wins.
        for (int p = 0; p < page_count && p < 64; p++)
            if (lines[p] == PAGE_LINES) cell_page[i] = p;
    }
    // Runs for every frame, wanted or not, as the contrast is measured over the whole pass.
    contrast_take(index);
}

int sheet_cells() {
    return static_cast<int>(wanted.size());
}

int64_t sheet_frame(int cell) {
    return wanted[cell];
}

void sheet_size(int *width, int *height) {
    // Rows are rounded up: 5 cells in 3 columns make 2 rows, and a sheet of 992 x 544 pixels.
    const int cols = columns(), rows = (sheet_cells() + cols - 1) / cols;
    *width = cols * SCREEN_WIDTH + (cols + 1) * GAP;
    *height = rows * (SCREEN_HEIGHT + CAPTION) + (rows + 1) * GAP;
}

int sheet_write(const char *path, ToolError *error) {
    int width, height;
    sheet_size(&width, &height);
    const int cols = columns();
    std::vector<uint32_t> sheet(static_cast<size_t>(width) * height, GAP_COLOUR);
    for (size_t i = 0; i < kept.size(); i++) {
        if (kept[i].size() != FRAME_PIXELS) {
            return tool_error(error, "the sheet's frame %lld was never drawn",
                              static_cast<long long>(wanted[i]));
        }
        const int x0 = GAP + static_cast<int>(i % cols) * (SCREEN_WIDTH + GAP);
        const int y0 = GAP + static_cast<int>(i / cols) * (SCREEN_HEIGHT + CAPTION + GAP);
        for (int y = 0; y < SCREEN_HEIGHT; y++)
            memcpy(&sheet[static_cast<size_t>(y0 + y) * width + x0],
                   &kept[i][static_cast<size_t>(y) * SCREEN_WIDTH], SCREEN_WIDTH * 4);
        CaptionPart parts[2];
        const int n = caption_of(static_cast<int>(i), parts);
        for (int k = 0, x = x0; k < n; k++) {
            draw_caption(sheet.data(), width, x, y0 + SCREEN_HEIGHT + 2, parts[k].text,
                         parts[k].colour);
            x += 8 * (static_cast<int>(strlen(parts[k].text)) + 2);
        }
    }
    std::vector<char> temp;
    FILE *file = open_temp(path, &temp, error);
    if (!file) return 0;
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    char message[256] = "PNG encoding failed";
    const bool encoded = encode(file, sheet.data(), width, height, row.data(), message);
    const bool closed = fclose(file) == 0;
    if (!encoded || !closed) {
        tool_error(error, "cannot write %s: %s", path, encoded ? strerror(errno) : message);
        remove(temp.data());
        return 0;
    }
    const std::string failed = replace_file(temp.data(), path);
    if (!failed.empty()) {
        tool_error(error, "cannot write %s: %s", path, failed.c_str());
        remove(temp.data());
        return 0;
    }
    return 1;
}

int sheet_report(FILE *out) {
    int weak = 0;
    fprintf(out,
            "Contrast of the letters over the picture under them, reached nine tenths of the "
            "time each is shown (%.1f:1 readable, %.1f:1 good):\n",
            CONTRAST_READABLE, CONTRAST_GOOD);
    for (int i = 0; i < contrast_item_count(); i++) {
        const ContrastItem &item = contrast_item(i);
        char name[80];
        contrast_name(item, name, sizeof name);
        fprintf(out, "  %-28s %5.1f:1 over %s (frame %lld)\n", name, item.weakest,
                data_file_names[item.picture], static_cast<long long>(item.frame));
    }
    for (int i = 0; i < contrast_item_count(); i++) {
        const ContrastItem &item = contrast_item(i);
        if (item.weakest >= CONTRAST_READABLE) continue;
        char name[80], advice[4400];
        contrast_name(item, name, sizeof name);
        contrast_advice(item, advice, sizeof advice);
        const bool colours = contrast_limited_by_colours(item);
        if (!colours) ++weak;
        fprintf(out, "%s: %s reaches only %.1f:1 over %s; %s\n", colours ? "note" : "warning", name,
                item.weakest, data_file_names[item.picture], printable(advice, true).c_str());
    }
    return weak;
}
