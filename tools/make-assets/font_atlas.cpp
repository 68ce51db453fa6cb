// The font atlas: DejaVu Sans Bold outlines, unhinted, rendered antialiased
// white on black into 16 x 32 cells. The em is narrower than it is tall so
// that letters stay legible when drawn at half size, where a letter advances
// 8 pixels; the widest glyphs are squeezed further to MAX_INK_W columns.
#include "assets.h"
#include "tool_error.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstring>

namespace {

// Em size in pixels, horizontally and vertically.
constexpr int EM_X = 16;
constexpr int EM_Y = 27;
constexpr int LAST_CODE = 126; // 127..160 stay empty

struct FontLib {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    ~FontLib() {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
};

// Loads the outline of code and squeezes it to at most MAX_INK_W columns.
bool load_outline(FT_Face face, int code, ToolError *error) {
    if (FT_Load_Char(face, (FT_ULong)code, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return tool_error(error, "font atlas: cannot load the outline of code %d", code);
    }
    FT_Outline *outline = &face->glyph->outline;
    FT_BBox box;
    FT_Outline_Get_CBox(outline, &box);
    const FT_Pos width = box.xMax - box.xMin;
    const FT_Pos limit = MAX_INK_W * 64;
    if (width > limit) {
        FT_Matrix m;
        m.xx = (FT_Fixed)(((int64_t)limit << 16) / width);
        m.xy = 0;
        m.yx = 0;
        m.yy = 0x10000;
        FT_Outline_Transform(outline, &m);
    }
    return true;
}

} // namespace

// What to do when the font is missing, in the system's own terms.
#ifdef _WIN32
const char *const FONT_ADVICE =
    "Windows has no copy of it: get the DejaVu fonts, then install DejaVuSans-Bold.ttf "
    "(right-click, Install), put it beside make-assets.exe, or name it with --font FILE";
#else
const char *const FONT_ADVICE = "install fonts-dejavu-core or name the font with --font";
#endif

bool render_font_atlas(const char *font_path, std::vector<uint8_t> *atlas, ToolError *error) {
    FontLib ft;
    if (FT_Init_FreeType(&ft.lib) != 0) {
        return tool_error(error, "font atlas: FreeType did not start");
    }
    if (FT_New_Face(ft.lib, font_path, 0, &ft.face) != 0) {
        return tool_error(error, "font atlas: cannot open %s (%s)", font_path, FONT_ADVICE);
    }
    if (FT_Set_Char_Size(ft.face, EM_X * 64, EM_Y * 64, 72, 72) != 0) {
        return tool_error(error, "font atlas: cannot set the character size");
    }

    // Pass 1: the vertical extent of every glyph, to put one baseline where
    // the whole set sits centred in the cell.
    FT_Pos top = -100000, bottom = 100000;
    for (int code = FIRST_CODE; code <= LAST_CODE; ++code) {
        if (!load_outline(ft.face, code, error)) return false;
        FT_BBox box;
        FT_Outline_Get_CBox(&ft.face->glyph->outline, &box);
        if (box.yMax > top) top = box.yMax;
        if (box.yMin < bottom) bottom = box.yMin;
    }
    // Baseline row counted from the cell's top, rounded to a whole row.
    const FT_Pos middle = (top + bottom) / 2; // 26.6, above the baseline
    const int baseline = CELL_H / 2 + (int)((middle + 32) >> 6);

    atlas->assign((size_t)ATLAS_SIZE * ATLAS_SIZE, 0);
    uint8_t cell[CELL_W * CELL_H];
    for (int code = FIRST_CODE; code <= LAST_CODE; ++code) {
        if (!load_outline(ft.face, code, error)) return false;
        FT_Outline *outline = &ft.face->glyph->outline;
        FT_BBox box;
        FT_Outline_Get_CBox(outline, &box);
        // Left edge on a whole column, the ink centred to within half a
        // column, so a glyph of w columns covers exactly ceil(w) of them.
        const FT_Pos width = box.xMax - box.xMin;
        const FT_Pos left = ((CELL_W * 64 - width) / 2 + 32) & ~(FT_Pos)63;
        // FreeType's bitmap origin is the cell's bottom-left corner.
        FT_Outline_Translate(outline, left - box.xMin, (CELL_H - baseline) * 64);

        std::memset(cell, 0, sizeof cell);
        FT_Bitmap bitmap;
        std::memset(&bitmap, 0, sizeof bitmap);
        bitmap.rows = CELL_H;
        bitmap.width = CELL_W;
        bitmap.pitch = CELL_W;
        bitmap.buffer = cell;
        bitmap.num_grays = 256;
        bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
        if (FT_Outline_Get_Bitmap(ft.lib, outline, &bitmap) != 0) {
            return tool_error(error, "font atlas: cannot render code %d", code);
        }

        // Every glyph keeps one clear texel on each side: filtering reads
        // the neighbour texel, and the atlas wraps from column 255 to 0.
        int ink_left = CELL_W, ink_right = -1;
        for (int y = 0; y < CELL_H; ++y)
            for (int x = 0; x < CELL_W; ++x) {
                if (!cell[y * CELL_W + x]) continue;
                if (y == 0 || y == CELL_H - 1 || x == 0 || x == CELL_W - 1) {
                    return tool_error(error, "font atlas: code %d touches its cell's edge", code);
                }
                if (x < ink_left) ink_left = x;
                if (x > ink_right) ink_right = x;
            }
        if (ink_right - ink_left + 1 > MAX_INK_W) {
            return tool_error(error, "font atlas: code %d is too wide", code);
        }

        const int i = code - FIRST_CODE;
        const int x0 = (i % 16) * CELL_W, y0 = (i / 16) * CELL_H;
        for (int y = 0; y < CELL_H; ++y)
            std::memcpy(&(*atlas)[(size_t)(y0 + y) * ATLAS_SIZE + x0], &cell[y * CELL_W], CELL_W);
    }
    return true;
}
